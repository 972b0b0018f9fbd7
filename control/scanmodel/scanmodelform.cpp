/*
 * Shows the scan model editor as a dialog with a tab for each profile, an alias field and a grid
 * of rules, and passes the operator's actions to the model in Edit. The widgets only mirror Edit:
 * a handler first calls GridToModel, then changes the model, then redraws with ShowProfiles when
 * the tabs changed or ShowGrid when only the rules did. ShowProfiles clears the modified state, so
 * a handler that made a change calls SetModified(true) last. Rules are edited in ObjectForm, and
 * frames drawn on a sample PDF come back through PdfView.
 */
#include "control/scanmodel/scanmodelform.h"

#include "control/scanmodel/pdfviewform.h"
#include "control/scanmodel/scanobjform.h"
#include "desktop/qtext.h"
#include "platform/base/winerror.h"
#include "platform/fs/file.h"
#include "platform/registry/registry.h"

#include <QApplication>
#include <QElapsedTimer>
#include <QFileDialog>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QLabel>
#include <QLineEdit>
#include <QMenu>
#include <QMessageBox>
#include <QPushButton>
#include <QShowEvent>
#include <QStatusBar>
#include <QTabBar>
#include <QTableWidget>
#include <QToolButton>
#include <QVBoxLayout>

using desktop::QFrom1253;
using desktop::QTo1253;

namespace {

// The headings stand in the order of the cells in cSCANROW; moving one means moving its cell in
// the conversions as well.
const char* const kColumns[] = {"Id",     "X (Left)",  "Y (Top)",      "Width",     "Height",
                                "Fileld name", "Page application", "Filter", "Is reg.expr.", "Start how",
                                "Start string", "End hiw", "Ebd string", "Field type"};

} // namespace

