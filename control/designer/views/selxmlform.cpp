/*
 * Edits the objects of an XML form as a list and keeps the drawn view and the text view in step
 * with it. The objects live in Editor.Page; Rebuild fills the list in the page's order, and each
 * row is known by its object's Id. An edit changes the page, then refreshes the list with
 * RefreshObjectList and, in most commands, the visible views with FlagChanged. Sample holds the
 * sample file, and the drawn view points into its current page, so that pointer is renewed when
 * the sample changes. Closing runs through closeEvent, which deals with unsaved changes.
 */
#include "control/designer/views/selxmlform.h"

#include "control/designer/form/layoutops.h"
#include "control/designer/views/applyform.h"
#include "control/designer/views/copyform.h"
#include "control/designer/views/cpilpiform.h"
#include "control/designer/views/gdiviewform.h"
#include "control/designer/views/txtviewform.h"
#include "control/designer/views/viewparts.h"
#include "control/designer/views/xmlobjform.h"
#include "control/widgets/listrows.h"
#include "control/widgets/mvresize.h"
#include "control/designer/form/dialogvalues.h"
#include "desktop/qtext.h"
#include "platform/print/devmode.h"
#include "support/settings/records.h"
#include "platform/registry/registry.h"

#include <QApplication>
#include <QCloseEvent>
#include <QDragEnterEvent>
#include <QFileDialog>
#include <QGridLayout>
#include <QHeaderView>
#include <QInputDialog>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QMenu>
#include <QMessageBox>
#include <QMimeData>
#include <QPushButton>
#include <QTreeWidget>
#include <QUrl>
#include <QVBoxLayout>

using desktop::QFrom1253;
using desktop::QTo1253;

namespace {

// Headings from left to right. SortByColumn hands the clicked heading's text to SortObjects as the
// sort key, so renaming one here also changes that key.
const char* const kColumns[] = {"Object",     "Id",        "Sequence", "Line",        "Col",
                                "Width",      "Out_Y",     "Out_X",    "Out_Height",  "Out_Width",
                                "Trim",       "Out_Align", "BarSequence", "FieldName", "Special_Meaning"};

// Decides in dropEvent whether a file is a form or a sample. Only the last four characters count,
// in either case: "A.XML" passes, "a.xml.bak" does not.
bool EndsWithXml(const std::string& name)
{
    return name.size() >= 4 && QString::fromStdString(name.substr(name.size() - 4)).toLower() == ".xml";
}

} // namespace

