/*
 * Lets the user look at a stored document, correct its signature data and recipients, and send it
 * again; the sending itself is left to Model. SetDocument loads the model and then the widgets
 * from it. While the user edits, the widgets hold the current values, so the handlers that use the
 * model first copy them back with TakeRecipients or TakeParts and afterwards redraw the list. The
 * signature is passed on at once: each change goes through Edit1Change into the model and from
 * there into the four part fields. A successful send accepts the dialog.
 */
#include "control/einvoice/resend/einvform.h"

#include "desktop/qtext.h"
#include "support/environ/environ.h"
#include "support/environ/msgbox.h"

#include <QApplication>
#include <QFormLayout>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QStyle>
#include <QTabWidget>
#include <QToolBar>
#include <QToolButton>
#include <QTreeWidget>
#include <QVBoxLayout>

using desktop::QFrom1253;
using desktop::QTo1253;

namespace {

QToolButton* MakeTool(QWidget* parent, QStyle::StandardPixmap icon, const QString& text, const QString& hint)
{
    auto* button = new QToolButton(parent);
    button->setIcon(parent->style()->standardIcon(icon));
    button->setText(text);
    button->setToolTip(hint);
    button->setToolButtonStyle(Qt::ToolButtonTextBesideIcon);
    return button;
}

QLineEdit* MakeEdit(QWidget* parent, int max_length)
{
    auto* edit = new QLineEdit(parent);
    // QLineEdit applies the limit to text set by code as well as to typing, so a longer value from
    // the model is shown, and later read back, cut to max_length.
    edit->setMaxLength(max_length);
    return edit;
}

} // namespace

TEinvForm::TEinvForm(cENVIRON& env, QWidget* parent) : QDialog(parent), env_(env)
{
    setWindowTitle(QStringLiteral("Resend document (E-Invoice)"));
    setWindowFlags(Qt::Dialog | Qt::WindowSystemMenuHint | Qt::WindowMaximizeButtonHint |
                   Qt::WindowCloseButtonHint | Qt::WindowTitleHint);
    resize(467, 358);

    PageControl1 = new QTabWidget(this);
    Memo1 = new QPlainTextEdit(this);
    Memo1->setReadOnly(true);
    Memo1->setLineWrapMode(QPlainTextEdit::NoWrap);
    Memo1->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOn);
    Memo1->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOn);
    // The system's information colours.
    QPalette info = Memo1->palette();
    info.setColor(QPalette::Base, info.color(QPalette::ToolTipBase));
    info.setColor(QPalette::Text, info.color(QPalette::ToolTipText));
    Memo1->setPalette(info);
    PageControl1->addTab(Memo1, QStringLiteral("Text"));

    auto* send = new QWidget(this);
    Edit1 = MakeEdit(send, static_cast<int>(cEINVRESEND::SignatureMaxLength));
    Edit2 = MakeEdit(send, 11);
    Edit3 = MakeEdit(send, 4);
    Edit4 = MakeEdit(send, 8);
    // Ten characters: two for each of the five parts of YYMMDDhhmm.
    Edit5 = MakeEdit(send, 10);
    ListView1 = new QTreeWidget(send);
    ListView1->setColumnCount(1);
    ListView1->setHeaderLabels({QStringLiteral("Email")});
    ListView1->setRootIsDecorated(false);
    ListView1->header()->resizeSection(0, 400);
    ListView1->setEditTriggers(QAbstractItemView::DoubleClicked | QAbstractItemView::EditKeyPressed |
                               QAbstractItemView::SelectedClicked);
    auto* form = new QFormLayout;
    form->addRow(QStringLiteral("Signature"), Edit1);
    auto* parts = new QHBoxLayout;
    auto* names = new QFormLayout;
    names->addRow(QStringLiteral("EAFDSS"), Edit2);
    names->addRow(QStringLiteral("Daily"), Edit3);
    auto* numbers = new QFormLayout;
    numbers->addRow(QStringLiteral("Progressive"), Edit4);
    numbers->addRow(QStringLiteral("YYMMDDhhmm"), Edit5);
    parts->addLayout(names);
    parts->addLayout(numbers);
    auto* page = new QVBoxLayout(send);
    page->addLayout(form);
    page->addLayout(parts);
    page->addWidget(ListView1, 1);
    // The pages are addressed by number elsewhere: "Text", added first, is 0, which SetDocument
    // selects, and this page is 1, which ToolButton6Click selects. Keep the order of the two
    // addTab calls.
    PageControl1->addTab(send, QStringLiteral("Send info"));

    auto* tools = new QToolBar(this);
    ToolButton1 = MakeTool(this, QStyle::SP_FileDialogNewFolder, QStringLiteral("Add"), QStringLiteral("Add recipient"));
    ToolButton2 = MakeTool(this, QStyle::SP_TrashIcon, QStringLiteral("Delete"), QStringLiteral("Delete recipient"));
    ToolButton4 = MakeTool(this, QStyle::SP_BrowserReload, QStringLiteral("Mapping"),
                           QStringLiteral("Replace recipient by its mapping"));
    ToolButton6 = MakeTool(this, QStyle::SP_DialogApplyButton, QStringLiteral("Send"), QStringLiteral("Send"));
    ToolButton7 = MakeTool(this, QStyle::SP_DialogCancelButton, QStringLiteral("Cancel"), QStringLiteral("Cancel"));
    tools->addWidget(ToolButton1);
    tools->addWidget(ToolButton2);
    tools->addSeparator();
    tools->addWidget(ToolButton4);
    tools->addSeparator();
    tools->addWidget(ToolButton6);
    tools->addWidget(ToolButton7);

    auto* layout = new QVBoxLayout(this);
    layout->addWidget(PageControl1, 1);
    layout->addWidget(tools);

    // textChanged fires for setText as well as for typing, which is why SetDocument sets filling_
    // around its own call.
    connect(Edit1, &QLineEdit::textChanged, this, [this] { Edit1Change(); });
    connect(ToolButton1, &QToolButton::clicked, this, [this] { ToolButton1Click(); });
    connect(ToolButton2, &QToolButton::clicked, this, [this] { ToolButton2Click(); });
    connect(ToolButton4, &QToolButton::clicked, this, [this] { ToolButton4Click(); });
    connect(ToolButton6, &QToolButton::clicked, this, [this] { ToolButton6Click(); });
    connect(ToolButton7, &QToolButton::clicked, this, &QDialog::reject);
}

