/*
 * Shows the waiting documents and lets the operator send or delete the selected ones. The pass
 * runs on the worker thread and hands over folder listings through queued calls; TakeFolder merges
 * them into Model and redraws the list on the window's thread. The buttons and the keys share the
 * same click methods, which copy the chosen rows, act on the files and ask for a new pass. Model
 * is used on the window's thread alone.
 */
#include "control/monitors/progressfiles.h"

#include "control/monitors/rowsync.h"
#include "support/environ/msgbox.h"

#include <QHeaderView>
#include <QKeyEvent>
#include <QPointer>
#include <QPushButton>
#include <QTreeWidget>

namespace {

// The caller holds the settings through a shared pointer, so they stay alive for a whole pass.
// Without an environment, default settings are used.
std::shared_ptr<const cSETTINGS> CurrentSettings()
{
    return TheEnviron ? TheEnviron->Settings() : std::make_shared<const cSETTINGS>();
}

} // namespace

TProgressForm::TProgressForm(QWidget* parent) : TMonitorForm(parent, "File Processing Progress", 643, 390)
{
    ListView1->setHeaderLabels({QStringLiteral("Type"), QStringLiteral("Tab Id"), QStringLiteral("Created"),
                                QStringLiteral("Execute at"), QStringLiteral("Filename")});
    ListView1->setColumnWidth(0, 150);
    ListView1->setColumnWidth(1, 60);
    ListView1->setColumnWidth(2, 120);
    ListView1->setColumnWidth(3, 120);
    ListView1->setColumnWidth(4, 180);
    // Key presses on the list go through eventFilter first, which gives the buttons their keys.
    ListView1->installEventFilter(this);
    icons_ = KindIcons();
    BitBtnSend = AddButton("Send now", "(S)end now");
    connect(BitBtnDrop, &QPushButton::clicked, this, [this] { BitBtnDropClick(); });
    connect(BitBtnSend, &QPushButton::clicked, this, [this] { BitBtnSendClick(); });
}

cMONITORTHREAD::cPASS TProgressForm::Pass()
{
    QPointer<TProgressForm> self(this);
    return [self](const std::atomic<bool>& terminated) {
        const auto settings = CurrentSettings();
        FileProgressPass(*settings, terminated, [self](cFOLDERLISTING listing) {
            if (!self)
                return;
            // The queued call keeps the worker away from the widgets and spares it waiting for the
            // window. The listing is moved into the call, which outlives this function, and self
            // is checked again when the call is run, as the window may have gone by then.
            QMetaObject::invokeMethod(
                self.data(), [self, listing = std::move(listing)] {
                    if (self)
                        self->TakeFolder(listing);
                },
                Qt::QueuedConnection);
        });
    };
}

void TProgressForm::TakeFolder(const cFOLDERLISTING& listing)
{
    Model.ApplyFolder(listing);
    // The rows are brought up to date before the messages are shown, so the operator reads them
    // beside the new list.
    ShowRows();
    for (const std::string& message : listing.Messages)
        ShowMessage(message);
}

void TProgressForm::ShowRows()
{
    std::vector<cLISTROW> rows;
    rows.reserve(Model.Rows.size());
    // The key joins kind, tab and file name, so the same file name under two kinds makes two rows:
    // "1|7|a" and "2|7|a".
    for (const cPROGRESSROW& row : Model.Rows)
        rows.push_back({std::to_string(row.Kind) + "|" + row.TabIdText + "|" + row.FileName,
                        {row.Type, row.TabIdText, row.Created, row.ExecuteAt, row.FileName},
                        row.Kind});
    SyncListRows(ListView1, rows, icons_);
}

void TProgressForm::BitBtnSendClick()
{
    // Copies of the rows are taken, so a pass that changes Model while messages are shown does not
    // change what is sent.
    const std::vector<cPROGRESSROW> chosen = Model.Chosen(SelectedRowIndexes(ListView1));
    if (chosen.empty()) {
        ShowMessage("No item selected!");
        return;
    }
    for (const std::string& message : cFILEPROGRESS::SendNow(*CurrentSettings(), chosen))
        ShowMessage(message);
    // The refresh follows whatever messages came back, so the list is read anew from the folders.
    BitBtnReClick();
}

void TProgressForm::BitBtnDropClick()
{
    // The files are kept by name before the question: a pass may re-list
    // the rows while it is open.
    const std::vector<cPROGRESSROW> chosen = Model.Chosen(SelectedRowIndexes(ListView1));
    if (chosen.empty()) {
        ShowMessage("No item selected!");
        return;
    }
    // Cancel leaves both the files and the timers as they were.
    if (!AskOkCancel("Really delete record(s)?"))
        return;
    cFILEPROGRESS::Delete(*CurrentSettings(), chosen);
    BitBtnReClick();
}

bool TProgressForm::eventFilter(QObject* watched, QEvent* event)
{
    if (watched == ListView1 && event->type() == QEvent::KeyPress) {
        switch (static_cast<QKeyEvent*>(event)->key()) {
        case Qt::Key_Delete:
            BitBtnDropClick();
            // Returning true keeps the key from the list, which would otherwise use letters to
            // search for an item. Modifiers are not looked at, so Ctrl+R refreshes too.
            return true;
        case Qt::Key_R:
            BitBtnReClick();
            return true;
        case Qt::Key_S:
            BitBtnSendClick();
            return true;
        default:
            break;
        }
    }
    return TMonitorForm::eventFilter(watched, event);
}