TSelXMLForm::TSelXMLForm(QWidget* parent) : QDialog(parent)
{
    setWindowTitle(QStringLiteral("XML form"));
    setMinimumSize(485, 340);
    resize(800, 460);
    setAcceptDrops(true);
    // The editor has no window of its own, so it reports and asks through these two callbacks.
    Editor.ShowMessage = [this](const std::string& text) { ShowMessage(text); };
    // Returns false on cancel and leaves path as it was. Otherwise a missing extension is added:
    // "form1" becomes "form1.xml", while "form1.XML" is kept.
    Editor.AskSavePath = [this](std::string& path) {
        const QString chosen = QFileDialog::getSaveFileName(this, QString(), QFrom1253(path),
                                                            QStringLiteral("XML file (*.xml)"));
        if (chosen.isEmpty())
            return false;
        path = QTo1253(chosen.endsWith(QStringLiteral(".xml"), Qt::CaseInsensitive) ? chosen
                                                                                    : chosen + QStringLiteral(".xml"));
        return true;
    };

    auto* layout = new QVBoxLayout(this);
    FileLabel = new QLabel(this);
    QFont bold = FileLabel->font();
    bold.setBold(true);
    FileLabel->setFont(bold);
    layout->addWidget(FileLabel);

    ListView1 = new QTreeWidget(this);
    ListView1->setRootIsDecorated(false);
    ListView1->setSelectionMode(QAbstractItemView::ExtendedSelection);
    ListView1->setSelectionBehavior(QAbstractItemView::SelectRows);
    ListView1->setEditTriggers(QAbstractItemView::NoEditTriggers);
    QStringList labels;
    for (const char* c : kColumns)
        labels << QString::fromLatin1(c);
    ListView1->setHeaderLabels(labels);
    ListView1->header()->setSectionsClickable(true);
    connect(ListView1->header(), &QHeaderView::sectionClicked, this, [this](int column) { SortByColumn(column); });
    // The focus test lets only selections made in the list itself reach the view. Rows selected by
    // code while another window has the focus are not sent on, which keeps the two windows from
    // answering each other.
    connect(ListView1, &QTreeWidget::itemSelectionChanged, this, [this] {
        if (!GdiView || !GdiView->isVisible() || !ListView1->hasFocus())
            return;
        const cIDLIST ids = SelectedIds();
        if (!ids.empty())
            GdiView->SelectObjectById(ids.front());
    });
    // Same rule as for the drawn view; with several rows selected, the topmost one is located.
    connect(ListView1, &QTreeWidget::itemSelectionChanged, this, [this] {
        if (!TxtView || !TxtView->isVisible() || !ListView1->hasFocus())
            return;
        const cIDLIST ids = SelectedIds();
        if (!ids.empty())
            TxtView->LocateObjectById(ids.front());
    });
    connect(ListView1, &QTreeWidget::itemDoubleClicked, this,
            [this](QTreeWidgetItem* item) { EditObjectAtRow(ListView1->indexOfTopLevelItem(item)); });
    layout->addWidget(ListView1, 1);
    // The dialogs are built once and parented to the form, so Qt deletes them with it and each
    // keeps its widgets between uses.
    ObjectDialog = new TXmlObjForm(this);
    CpiLpi = new TCpiLpiForm(this);
    ApplyForm = new TApplyForm(this);
    CopyForm = new TCopyForm(this);
    CopySrcForm = new TFormCpySrcXML(this);
    ListMenu = new QMenu(this);
    // Counting is off here, so each selected object gets the values with index 0; the button
    // "Apply selected values" counts up instead.
    ListMenu->addAction(QStringLiteral("Apply values"), this, [this] {
        const cIDLIST ids = SelectedIds();
        if (ids.empty())
            QApplication::beep();
        else
            ApplyValuesToGroup(ids, false);
    });
    // The list would take key presses for its own row search, so they have to be caught before it
    // sees them.
    ListView1->installEventFilter(this);
    ListView1->setContextMenuPolicy(Qt::CustomContextMenu);
    connect(ListView1, &QWidget::customContextMenuRequested, this,
            [this](const QPoint& at) { ListMenu->popup(ListView1->viewport()->mapToGlobal(at)); });

    // Rows of five buttons, so that every caption shows whole.
    auto* buttons = new QGridLayout;
    int placed = 0;
    // Fills the grid row by row from the running counter: the seventh button has placed = 6 and
    // lands in row 1, column 1. Auto-default is off so that Enter goes to OK rather than to the
    // button that has the focus. The handlers may use OkButton although it is created last,
    // because they run only on a click.
    auto button = [&](const char* text, auto run) {
        auto* b = new QPushButton(QString::fromLatin1(text), this);
        b->setAutoDefault(false);
        connect(b, &QPushButton::clicked, this, run);
        buttons->addWidget(b, placed / 5, placed % 5);
        ++placed;
        return b;
    };
    button("File open", [this] {
        const QString chosen = QFileDialog::getOpenFileName(this, QStringLiteral("Open XML file"),
                                                            QFrom1253(Editor.FormFile),
                                                            QStringLiteral("XML file (*.xml)"));
        if (chosen.isEmpty())
            return;
        // LoadFormFile takes no path, so the name has to be in the editor before the call.
        Editor.FormFile = QTo1253(chosen);
        Editor.LoadFormFile();
        Rebuild();
        ShowFileName();
        UpdateButtons();
        OkButton->setEnabled(true);
    });
    SaveButton = button("Save", [this] { SaveClicked(); });
    button("Save As", [this] {
        if (Editor.SaveAs())
            ShowFileName();
        UpdateButtons();
    });
    button("Add entry", [this] { AddEntry(); });
    // The click handler is empty because the attached menu opens on a press and does the work.
    DuplicateButton = button("Duplicate", [] {});
    DuplicateMenu = new QMenu(DuplicateButton);
    DuplicateMenu->addAction(QStringLiteral("Copy another row(s)"), this, [this] { CopyRows(); });
    DuplicateMenu->addAction(QStringLiteral("Copy another XML file"), this, [this] { CopySrcXML(); });
    DuplicateButton->setMenu(DuplicateMenu);
    button("Remove", [this] { RemoveSelected(); });
    button("Auto-generate from text file", [this] {
        const QString chosen = QFileDialog::getOpenFileName(this, QStringLiteral("Open TXT file"),
                                                            QFrom1253(Editor.SampleFile),
                                                            QStringLiteral("Any file (*)"));
        if (!chosen.isEmpty())
            LoadSampleFile(QTo1253(chosen));
    });
    button("White panel", [this] { WhitePanel(); });
    auto* move = button("Move up / down", [] {});
    auto* menu = new QMenu(move);
    menu->addAction(QStringLiteral("Move top"), this, [this] { Move(cMOVE::Top); });
    menu->addAction(QStringLiteral("Move up"), this, [this] { Move(cMOVE::Up); });
    menu->addAction(QStringLiteral("Move down"), this, [this] { Move(cMOVE::Down); });
    menu->addAction(QStringLiteral("Move bottom"), this, [this] { Move(cMOVE::Bottom); });
    move->setMenu(menu);
    button("Apply selected values", [this] { ApplyValuesToGroup(SelectedIds(), true); });
    resize_ = new TResizeForm(this);
    // The dialog delivers text; the two readers turn it into a factor and two shifts, and
    // NewGeometry applies them to the whole page.
    button("New geometry", [this] {
        if (resize_->exec() != QDialog::Accepted)
            return;
        double factor = 1;
        int dx = 0, dy = 0;
        ReadResizeFactor(QTo1253(resize_->EditFa->text()), factor);
        ReadResizeShift(QTo1253(resize_->EditRi->text()), dx);
        ReadResizeShift(QTo1253(resize_->EditDn->text()), dy);
        NewGeometry(factor, dx, dy);
    });
    button("Find", [this] {
        bool ok = false;
        const QString text = QInputDialog::getText(this, QStringLiteral("Find"), QStringLiteral("Find what:"),
                                                   QLineEdit::Normal, QString(), &ok);
        if (ok && !text.isEmpty())
            FindNext(QTo1253(text), true);
    });
    button("Keyboard info", [this] {
        ShowMessage(std::to_string(ListView1->topLevelItemCount()) +
                    " records\r\n\r\nPress:\r\n.C to copy.\r\nDEL to delete.\r\nAlt+Up to move up.\r\n"
                    "Alt+Down to move down.\r\nAlt-G to set focus on GDI view form.\r\n"
                    "Alt-T to set focus on Source Text form.");
    });
    // Unsaved changes are saved first, and the dialog stays open when that does not succeed, so an
    // accepted result is not given for a failed save.
    OkButton = button("OK", [this] {
        if (Editor.Modified() && !SaveClicked())
            return;
        done(QDialog::Accepted);
    });
    OkButton->setDefault(true);
    layout->addLayout(buttons);
    ShowFileName();
}