TScanModelForm::TScanModelForm(QWidget* parent, std::string folder, std::string reg_base)
    : QDialog(parent), RegBase(std::move(reg_base))
{
    Edit.Folder = std::move(folder);
    setWindowTitle("Scan Model form");
    // Both dialogs are children of this form, so Qt deletes them with it. ObjectForm must exist
    // first because PdfView is given a pointer to it.
    ObjectForm = new TScanObjForm(this);
    PdfView = new TPdfViewForm(this, ObjectForm);

    auto* v = new QVBoxLayout(this);
    Tabs = new QTabBar(this);
    v->addWidget(Tabs);
    auto* alias = new QHBoxLayout;
    alias->addWidget(new QLabel("Alias", this));
    AliasEdit = new QLineEdit(this);
    alias->addWidget(AliasEdit, 1);
    v->addLayout(alias);
    Grid = new QTableWidget(0, 14, this);
    QStringList headers;
    for (const char* c : kColumns)
        headers << c;
    Grid->setHorizontalHeaderLabels(headers);
    Grid->setColumnWidth(5, 150);
    Grid->setColumnWidth(6, 100);
    Grid->setColumnWidth(8, 70);
    Grid->setColumnWidth(13, 100);
    // Cells cannot be typed into. Rules change through ObjectForm alone, which is why Edit.Grid is
    // always current and GridToModel has only the alias to fetch.
    Grid->setEditTriggers(QAbstractItemView::NoEditTriggers);
    Grid->setSelectionBehavior(QAbstractItemView::SelectRows);
    Grid->setSelectionMode(QAbstractItemView::SingleSelection);
    Grid->verticalHeader()->hide();
    v->addWidget(Grid, 1);

    auto* buttons = new QHBoxLayout;
    auto button = [&](const char* hint, const char* text) {
        auto* b = new QToolButton(this);
        b->setText(text);
        b->setToolTip(hint);
        buttons->addWidget(b);
        return b;
    };
    QToolButton* open = button("File open", "Open");
    SaveButton = button("Save", "Save");
    QToolButton* save_as = button("Save As", "Save As");
    QToolButton* add_tab = button("Add Tab", "Add Tab");
    QToolButton* move = button("Move up / down", "Move");
    QToolButton* drop = button("Drop tab", "Drop tab");
    QToolButton* add = button("Add entry", "Add");
    QToolButton* remove = button("Remove", "Remove");
    QToolButton* generate = button("Auto-generate from text file", "PDF");
    buttons->addStretch(1);
    auto* ok = new QPushButton("OK", this);
    ok->setDefault(true);
    buttons->addWidget(ok);
    v->addLayout(buttons);
    auto* bar = new QStatusBar(this);
    Status = new QLabel(bar);
    bar->addWidget(Status, 1);
    v->addWidget(bar);

    connect(Tabs, &QTabBar::currentChanged, this, [this](int n) {
        // The index is -1 when the bar has no tabs. The tab already shown is skipped, as there is
        // nothing to switch.
        if (n < 0 || n == Edit.Current)
            return;
        // Looking at another tab stores the one left but is no edit, so Save keeps the state it
        // had.
        const bool modified = Edit.Modified;
        GridToModel();
        Edit.ChangeTab(n);
        ShowGrid();
        SetModified(modified);
    });
    // textEdited comes only from the operator's typing, not from the setText in ShowGrid, so
    // showing a profile does not mark the model as modified.
    connect(AliasEdit, &QLineEdit::textEdited, this, [this](const QString& text) {
        Edit.Alias = QTo1253(text);
        Tabs->setTabText(std::max(0, Tabs->currentIndex()), QFrom1253(Edit.TabCaption(Edit.Current)));
        SetModified(true);
    });
    connect(Grid, &QTableWidget::cellDoubleClicked, this, [this](int row, int) {
        GridToModel();
        // The row number serves directly as an index into Edit.Grid. This holds because ShowGrid
        // fills the table in the same order and sorting is not switched on.
        ObjectForm->SetValues(Edit.Grid[row]);
        if (ObjectForm->exec() == QDialog::Accepted)
            EditRow(row, ObjectForm->Values());
    });
    connect(open, &QToolButton::clicked, this, [this] {
        const QString path = QFileDialog::getOpenFileName(this, "Open XML file", QFrom1253(Edit.Folder), "XML file (*.xml)");
        if (!path.isEmpty())
            OpenFile(QTo1253(path));
    });
    connect(SaveButton, &QToolButton::clicked, this, [this] { Save(); });
    connect(save_as, &QToolButton::clicked, this, [this] {
        const std::string path = AskSavePath();
        if (!path.empty())
            SaveAs(path);
    });
    auto* tab_menu = new QMenu(add_tab);
    connect(tab_menu->addAction("Add new Tab"), &QAction::triggered, this, [this] {
        GridToModel();
        Edit.AddProfile();
        ShowProfiles();
        Tabs->setCurrentIndex(Edit.Current);
        // Needed although AddProfile has set Modified itself, because ShowProfiles has just
        // cleared it.
        SetModified(true);
    });
    connect(tab_menu->addAction("Import Tabs from file"), &QAction::triggered, this, [this] {
        const QString path = QFileDialog::getOpenFileName(this, "Open XML file", QFrom1253(Edit.Folder), "XML file (*.xml)");
        if (path.isEmpty())
            return;
        GridToModel();
        if (Edit.ImportProfiles(QTo1253(path))) {
            ShowProfiles();
            SetModified(true);
        }
    });
    add_tab->setMenu(tab_menu);
    // A click opens the menu at once; the button has no action of its own.
    add_tab->setPopupMode(QToolButton::InstantPopup);
    auto* move_menu = new QMenu(move);
    const std::pair<const char*, cMOVE> moves[] = {{"Move to the beginning", cMOVE::First},
                                                   {"Move up", cMOVE::Up},
                                                   {"Move down", cMOVE::Down},
                                                   {"Move to the end", cMOVE::Last}};
    for (const auto& [caption, how] : moves) {
        // A structured binding cannot be captured by a lambda before C++20, so the value is copied
        // into a plain variable first.
        const cMOVE h = how;
        connect(move_menu->addAction(caption), &QAction::triggered, this, [this, h] {
            GridToModel();
            // A refused move leaves the list as it was, so nothing is redrawn and the modified
            // state stays.
            if (!Edit.MoveProfile(h)) {
                QApplication::beep();
                return;
            }
            ShowProfiles();
            SetModified(true);
        });
    }
    move->setMenu(move_menu);
    move->setPopupMode(QToolButton::InstantPopup);
    connect(drop, &QToolButton::clicked, this, [this] {
        GridToModel();
        if (Edit.DropProfile()) {
            ShowProfiles();
            SetModified(true);
        }
    });
    connect(add, &QToolButton::clicked, this, [this] {
        GridToModel();
        // The proposed row carries the next free id, and it enters the grid only if the dialog is
        // accepted.
        ObjectForm->SetValues(Edit.NewRuleRow());
        if (ObjectForm->exec() == QDialog::Accepted)
            AddEntry(ObjectForm->Values());
    });
    connect(remove, &QToolButton::clicked, this, &TScanModelForm::RemoveEntry);
    connect(generate, &QToolButton::clicked, this, &TScanModelForm::AutoGenerate);
    // OK closes the dialog without writing the file; that is left to Save and Save As. accept ends
    // in done, which keeps the column widths.
    connect(ok, &QPushButton::clicked, this, &QDialog::accept);
    resize(1000, 500);
}

