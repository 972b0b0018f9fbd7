/*
 * Shows the output queue and lets the operator delete files or change their destinations. The
 * worker thread lists the queue and posts the result to the window, where TakePass updates Model
 * and then the list. The list's row numbers serve as indexes into Model.Rows, so a change to the
 * rows has to be followed by ShowRows. The button methods turn the selection into file names
 * before they open a dialog or touch the disk.
 */
#include "control/monitors/progressout.h"

#include "control/monitors/rowsync.h"
#include "desktop/qtext.h"
#include "platform/base/text.h"
#include "support/environ/msgbox.h"

#include <QCheckBox>
#include <QDialogButtonBox>
#include <QInputDialog>
#include <QLabel>
#include <QLineEdit>
#include <QPointer>
#include <QPushButton>
#include <QTreeWidget>
#include <QVBoxLayout>

namespace {

// Without an environment, default settings are used. The shared pointer keeps the settings alive
// until the expression or pass that uses them is done.
std::shared_ptr<const cSETTINGS> CurrentSettings()
{
    return TheEnviron ? TheEnviron->Settings() : std::make_shared<const cSETTINGS>();
}

} // namespace

// The dialog only collects the two texts and the check mark; TProgressOutForm reads them from the
// public fields after OK. Its fields are not cleared here between uses.
TReplaceForm::TReplaceForm(QWidget* parent) : QDialog(parent)
{
    setWindowTitle(QStringLiteral("Replace Destination (all files)"));
    auto* layout = new QVBoxLayout(this);
    layout->addWidget(new QLabel(QStringLiteral("Replace what"), this));
    Edit1 = new QLineEdit(this);
    layout->addWidget(Edit1);
    layout->addWidget(new QLabel(QStringLiteral("Replace with"), this));
    Edit2 = new QLineEdit(this);
    layout->addWidget(Edit2);
    CheckBox1 = new QCheckBox(QStringLiteral("Case sensitive"), this);
    layout->addWidget(CheckBox1);
    auto* buttons = new QDialogButtonBox(QDialogButtonBox::Ok | QDialogButtonBox::Cancel, this);
    layout->addWidget(buttons);
    connect(buttons, &QDialogButtonBox::accepted, this, &QDialog::accept);
    connect(buttons, &QDialogButtonBox::rejected, this, &QDialog::reject);
    resize(349, 187);
}

// The replace dialog is borrowed: it is not deleted here, must not be null when Replace is
// clicked, and has to live as long as this window can use it.
TProgressOutForm::TProgressOutForm(QWidget* parent, TReplaceForm* replace)
    : TMonitorForm(parent, "File Output Progress", 706, 436), replace_(replace)
{
    ListView1->setHeaderLabels({QStringLiteral("Filename"), QStringLiteral("Created"), QStringLiteral("Output")});
    ListView1->setColumnWidth(0, 150);
    ListView1->setColumnWidth(1, 175);
    ListView1->setColumnWidth(2, 380);
    BitBtnEdit = AddButton("Edit", "(E)dit");
    BitBtnRepl = AddButton("Replace", "Re(p)lace");
    connect(BitBtnDrop, &QPushButton::clicked, this, [this] { BitBtnDropClick(); });
    connect(BitBtnEdit, &QPushButton::clicked, this, [this] { BitBtnEditClick(); });
    connect(BitBtnRepl, &QPushButton::clicked, this, [this] { BitBtnReplClick(); });
    // A double click edits through the same method as the button, so it too works from the
    // selection.
    connect(ListView1, &QTreeWidget::itemDoubleClicked, this, [this] { BitBtnEditClick(); });
}

cMONITORTHREAD::cPASS TProgressOutForm::Pass()
{
    QPointer<TProgressOutForm> self(this);
    return [self](const std::atomic<bool>& terminated) {
        std::vector<cOUTROW> seen = ListOutputQueue(*CurrentSettings(), terminated);
        // The listing goes over in one piece, because ApplyPass takes a name missing from it as a
        // file that has left the queue. The call is queued, so the worker does not wait for the
        // window and a Stop cannot lock the two together.
        QMetaObject::invokeMethod(
            self.data(), [self, seen = std::move(seen)] {
                if (self)
                    self->TakePass(seen);
            },
            Qt::QueuedConnection);
    };
}

void TProgressOutForm::TakePass(const std::vector<cOUTROW>& seen)
{
    Model.ApplyPass(seen);
    ShowRows();
}

void TProgressOutForm::ShowRows()
{
    std::vector<cLISTROW> rows;
    rows.reserve(Model.Rows.size());
    // The key is the name in capitals, the same match ApplyPass uses, so a name that differs only
    // in case keeps its row.
    for (const cOUTROW& row : Model.Rows)
        rows.push_back({platform::AnsiUpperCase(row.Filename), {row.Filename, row.Created, row.Output}});
    SyncListRows(ListView1, rows);
}

void TProgressOutForm::BitBtnDropClick()
{
    const std::vector<std::string> chosen = Model.Chosen(SelectedRowIndexes(ListView1));
    if (chosen.empty()) {
        ShowMessage("No item selected!");
        return;
    }
    cOUTPROGRESS::Delete(OutputQueueFolder(*CurrentSettings()), chosen);
    // Delete works on the disk alone; the rows go when the pass asked for here comes back.
    BitBtnReClick();
}

void TProgressOutForm::BitBtnEditClick()
{
    // The file is kept by name before the dialog: a pass may re-list the
    // rows while it is open.
    const std::vector<int> selected = SelectedRowIndexes(ListView1);
    if (selected.empty()) {
        ShowMessage("No item selected!");
        return;
    }
    // Several rows may be selected, but only the first index is edited. The name and the output
    // are copies, not references, since a pass that arrives during the dialog can move or erase
    // the elements of Rows.
    const std::string name = Model.Rows[selected.front()].Filename;
    const std::string output = Model.Rows[selected.front()].Output;
    bool ok = false;
    const QString entered =
        QInputDialog::getText(this, QStringLiteral("Output"), QStringLiteral("Please enter new destination"),
                              QLineEdit::Normal, desktop::QFrom1253(output), &ok);
    // The flag tells Cancel from an empty entry: OK with no text goes on and writes "OUTPATH="
    // with nothing after it.
    if (!ok)
        return;
    // Edit has already set the row's output, so redrawing is enough and no pass is needed. On
    // failure the list stays as it is.
    if (Model.Edit(OutputQueueFolder(*CurrentSettings()), name, desktop::QTo1253(entered)))
        ShowRows();
}

void TProgressOutForm::BitBtnReplClick()
{
    // The files listed when the operator asked; those that come while the
    // dialog is open were not shown to them.
    const std::vector<std::string> listed = Model.AllNames();
    if (replace_->exec() != QDialog::Accepted)
        return;
    // The files are handled by name, so one delivered while the dialog was open has no description
    // to read and is simply not counted. The list shows the new destinations after the next pass,
    // as no refresh is asked for here.
    const int count =
        cOUTPROGRESS::Replace(OutputQueueFolder(*CurrentSettings()), listed, desktop::QTo1253(replace_->Edit1->text()),
                              desktop::QTo1253(replace_->Edit2->text()), replace_->CheckBox1->isChecked());
    ShowMessage("Done for " + std::to_string(count) + " files");
}