void TSelXMLForm::ShowMessage(const std::string& text)
{
    QMessageBox::warning(this, QApplication::applicationName(), QFrom1253(text));
}

// Shortens the path from the left until it fits, so the file name stays visible. The first pass
// swaps four characters for three dots, and each later pass takes the dots and one more character:
// "forms/a.xml" becomes "...s/a.xml", then ".../a.xml". Each pass makes the text one shorter, so
// the loop ends.
void TSelXMLForm::ShowFileName()
{
    if (Editor.FormFile.empty()) {
        FileLabel->setText(QStringLiteral("No file specified yet"));
        FileLabel->setStyleSheet(QStringLiteral("color: red"));
        return;
    }
    FileLabel->setStyleSheet(QString());
    QString text = QFrom1253(Editor.FormFile);
    const QFontMetrics metrics(FileLabel->font());
    // The label can be very narrow before it is laid out; the floor of 100 pixels keeps the path
    // from being cut to almost nothing then.
    const int room = std::max(FileLabel->width(), 100);
    while (text.size() > 4 && metrics.horizontalAdvance(text) > room)
        text = QStringLiteral("...") + text.mid(4);
    FileLabel->setText(text);
}

// Row k shows object k of the page, and FindNext depends on that. Clearing the list loses the
// selection, so callers that need it note the Ids first. Updates are off meanwhile to avoid
// repainting for every row.
void TSelXMLForm::Rebuild()
{
    ListView1->setUpdatesEnabled(false);
    ListView1->clear();
    for (const auto& o : Editor.Page.Objects())
        AddObjectRow(ListView1, o);
    ListView1->setUpdatesEnabled(true);
}