void TScanModelForm::showEvent(QShowEvent* event)
{
    QDialog::showEvent(event);
    // A spontaneous event comes from the window system, for example when a minimized window is
    // restored. Loading again then would throw away the operator's edits.
    if (event->spontaneous())
        return;
    Edit.Outside = false;
    platform::DWORD error = 0;
    std::vector<std::string> unreadable;
    ObjectForm->SetFieldNames(FieldNameList(LoadScanFields(Edit.Folder, error, &unreadable)));
    Status->clear();
    // Only the first unreadable file fits in the status bar. With three of them the text is the
    // first line followed by " (and 2 more, see the day log)".
    if (!unreadable.empty())
        Status->setText(QFrom1253(unreadable.front()) +
                        (unreadable.size() > 1 ? QString(" (and %1 more, see the day log)").arg(unreadable.size() - 1)
                                               : QString()));
    if (!Edit.FileName.empty()) {
        QElapsedTimer t;
        t.start();
        Edit.Open(Edit.Folder + "/" + Edit.FileName);
        // The load time is shown only if it would not cover a message about unreadable files. A
        // model that could not be read itself is the more important news and replaces that
        // message.
        if (Edit.Unreadable || unreadable.empty())
            Status->setText(Edit.Unreadable ? "Could not read " + QFrom1253(Edit.FullPath) + " as a scan model"
                                            : QString("Needed %1 ms to load XML").arg(t.elapsed()));
    } else {
        // Without a file name the empty path clears what an earlier showing left behind.
        Edit.Open(std::string());
    }
    ShowProfiles();
}

// Rebuilds the tabs, the alias and the grid from Edit. Call it after the model has changed, never
// before, and set the modified state afterwards.
void TScanModelForm::ShowProfiles()
{
    // Removing and adding tabs changes the current index. With signals on, the handler of
    // currentChanged would run in the middle and store the grid into a profile it does not belong
    // to.
    Tabs->blockSignals(true);
    while (Tabs->count() > 0)
        Tabs->removeTab(0);
    // An empty list still gets one tab, for the blank profile that ShowProfile sets up; its
    // caption is "1# Profile #1".
    const int count = std::max<int>(1, static_cast<int>(Edit.Profiles.size()));
    for (int i = 0; i < count; ++i)
        Tabs->addTab(QFrom1253(Edit.TabCaption(i)));
    Tabs->setCurrentIndex(Edit.Current);
    Tabs->blockSignals(false);
    ShowGrid();
    SetModified(false);
}

void TScanModelForm::ShowGrid()
{
    AliasEdit->setText(QFrom1253(Edit.Alias));
    Grid->setRowCount(static_cast<int>(Edit.Grid.size()));
    // Each row must have fourteen cells, as they are read without a check. The table owns the
    // items and deletes the one it replaces.
    for (int r = 0; r < static_cast<int>(Edit.Grid.size()); ++r)
        for (int c = 0; c < 14; ++c)
            Grid->setItem(r, c, new QTableWidgetItem(QFrom1253(Edit.Grid[r][c])));
}

// Despite the name it fetches only the alias; the rules are already in Edit.Grid.
void TScanModelForm::GridToModel()
{
    Edit.Alias = QTo1253(AliasEdit->text());
}

// Keeps the flag and the Save button in step. The model also sets Modified by itself, without
// touching the button, so handlers end with this call.
void TScanModelForm::SetModified(bool on)
{
    Edit.Modified = on;
    SaveButton->setEnabled(on);
}

// Replaces the whole row in the working grid. The profile in Edit.Profiles follows when the grid
// is next stored, such as on a change of tab or a save.
void TScanModelForm::EditRow(int row, const std::vector<std::string>& values)
{
    Edit.Grid[row] = values;
    ShowGrid();
    SetModified(true);
}

void TScanModelForm::AddEntry(const std::vector<std::string>& values)
{
    Edit.Grid.push_back(values);
    ShowGrid();
    SetModified(true);
}

void TScanModelForm::RemoveEntry()
{
    const int row = Grid->currentRow();
    // The table can have a current row with nothing selected, so both are tested; otherwise a rule
    // that is not highlighted could be removed.
    if (row < 0 || Grid->selectedItems().isEmpty()) {
        QApplication::beep();
        return;
    }
    Edit.Grid.erase(Edit.Grid.begin() + row);
    ShowGrid();
    SetModified(true);
}

// Gives an empty string when the dialog is cancelled, which the callers take as no save.
std::string TScanModelForm::AskSavePath()
{
    GridToModel();
    // A new model has no name yet, so a random one is drawn for the dialog to propose.
    if (Edit.FileName.empty())
        Edit.FileName = cSCANMODELEDIT::RandomFileName();
    const QString path = QFileDialog::getSaveFileName(this, QString(), QFrom1253(Edit.Folder + "/" + Edit.FileName),
                                                      "XML file (*.xml)");
    return QTo1253(path);
}