void TEinvForm::SetDocument(const std::string& signature, const std::string& recipients, const std::string& text)
{
    Model.SetDocument(signature, recipients, text);
    Memo1->setPlainText(QFrom1253(Model.Text));
    // setText raises textChanged only if the text differs, so a second document with the same
    // signature would not refresh the part fields. Muting the signal and calling Edit1Change
    // directly makes it run exactly once in both cases.
    filling_ = true;
    Edit1->setText(QFrom1253(Model.Signature));
    filling_ = false;
    Edit1Change();
    FillRecipients();
    PageControl1->setCurrentIndex(0);
}

void TEinvForm::Edit1Change()
{
    if (filling_)
        return;
    // Anything typed by hand into the four part fields is replaced here by the model's parts for
    // the new signature. These fields have no change handler of their own; their text reaches the
    // model through TakeParts at sending.
    Model.SetSignature(QTo1253(Edit1->text()));
    Edit2->setText(QFrom1253(Model.Parts.Eafdss));
    Edit3->setText(QFrom1253(Model.Parts.Daily));
    Edit4->setText(QFrom1253(Model.Parts.Progressive));
    Edit5->setText(QFrom1253(Model.Parts.DateTime));
}

void TEinvForm::FillRecipients()
{
    // Deletes the existing items, so item pointers held by a caller become invalid and the
    // selection is lost; a caller that needs a current item has to set it again afterwards.
    ListView1->clear();
    const QIcon picture = style()->standardIcon(QStyle::SP_FileIcon);
    for (const std::string& address : Model.Recipients) {
        auto* item = new QTreeWidgetItem(ListView1, {QFrom1253(address)});
        item->setIcon(0, picture);
        item->setFlags(item->flags() | Qt::ItemIsEditable);
    }
}

// Rebuilds the model's list in item order, blank entries included, so that item i and
// Model.Recipients[i] are the same address afterwards. ToolButton4Click relies on this for its
// index.
void TEinvForm::TakeRecipients()
{
    Model.Recipients.clear();
    for (int i = 0; i < ListView1->topLevelItemCount(); ++i)
        Model.Recipients.push_back(QTo1253(ListView1->topLevelItem(i)->text(0)));
}

void TEinvForm::TakeParts()
{
    Model.Parts.Eafdss = QTo1253(Edit2->text());
    Model.Parts.Daily = QTo1253(Edit3->text());
    Model.Parts.Progressive = QTo1253(Edit4->text());
    Model.Parts.DateTime = QTo1253(Edit5->text());
}

void TEinvForm::ToolButton1Click()
{
    // Edits made in the list are not yet in the model; without this step FillRecipients would
    // overwrite them with the older addresses.
    TakeRecipients();
    Model.Recipients.emplace_back();
    FillRecipients();
    // The blank entry was appended last: with three recipients before, the list now has four items
    // and the new one is number 3. It is opened for typing at once.
    QTreeWidgetItem* added = ListView1->topLevelItem(ListView1->topLevelItemCount() - 1);
    ListView1->setCurrentItem(added);
    ListView1->editItem(added, 0);
}

void TEinvForm::ToolButton2Click()
{
    QTreeWidgetItem* selected = ListView1->currentItem();
    if (!selected) {
        QApplication::beep();
        return;
    }
    // Deleting a QTreeWidgetItem also takes it out of its tree. The model still holds the address
    // until the next TakeRecipients, which the other handlers call before they use the list.
    delete selected;
}

void TEinvForm::ToolButton4Click()
{
    QTreeWidgetItem* selected = ListView1->currentItem();
    if (!selected) {
        QApplication::beep();
        return;
    }
    // The position is noted now because FillRecipients deletes the selected item; afterwards the
    // row can be found again only by its number.
    const int index = ListView1->indexOfTopLevelItem(selected);
    TakeRecipients();
    Model.ReplaceByMapping(static_cast<std::size_t>(index), env_.Settings()->EinvEmails);
    FillRecipients();
    ListView1->setCurrentItem(ListView1->topLevelItem(index));
}

void TEinvForm::ToolButton6Click()
{
    // Brings the signature fields and recipients into view before sending, so they are visible if
    // a message reports a problem.
    PageControl1->setCurrentIndex(1);
    // The four fields may have been corrected since the signature last changed, so their present
    // text goes into the model before Send works with it.
    TakeParts();
    TakeRecipients();
    // Held in a local so that the devices and the save folder come from the same settings object.
    const auto settings = env_.Settings();
    cEINVCATALOGS catalogs;
    catalogs.Devices = settings->EafdssDevices;
    catalogs.ClientSaveDir = settings->ClientSaveDir;
    std::string message;
    if (!Model.Send(catalogs, env_.PcreTables.get(), message)) {
        ShowMsgBox(message, platform::MB_TOPMOST | platform::MB_ICONWARNING);
        // The dialog stays open with all entries as typed, so the user can correct them and send
        // again.
        return;
    }
    // Shows the recipients as Send left them in the model, before the dialog closes and the caller
    // reads them through Recipients.
    FillRecipients();
    accept();
}