void TSelXMLForm::UpdateButtons()
{
    SaveButton->setEnabled(Editor.Modified());
}

// Brings the list and the buttons up to date after a change to the page and marks the form as
// modified. The two views are not touched; FlagChanged redraws them.
void TSelXMLForm::RefreshObjectList()
{
    Editor.ListStale = false;
    Rebuild();
    Editor.FlagChanged();
    UpdateButtons();
    OkButton->setEnabled(true);
}

// Marks the form as modified and redraws the views that are visible; hidden ones are left alone to
// save the work. The list is not rebuilt here.
void TSelXMLForm::FlagChanged()
{
    Editor.FlagChanged();
    UpdateButtons();
    OkButton->setEnabled(true);
    if (GdiView && GdiView->isVisible())
        GdiView->RedrawPage(true);
    if (TxtView && TxtView->isVisible())
        TxtView->RebuildTextView();
}

// Returns the row, or -1 when no row has the Id; the old selection is gone in both cases. AddEntry
// passes the result straight on, which works because EditObjectAtRow turns down a row without an
// item.
int TSelXMLForm::SelectRowOfObject(std::int32_t id)
{
    ListView1->clearSelection();
    for (int row = 0; row < ListView1->topLevelItemCount(); ++row) {
        QTreeWidgetItem* item = ListView1->topLevelItem(row);
        if (ObjectRowId(item) == id) {
            item->setSelected(true);
            ListView1->scrollToItem(item);
            return row;
        }
    }
    return -1;
}

// Walks the rows, so the Ids come in list order, not in the order of the clicks.
// ApplyValuesToGroup counts in this order, and front() is the topmost selected row.
cIDLIST TSelXMLForm::SelectedIds() const
{
    cIDLIST ids;
    for (int row = 0; row < ListView1->topLevelItemCount(); ++row)
        if (ListView1->topLevelItem(row)->isSelected())
            ids.push_back(ObjectRowId(ListView1->topLevelItem(row)));
    return ids;
}

// The path is stored before loading, so it stays after a failure and ReloadSample can try it
// again. On success both views are shown and start at the first page.
bool TSelXMLForm::LoadSampleFile(const std::string& path)
{
    Editor.SampleFile = path;
    std::string error;
    if (!Sample.Load(path, Definition, ProgramFolder, error)) {
        ShowMessage(error);
        return false;
    }
    CurrentPage = 0;
    if (GdiView) {
        // Points into Sample.Pages, which the load has refilled, so it must be renewed before the
        // redraw.
        GdiView->Lines = CurrentLines();
        GdiView->PclPage = 0;
        GdiView->show();
        GdiView->RedrawPage(true);
    }
    if (TxtView) {
        TxtView->show();
        TxtView->View.PageIndex = 0;
        TxtView->View.PageCount = Sample.PageCount();
        TxtView->RebuildTextView();
    }
    return true;
}

// Returns false without a message when no sample has been chosen yet.
bool TSelXMLForm::ReloadSample()
{
    if (Editor.SampleFile.empty())
        return false;
    return LoadSampleFile(Editor.SampleFile);
}

// Splitting can leave fewer pages: with index 5 and only four pages left, the view goes back to
// page 0. ShowPage is called even when the index stays, because the drawn view's pointer into the
// old pages has to be replaced.
void TSelXMLForm::ResplitPages(bool apply_rules)
{
    Sample.Split(Definition, apply_rules);
    if (CurrentPage >= static_cast<int>(Sample.Pages.size()))
        CurrentPage = 0;
    if (TxtView) {
        TxtView->View.PageCount = Sample.PageCount();
        TxtView->View.PageIndex = CurrentPage;
    }
    ShowPage(CurrentPage);
}