bool TScanModelForm::Save()
{
    GridToModel();
    if (Edit.NeedsSaveDialog()) {
        const std::string path = AskSavePath();
        // A cancelled dialog gives false without trying to write.
        return !path.empty() && SaveAs(path);
    }
    return SaveAs(Edit.Folder + "/" + Edit.FileName);
}

// Save and Save As both end here. SaveTo stores the grid and, on success, takes over the new path
// and name, so later saves go to the same file if it lies in the scan model folder.
bool TScanModelForm::SaveAs(const std::string& path)
{
    GridToModel();
    const platform::DWORD err = Edit.SaveTo(path);
    if (err) {
        // The model stays as edited and Save enabled.
        Status->setText("Could not save " + QFrom1253(path) + ": " + QFrom1253(platform::ErrorText(err)));
        SetModified(true);
        return false;
    }
    Status->setText("Saved " + QFrom1253(path));
    SetModified(false);
    return true;
}

void TScanModelForm::OpenFile(const std::string& path)
{
    const std::size_t cut = path.find_last_of('/');
    const std::string folder = cut == std::string::npos ? "." : path.substr(0, cut);
    // For "/models/a.xml" the last slash is at 7, which gives the folder "/models" and the name
    // "a.xml".
    Edit.FileName = cut == std::string::npos ? path : path.substr(cut + 1);
    Edit.Open(path);
    // A file from elsewhere makes Save ask for a path; otherwise Save would write to the same name
    // inside the scan model folder.
    Edit.Outside = QString::compare(QFrom1253(folder), QFrom1253(Edit.Folder), Qt::CaseInsensitive) != 0;
    Status->setText(Edit.Unreadable ? "Could not read " + QFrom1253(path) + " as a scan model" : QString());
    ShowProfiles();
}

void TScanModelForm::AutoGenerate()
{
    const QString pdf = QFileDialog::getOpenFileName(this, "Open PDF file", QString(), "PDF file (*.pdf)");
    if (pdf.isEmpty())
        return;
    {
        // The PDF must not be held open by another program.
        platform::FileHandle check;
        // Share mode 0 asks for the file alone, so the open fails while another program holds it.
        // The inner block ends the life of the handle before the PDF view is given the file.
        const platform::DWORD err = check.Open(QTo1253(pdf), platform::GENERIC_READ, 0, platform::OPEN_EXISTING);
        if (err) {
            QMessageBox box(QMessageBox::Warning, windowTitle(), "Open lock error " + QString::number(err),
                            QMessageBox::Ok, this);
            box.setWindowFlag(Qt::WindowStaysOnTopHint);
            box.exec();
            return;
        }
    }
    GridToModel();
    // Brings the list up to date before it is copied, so the view sees the latest rules. For a new
    // model this also appends the blank profile, so that Edit.Current names a real one.
    Edit.StoreGrid();
    PdfView->SetPdf(QTo1253(pdf));
    // The view works on a copy. Unless it reports Accepted, the editor's own profiles stay
    // untouched.
    PdfView->Model.Profiles = Edit.Profiles;
    PdfView->SetProfileNo(Edit.Current);
    PdfView->exec();
    if (PdfView->Model.Accepted)
        TakeFrames(PdfView->Model.Profiles);
}

// Must not store the grid: it still holds the rules from before the PDF view and would overwrite
// the new frames. The grid is refilled from the new profiles instead, on the same tab, or on the
// first if that number no longer exists.
void TScanModelForm::TakeFrames(const std::vector<cSCANPROFILE>& profiles)
{
    const int current = Edit.Current;
    Edit.Profiles = profiles;
    Edit.ShowProfile(current);
    ShowProfiles();
    SetModified(true);
}

// accept and reject both lead here, so the widths are kept however the dialog is closed.
void TScanModelForm::done(int result)
{
    platform::TRegistry reg;
    if (reg.OpenKey("\\" + RegBase, true)) {
        std::string widths;
        // Each width is followed by a semicolon, the last one too, as in "100;100;" for two
        // columns.
        for (int c = 0; c < Grid->columnCount(); ++c)
            widths += std::to_string(Grid->columnWidth(c)) + ";";
        // A failed write costs only the column widths, so it is swallowed and the dialog still
        // closes.
        try {
            reg.WriteString("ScanModelFWidths", widths);
        } catch (const std::exception&) {
        }
    } else {
        QMessageBox::warning(this, windowTitle(), "Could not open registry!");
    }
    QDialog::done(result);
}
