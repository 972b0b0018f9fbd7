/*
 * Gathers the host name, its IPv4 addresses and the network adapters, and shows them on two tabs.
 * ReadNetInfo asks the system and MakeNetInfo joins the answers into one cNETINFO, in which a
 * failed part becomes a message. The form reads everything anew at each show event and passes it
 * to Fill, which replaces the contents of both tabs before it tells the messages.
 */
#include "control/tools/netinfo.h"

#include "desktop/qtext.h"
#include "support/environ/msgbox.h"
#include "support/net/hostaddress.h"

#include <QApplication>
#include <QClipboard>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QLabel>
#include <QListWidget>
#include <QPushButton>
#include <QStyle>
#include <QTabWidget>
#include <QToolBar>
#include <QToolButton>
#include <QTreeWidget>
#include <QVBoxLayout>

// Works on its arguments alone, without asking the system. The two parts are judged separately: a
// failed host name leaves name and addresses empty while the adapters are still listed, and the
// reverse. There can be two messages, the one for the host name first.
cNETINFO MakeNetInfo(platform::DWORD host_result, const std::string& host,
                     const std::vector<std::string>& addresses, const cMACADDRESS& adapters)
{
    cNETINFO info;
    if (host_result != 0) {
        info.Messages.push_back(HostNameErrorText(host_result));
    } else {
        info.HostName = host;
        info.Addresses = addresses;
    }
    if (adapters.IsValid())
        info.Adapters = adapters.adapters;
    else
        info.Messages.push_back(adapters.error);
    return info;
}

cNETINFO ReadNetInfo()
{
    std::string host;
    const platform::DWORD result = GetLocalHostName(host);
    std::vector<std::string> addresses;
    // The addresses are looked up by the host name, so without a name there is nothing to ask for.
    if (result == 0)
        addresses = HostIPv4Addresses(host);
    const cMACADDRESS adapters;
    return MakeNetInfo(result, host, addresses, adapters);
}

TInfoForm::TInfoForm(QWidget* parent) : QDialog(parent)
{
    setWindowTitle(QStringLiteral("Network info"));
    PageControl1 = new QTabWidget(this);

    // Both pages are made without a parent; addTab hands them to the tab widget, which then
    // deletes them.
    auto* ip_page = new QWidget;
    HostNameTxt = new QLabel(ip_page);
    HostNameTxt->setFrameStyle(QFrame::Panel | QFrame::Sunken);
    HostNameTxt->setTextInteractionFlags(Qt::TextSelectableByMouse);
    ListBox1 = new QListWidget(ip_page);
    auto* host_row = new QHBoxLayout;
    host_row->addWidget(new QLabel(QStringLiteral("Hostname"), ip_page));
    host_row->addWidget(HostNameTxt, 1);
    auto* ip_layout = new QVBoxLayout(ip_page);
    ip_layout->addLayout(host_row);
    ip_layout->addWidget(ListBox1, 1);
    PageControl1->addTab(ip_page, QStringLiteral("IP address"));

    auto* mac_page = new QWidget;
    auto* tools = new QToolBar(mac_page);
    ToolButton1 = new QToolButton(mac_page);
    ToolButton1->setIcon(style()->standardIcon(QStyle::SP_DialogSaveButton));
    ToolButton1->setToolTip(QStringLiteral("Copy MAC address"));
    tools->addWidget(ToolButton1);
    ListView1 = new QTreeWidget(mac_page);
    // The tree serves as a flat table of two columns, so the space for expand arrows is removed.
    ListView1->setRootIsDecorated(false);
    ListView1->setHeaderLabels({QStringLiteral("NIC name"), QStringLiteral("MAC")});
    ListView1->setColumnWidth(0, 300);
    ListView1->setColumnWidth(1, 150);
    ListView1->setSelectionBehavior(QAbstractItemView::SelectRows);
    ListView1->setEditTriggers(QAbstractItemView::NoEditTriggers);
    auto* mac_layout = new QVBoxLayout(mac_page);
    mac_layout->addWidget(tools);
    mac_layout->addWidget(ListView1, 1);
    PageControl1->addTab(mac_page, QStringLiteral("Mac address"));

    BitBtnOk = new QPushButton(QStringLiteral("OK"), this);
    BitBtnOk->setDefault(true);
    auto* bottom = new QHBoxLayout;
    bottom->addStretch(1);
    bottom->addWidget(BitBtnOk);
    auto* layout = new QVBoxLayout(this);
    layout->addWidget(PageControl1, 1);
    layout->addLayout(bottom);
    resize(500, 320);

    connect(BitBtnOk, &QPushButton::clicked, this, &QDialog::accept);
    connect(ToolButton1, &QToolButton::clicked, this, [this] { ToolButton1Click(); });
    // A double click does the same as the button. The signal's item and column are dropped because
    // the handler takes the current item itself.
    connect(ListView1, &QTreeWidget::itemDoubleClicked, this, [this] { ToolButton1Click(); });
}

void TInfoForm::showEvent(QShowEvent* event)
{
    QDialog::showEvent(event);
    Fill(ReadNetInfo());
}

// Can be called repeatedly: both lists are emptied first, so a second show does not double the
// rows.
void TInfoForm::Fill(const cNETINFO& info)
{
    ListBox1->clear();
    HostNameTxt->clear();
    HostNameTxt->setText(desktop::QFrom1253(info.HostName));
    for (const std::string& address : info.Addresses)
        ListBox1->addItem(desktop::QFrom1253(address));
    ListView1->clear();
    // The item adds itself to the tree in its constructor and belongs to it from then on; clear()
    // deletes it.
    for (const cMACNIX& adapter : info.Adapters)
        new QTreeWidgetItem(ListView1, {desktop::QFrom1253(adapter.description), desktop::QFrom1253(adapter.address)});
    PageControl1->setCurrentIndex(0);
    // Told last, when both tabs already hold what could be read.
    for (const std::string& message : info.Messages)
        ShowMessage(message);
}

void TInfoForm::ToolButton1Click()
{
    QTreeWidgetItem* item = ListView1->currentItem();
    // Current and selected are separate states in Qt: an item can remain current after its
    // selection was taken away. Both are required, so that only a visibly marked row is copied.
    if (!item || !item->isSelected()) {
        ShowMessage("Need select an item first!");
        return;
    }
    // Column 1 holds the adapter's address as Fill placed it; column 0 is the description.
    QApplication::clipboard()->setText(item->text(1));
    ShowMessage("MAC address copied to clipboard");
}