// Only takes over settings; it neither loads the form nor redraws. The file and font reach the
// editor even without a drawn view, while the page settings need one.
void TSelXMLForm::SetPrintAction(const cPRACTION& action)
{
    Editor.FormFile = action.XmlFile;
    Editor.FormFont = action.Font;
    if (!GdiView)
        return;
    GdiView->Page.Landscape = action.Orientation == platform::DMORIENT_LANDSCAPE;
    GdiView->Page.OpaqueText = action.OpaqueText;
    GdiView->Page.Barcodes = action.MakeBarcode != 0;
    GdiView->Page.Barcode39 = Bar39InfoToStr(action.Barcode39);
    GdiView->Page.Barcode239 = Bar39InfoToStr(action.Barcode239);
}

// Gives null for an index outside the pages, which includes page 0 of an empty sample; the drawn
// view then shows blank paper. The pointer is good only until Sample.Pages changes.
const TDocPage* TSelXMLForm::CurrentLines() const
{
    if (CurrentPage < 0 || CurrentPage >= static_cast<int>(Sample.Pages.size()))
        return nullptr;
    return &Sample.Pages[static_cast<std::size_t>(CurrentPage)];
}

// The index is not limited here; one outside the sample gives null lines. Lines and PclPage are
// set for a hidden view as well, so it has the right page when it is shown later.
void TSelXMLForm::ShowPage(int index)
{
    CurrentPage = index;
    if (GdiView) {
        GdiView->Lines = CurrentLines();
        GdiView->PclPage = index;
        if (GdiView->isVisible())
            GdiView->RedrawPage(true);
    }
}

// The dialog opens with the last transformation, and its answer is kept only when accepted.
bool TSelXMLForm::AutoParse()
{
    CpiLpi->SetTransformation(Editor.Transform);
    if (CpiLpi->exec() != QDialog::Accepted)
        return false;
    Editor.Transform = CpiLpi->GetTransformation();
    // AutoParseFields takes a page by reference, so an empty one stands in when no sample is
    // loaded.
    static const TDocPage kNoLines;
    const TDocPage* lines = CurrentLines();
    AutoParseFields(Editor.Page, Editor.Transform, lines ? *lines : kNoLines);
    RefreshObjectList();
    return true;
}

// With count_up the k-th object is given index k: three rows get 0, 1 and 2, and the dialog is
// told the count 3. Without it the count is 1 and each object gets index 0. Returns false when
// nothing is selected or the dialog is cancelled, and the page is then unchanged.
bool TSelXMLForm::ApplyValuesToGroup(const cIDLIST& ids, bool count_up)
{
    if (ids.empty())
        return false;
    ApplyForm->SetCount(count_up ? static_cast<int>(ids.size()) : 1);
    if (ApplyForm->exec() != QDialog::Accepted)
        return false;
    for (std::size_t k = 0; k < ids.size(); ++k)
        ApplyForm->ApplyToObject(Editor.Page, ids[k], count_up ? static_cast<int>(k) : 0, Editor.FormFont);
    RefreshObjectList();
    FlagChanged();
    return true;
}

void TSelXMLForm::CopyRows()
{
    const cIDLIST ids = SelectedIds();
    if (ids.empty()) {
        ShowMessage("Need select a record first!");
        return;
    }
    CopyForm->SetTitle("Copy " + std::to_string(ids.size()) + " rows");
    // A repeat count of 0 or less is treated like a cancel, so the form is not marked as modified
    // for nothing.
    if (CopyForm->exec() != QDialog::Accepted || CopyForm->Repeat() <= 0)
        return;
    CopyObjects(Editor.Page, ids, CopyForm->Repeat(), CopyForm->Distance(), CopyForm->AdvanceSource());
    RefreshObjectList();
    FlagChanged();
}

void TSelXMLForm::CopySrcXML()
{
    if (CopySrcForm->exec() != QDialog::Accepted)
        return;
    const auto kinds = CopySrcForm->Kinds();
    std::string error;
    if (!CopyKindsFromForm(Editor.Page, CopySrcForm->SourcePath(), kinds, error)) {
        ShowMessage(error);
        return;
    }
    // With no kind ticked nothing was asked for, so the form is not marked as modified. The test
    // comes after the copy call, so an error from that call is still reported.
    if (std::find(kinds.begin(), kinds.end(), true) == kinds.end())
        return;
    RefreshObjectList();
    FlagChanged();
}

// The window is shown first, since a hidden one can be neither raised nor activated.
void TSelXMLForm::FocusGdiView()
{
    if (!GdiView)
        return;
    GdiView->show();
    GdiView->raise();
    GdiView->activateWindow();
}

void TSelXMLForm::FocusTextView()
{
    if (!TxtView)
        return;
    TxtView->show();
    TxtView->raise();
    TxtView->activateWindow();
}

// Lines is set to null because the pages it pointed into are gone. Editor.SampleFile is kept, so
// ReloadSample can bring the sample back.
void TSelXMLForm::WhitePanel()
{
    Sample.Clear();
    CurrentPage = 0;
    if (GdiView) {
        GdiView->Lines = nullptr;
        GdiView->show();
        GdiView->RedrawPage(true);
    }
    if (TxtView && TxtView->isVisible()) {
        TxtView->View.PageCount = 0;
        TxtView->RebuildTextView();
    }
}

// Returns false for a missing row, an object no longer on the page or a cancelled dialog. The Id
// is copied before the dialog opens because the object pointer may not outlive it; afterwards the
// object is looked up again. The rebuild clears the selection, so the row is selected anew at the
// end.
bool TSelXMLForm::EditObjectAtRow(int row)
{
    QTreeWidgetItem* item = ListView1->topLevelItem(row);
    cOBJECT* object = item ? Editor.Page.FindById(ObjectRowId(item)) : nullptr;
    if (!object)
        return false;
    const std::int32_t id = object->Id;
    ObjectDialog->SetObject(ObjectDataLines(*object), id);
    if (ObjectDialog->exec() != QDialog::Accepted)
        return false;
    // The page may have changed while the dialog was open.
    if (cOBJECT* still = Editor.Page.FindById(id))
        ApplyObjectData(*still, ObjectDialog->ObjectData());
    RefreshObjectList();
    FlagChanged();
    SelectRowOfObject(id);
    return true;
}

// The object is added and flagged before its dialog opens, so cancelling the dialog leaves the new
// entry on the page.
void TSelXMLForm::AddEntry()
{
    const std::int32_t id = AddTextObject(Editor.Page);
    RefreshObjectList();
    FlagChanged();
    EditObjectAtRow(SelectRowOfObject(id));
}

void TSelXMLForm::RemoveSelected()
{
    const cIDLIST ids = SelectedIds();
    if (ids.empty()) {
        QApplication::beep();
        return;
    }
    RemoveObjects(Editor.Page, ids);
    RefreshObjectList();
    FlagChanged();
}

void TSelXMLForm::Move(cMOVE move)
{
    std::string error;
    if (!MoveObjects(Editor.Page, SelectedIds(), move, error)) {
        ShowMessage(error);
        return;
    }
    // Taken before the rebuild clears the selection. Ids are used because the row numbers have
    // just changed; reselecting them lets the same objects be moved again at once.
    const cIDLIST keep = SelectedIds();
    RefreshObjectList();
    FlagChanged();
    for (std::int32_t id : keep)
        for (int row = 0; row < ListView1->topLevelItemCount(); ++row)
            if (ObjectRowId(ListView1->topLevelItem(row)) == id)
                ListView1->topLevelItem(row)->setSelected(true);
}

// A new column starts ascending, and a second click on the same one reverses it. The objects
// themselves are reordered in the page, not just the rows, so list and page keep the same order.
void TSelXMLForm::SortByColumn(int column)
{
    const std::string caption = QTo1253(ListView1->headerItem()->text(column));
    if (caption == sort_column_)
        sort_ascending_ = !sort_ascending_;
    else {
        sort_column_ = caption;
        sort_ascending_ = true;
    }
    SortObjects(Editor.Page, sort_column_, sort_ascending_);
    // Sorting alone changes nothing that is saved.
    const bool modified = Editor.Modified();
    const bool ok = OkButton->isEnabled();
    Rebuild();
    Editor.SetSaveEnabled(modified);
    UpdateButtons();
    OkButton->setEnabled(ok);
}

void TSelXMLForm::NewGeometry(double factor, int dx, int dy)
{
    MoveAndResize(Editor.Page, factor, dx, dy);
    RefreshObjectList();
    FlagChanged();
}

// Starts from the topmost selected row, or from -1 when none is selected. FindObjectRow works on
// the page, and its result is used directly as a list row, which holds because Rebuild keeps both
// in one order. Without a hit the selection stays.
void TSelXMLForm::FindNext(const std::string& text, bool down)
{
    int first = -1;
    for (int row = 0; row < ListView1->topLevelItemCount(); ++row)
        if (ListView1->topLevelItem(row)->isSelected()) {
            first = row;
            break;
        }
    const int found = FindObjectRow(Editor.Page, text, first, down);
    if (found < 0)
        return;
    ListView1->clearSelection();
    ListView1->topLevelItem(found)->setSelected(true);
}

// The result tells the OK button whether it may close the dialog. The name is shown again because
// saving can ask for a new path.
bool TSelXMLForm::SaveClicked()
{
    const bool saved = Editor.Save();
    ShowFileName();
    UpdateButtons();
    return saved;
}

// The editor's Show comes before Rebuild, so the list is filled from the page as it stands
// afterwards. OK starts out enabled only when there are changes already.
void TSelXMLForm::showEvent(QShowEvent* event)
{
    QDialog::showEvent(event);
    Editor.Show();
    Rebuild();
    LoadColumnWidths();
    ShowFileName();
    UpdateButtons();
    OkButton->setEnabled(Editor.Modified());
}

void TSelXMLForm::closeEvent(QCloseEvent* event)
{
    // The question is passed in as a callback, so the editor decides whether it has to be asked.
    // Esc in the message box counts as Cancel.
    const bool may_close = Editor.CanClose([this] {
        const auto answer =
            QMessageBox::question(this, QApplication::applicationName(), QStringLiteral("Save data before closing?"),
                                  QMessageBox::Yes | QMessageBox::No | QMessageBox::Cancel);
        return answer == QMessageBox::Yes  ? cXMLFORMEDITOR::cANSWER::Yes
               : answer == QMessageBox::No ? cXMLFORMEDITOR::cANSWER::No
                                           : cXMLFORMEDITOR::cANSWER::Cancel;
    });
    // Cancelling leaves everything open. The views are hidden and the widths stored only once the
    // close is certain.
    if (!may_close) {
        event->ignore();
        return;
    }
    if (GdiView)
        GdiView->hide();
    if (TxtView)
        TxtView->hide();
    SaveColumnWidths();
    // The base closeEvent is left out on purpose of this path: it would call reject, which here
    // calls close again.
    event->accept();
}

void TSelXMLForm::keyPressEvent(QKeyEvent* event)
{
    const auto mods = event->modifiers();
    if (event->key() == Qt::Key_Escape) {
        // Esc closes (asking about unsaved changes); it never saves by itself.
        close();
        return;
    }
    if (event->key() == Qt::Key_S && mods == Qt::ControlModifier) {
        SaveClicked();
        return;
    }
    if (event->key() == Qt::Key_G && mods == Qt::AltModifier && GdiView) {
        FocusGdiView();
        return;
    }
    if (event->key() == Qt::Key_T && mods == Qt::AltModifier && TxtView) {
        FocusTextView();
        return;
    }
    // Delete and the Alt+arrow keys act only while the list has the focus, so they cannot change
    // objects from elsewhere in the form. Keys not handled here go to QDialog, which gives Enter
    // to the default button OK.
    if (ListView1->hasFocus() && mods == Qt::NoModifier && event->key() == Qt::Key_Delete) {
        RemoveSelected();
        return;
    }
    if (ListView1->hasFocus() && mods == Qt::AltModifier &&
        (event->key() == Qt::Key_Up || event->key() == Qt::Key_Down)) {
        Move(event->key() == Qt::Key_Up ? cMOVE::Up : cMOVE::Down);
        return;
    }
    QDialog::keyPressEvent(event);
}

bool TSelXMLForm::eventFilter(QObject* watched, QEvent* event)
{
    // C in the list offers the copies (the list would search for a row).
    if (watched == ListView1 && event->type() == QEvent::KeyPress) {
        auto* key = static_cast<QKeyEvent*>(event);
        if (key->key() == Qt::Key_C && key->modifiers() == Qt::NoModifier) {
            // Opens the menu below its button, as a click would; returning true keeps the key from
            // the list.
            DuplicateMenu->popup(DuplicateButton->mapToGlobal(QPoint(0, DuplicateButton->height())));
            return true;
        }
    }
    return QDialog::eventFilter(watched, event);
}


// Width k goes to column k + 1, so column 0 keeps its own width. Without the key or the value
// nothing is set, and a std::exception is swallowed so that a settings failure does not stop the
// form from opening.
void TSelXMLForm::LoadColumnWidths()
{
    try {
        platform::TRegistry reg;
        if (!OpenUserSettingsKey(reg, this))
            return;
        if (!reg.ValueExists("XMLFormWidths"))
            return;
        const std::vector<int> widths = ColumnWidthsToApply(reg.ReadString("XMLFormWidths"), ListView1->columnCount());
        for (std::size_t k = 0; k < widths.size(); ++k)
            ListView1->setColumnWidth(static_cast<int>(k) + 1, widths[k]);
    } catch (const std::exception&) {
    }
}

// Stores a width for every column, the first included, with the headings as a second value in the
// same order. As in loading, a failure is swallowed, so it cannot block closing.
void TSelXMLForm::SaveColumnWidths()
{
    std::vector<std::string> widths, labels;
    for (int k = 0; k < ListView1->columnCount(); ++k) {
        widths.push_back(std::to_string(ListView1->columnWidth(k)));
        labels.push_back(QTo1253(ListView1->headerItem()->text(k)));
    }
    try {
        platform::TRegistry reg;
        if (!OpenUserSettingsKey(reg, this))
            return;
        reg.WriteString("XMLFormWidths", JoinColumnTexts(widths));
        reg.WriteString("XMLFormLabels", JoinColumnTexts(labels));
    } catch (const std::exception&) {
    }
}

// The base version would hide the dialog without a close event, skipping the question about
// unsaved changes and the storing of the widths.
void TSelXMLForm::reject()
{
    close();
}

void TSelXMLForm::dragEnterEvent(QDragEnterEvent* event)
{
    if (event->mimeData()->hasUrls())
        event->acceptProposedAction();
}

// Only the first dropped file is used: a name ending in .xml is opened as the form, anything else
// is loaded as the sample.
void TSelXMLForm::dropEvent(QDropEvent* event)
{
    const QList<QUrl> urls = event->mimeData()->urls();
    if (urls.isEmpty())
        return;
    const std::string name = QTo1253(urls.front().toLocalFile());
    if (EndsWithXml(name)) {
        Editor.FormFile = name;
        Editor.LoadFormFile();
        Rebuild();
        ShowFileName();
        // Called to redraw the views and enable OK. It also marks the form as modified, which is
        // wrong for one just loaded, so Save is switched off again afterwards; the order matters.
        FlagChanged();
        Editor.SetSaveEnabled(false);
        UpdateButtons();
    } else {
        LoadSampleFile(name);
    }
}

// The room for the path has changed, so it is shortened anew from the full name.
void TSelXMLForm::resizeEvent(QResizeEvent* event)
{
    QDialog::resizeEvent(event);
    ShowFileName();
}

// The views need the editor to exist, so they are made after it; this is why the form's methods
// test both pointers. The editor is also their parent, so Qt deletes them together with it.
TSelXMLForm* MakeXmlFormEditor(QWidget* owner)
{
    auto* editor = new TSelXMLForm(owner);
    editor->GdiView = new TGdiViewForm(editor, editor);
    editor->TxtView = new TTxtViewForm(editor, editor);
    return editor;
}

namespace {

// Returns a reference to the one shared pointer, so the getter and the setter below work on the
// same variable.
TSelXMLForm*& XmlFormEditor()
{
    static TSelXMLForm* editor = nullptr;
    return editor;
}

} // namespace

// Null until SetTheXmlFormEditor has been called.
TSelXMLForm* TheXmlFormEditor()
{
    return XmlFormEditor();
}

// Stores the pointer only; an editor set earlier is not deleted.
void SetTheXmlFormEditor(TSelXMLForm* editor)
{
    XmlFormEditor() = editor;
}
