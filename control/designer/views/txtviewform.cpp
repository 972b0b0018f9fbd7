/*
 * Shows one page of the sample text on a character grid, draws the boxes of the form's text fields
 * over it and turns mouse, keys, menus and buttons into changes of those fields. Mouse events come
 * in through eventFilter and go to View, which keeps the boxes, the selection and the gesture in
 * progress and edits the editor's page. The handlers here then bring the rest up to date: the
 * editor's object list, this picture and, when it is visible, the GDI view. Box positions are
 * pixels derived from the font's cell size, so the cell must be measured before boxes are rebuilt,
 * and boxes rebuilt before the picture is drawn.
 */
#include "control/designer/views/txtviewform.h"

#include "control/designer/checks/rawchecks.h"
#include "control/designer/form/layoutops.h"
#include "control/designer/views/barproform.h"
#include "control/designer/views/cpilpiform.h"
#include "control/designer/views/gdiviewform.h"
#include "control/designer/views/recheckform.h"
#include "control/designer/views/selxmlform.h"
#include "control/designer/views/viewparts.h"
#include "control/widgets/workarea.h"
#include "desktop/ownedwindow.h"
#include "desktop/qtext.h"

#include <QApplication>
#include <QCloseEvent>
#include <QFontDialog>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QKeyEvent>
#include <QLabel>
#include <QMenu>
#include <QMessageBox>
#include <QMimeData>
#include <QMouseEvent>
#include <QPainter>
#include <QPushButton>
#include <QScrollArea>
#include <QToolBar>
#include <QToolButton>
#include <QUrl>
#include <QVBoxLayout>

#include <cstdio>

using desktop::QFrom1253;

namespace {

// The image is this many cells; longer lines and pages are cut at its edge.
constexpr int kImageColumns = 250;
constexpr int kImageRows = 100;

// MarkChosenItems pairs the menu's actions with these entries by index, so the menu must be filled
// from this table in this order and get no other items. Value is what goes into the definition's
// Encoding.
const struct {
    const char* Caption;
    int Value;
} kEncodings[] = {{"No encoding", 0},      {"Greek 437", 437},           {"Greek 869", 869},
                  {"Greek 875", 875},      {"Greek A-B-Psi", 1001},      {"Greek A-B-Gamma", 1002},
                  {"UTF-8", 1800},         {"PCL (Greek 437)", 2001},    {"PCL (Greek 928)", 2002}};

// Runs parallel to the five captions in the constructor: the caption at an index must describe the
// pixels at the same index. The loops over it count to 5 literally, so a new entry means changing
// them too.
const int kTolerances[] = {0, 1, 2, 3, 5};


// Accepts corners in either order, because a band runs from the press point to the mouse and may
// be dragged up or left. With left = 50 and right = 10 the result starts at x = 10 and is 40 wide;
// drawRect with a 1 pixel pen then draws its right edge at x = 50.
QRect Outline(const cDRAWRECT& r)
{
    return QRect(QPoint(std::min(r.left, r.right), std::min(r.top, r.bottom)),
                 QSize(std::abs(r.right - r.left), std::abs(r.bottom - r.top)));
}

} // namespace

// View is bound to the editor's own form editor, so every change made through it lands in the
// shared page. The editor must not be null and must outlive this window. View is initialised from
// the parameter and not from editor_, so the order in which the members are declared doesn't
// matter.
TTxtViewForm::TTxtViewForm(TSelXMLForm* editor, QWidget* parent)
    : QWidget(parent, desktop::kOwnedWindowFlags), View(editor->Editor), editor_(editor)
{
    setWindowTitle(QStringLiteral("Source raw text"));
    resize(500, 396);
    setMinimumSize(500, 300);
    setAcceptDrops(true);
    // A fixed pitch is essential: a column is found by dividing x by one cell width, which only
    // matches the drawn text when all characters are equally wide. The style hint steers Qt to a
    // typewriter face if the named font is absent.
    ViewFont = QFont(QStringLiteral("Courier New"), 10);
    ViewFont.setStyleHint(QFont::TypeWriter);
    ViewFont.setFixedPitch(true);

    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(2, 2, 2, 2);
    auto* tools = new QToolBar(this);
    tools->setToolButtonStyle(Qt::ToolButtonTextOnly);
    tools->addAction(QStringLiteral("View font"), this, [this] {
        bool ok = false;
        const QFont font = QFontDialog::getFont(&ok, ViewFont, this, QStringLiteral("View font"),
                                                QFontDialog::MonospacedFonts);
        if (ok) {
            ViewFont = font;
            // A new font changes the cell size, and with it the pixel position of each box, so a
            // plain redraw would not be enough.
            RebuildTextView();
        }
    });
    PopupTolerance = new QMenu(this);
    const char* const tolerance_items[] = {"No tolerance", "Tol.= 1 px", "Tol.= 2 px", "Tol.= 3 px", "Tol.= 5 px"};
    for (int i = 0; i < 5; ++i) {
        QAction* item = PopupTolerance->addAction(QString::fromLatin1(tolerance_items[i]));
        item->setCheckable(true);
        // Copied into a local so that the lambda can capture it by value; the lambda runs long
        // after the loop has ended.
        const int pixels = kTolerances[i];
        connect(item, &QAction::triggered, this, [this, pixels] { SetTolerance(pixels); });
    }
    auto* tolerance = new QToolButton(tools);
    tolerance->setText(QStringLiteral("Tolerance"));
    tolerance->setMenu(PopupTolerance);
    tolerance->setPopupMode(QToolButton::InstantPopup);
    tools->addWidget(tolerance);
    PopupEncoding = new QMenu(this);
    for (const auto& e : kEncodings) {
        QAction* item = PopupEncoding->addAction(QString::fromLatin1(e.Caption));
        item->setCheckable(true);
        const int value = e.Value;
        connect(item, &QAction::triggered, this, [this, value] { ChooseEncoding(value); });
    }
    auto* encoding = new QToolButton(tools);
    encoding->setText(QStringLiteral("Encoding"));
    encoding->setMenu(PopupEncoding);
    encoding->setPopupMode(QToolButton::InstantPopup);
    tools->addWidget(encoding);
    ToolBtnLock = new QToolButton(tools);
    ToolBtnLock->setText(QStringLiteral("GDI lock"));
    ToolBtnLock->setCheckable(true);
    connect(ToolBtnLock, &QToolButton::toggled, this, [this](bool on) { View.GdiLock = on; });
    tools->addWidget(ToolBtnLock);
    ToolBtnTrans = new QToolButton(tools);
    ToolBtnTrans->setText(QStringLiteral("Apply transformations"));
    ToolBtnTrans->setCheckable(true);
    // Checked before the signal is connected, so setting the initial state doesn't resplit the
    // pages while the window is still being built.
    ToolBtnTrans->setChecked(true);
    connect(ToolBtnTrans, &QToolButton::toggled, this, [this](bool on) {
        editor_->ResplitPages(on);
        // Resplitting can leave fewer pages than before. Index 4 with 3 pages left becomes 2; with
        // no pages the inner max turns -1 into 0, so the index never goes negative.
        View.PageIndex = std::min(View.PageIndex, std::max(0, editor_->Sample.PageCount() - 1));
        RebuildTextView();
    });
    tools->addWidget(ToolBtnTrans);
    // Has to come after the last button is added, as it only reaches those that exist by now,
    // including the one the toolbar made for "View font". Without focus on the buttons, key
    // presses keep going to the form's keyPressEvent.
    for (QWidget* w : tools->findChildren<QToolButton*>())
        w->setFocusPolicy(Qt::NoFocus);
    layout->addWidget(tools);

    Image1 = MakePagePicture(this, scroll_);
    layout->addWidget(scroll_, 1);

    // Two rows, so that every caption shows whole at the smallest width.
    auto* bottom = new QGridLayout;
    // Counts the buttons made so far and gives the grid cell, four to a row: the fifth button,
    // number 4, goes to row 4 / 4 = 1, column 4 % 4 = 0.
    int placed = 0;
    // Captures the counter and the layout by reference, so it may only be called inside this
    // constructor. The handler passed in is copied into the connection and lives on with the
    // button.
    auto button = [&](const char* text, auto run) {
        auto* b = new QPushButton(QString::fromLatin1(text), this);
        b->setFocusPolicy(Qt::NoFocus);
        connect(b, &QPushButton::clicked, this, run);
        bottom->addWidget(b, placed / 4, placed % 4);
        ++placed;
        return b;
    };
    BitBtnParse = button("Parse", [this] { Parse(); });
    BitBtnRepos = button("Reposition", [this] { Reposition(); });
    BitBtnUnpro = button("Find unprocessed text", [this] { FindUnprocessedText(); });
    BitBtnUnpro->setToolTip(QStringLiteral("Find uinprocessed text"));
    BitBtnOvr = button("Overlapping rectangles", [this] { FindOverlappingRectangles(); });
    BitBtnOvr->setToolTip(QStringLiteral("Overlapping rectangles"));
    BitBtnInfo = button("Keyboard info", [this] {
        ShowMessage("When there are no selected objects, click on an object to select it.\r\n"
                    "When there are no selected objects, Ctrl-click outside of any object to create a new object "
                    "and select it.\r\n"
                    "Ctrl-click on an object to add it or remove it from the currently selected objects.\r\n"
                    "Shift-drag to mark all objects in area\r\n"
                    "Shift-right drag to mark for splitting\r\n"
                    "Click outside of selected objects to remove all selections.\r\n"
                    "Click on a selected object and drag the entire collection to a new position.\r\n"
                    "Press DEL to delete all selected objects.\r\n"
                    "Press 'B' to add barcode properties on all selected objects.\r\n"
                    "Press 'D' to duplicate all selected objects downwards.\r\n"
                    "Press Shift-D to duplicate all selected objects upwards.\r\n"
                    "Press Alt-G to set focus on GDI view form.\r\n"
                    "Press 'H' to hide grouping box.\r\n"
                    "Press 'R' to redraw image.\r\n"
                    "Press Ctrl-S to save data.\r\n"
                    "Press Alt-T to set focus on Source Text form.\r\n"
                    "Press 'U' to search for unprocessed text.\r\n"
                    "If there is only one selected object, click and Alt-drag to enlarge/shrink object.\r\n"
                    "Right click on an object to change it's properties.");
    });
    BitBtnLeft = button("Previous page", [this] { TurnPage(-1); });
    BitBtnRight = button("Next page", [this] { TurnPage(1); });
    layout->addLayout(bottom);
    auto* labels = new QHBoxLayout;
    LabelPos = new QLabel(QStringLiteral("Pg=0/0, Col=0, Row=0"), this);
    labels->addWidget(LabelPos, 1);
    LabelUpro = new QLabel(QStringLiteral("Unprocessed"), this);
    LabelUpro->setStyleSheet(QStringLiteral("color: red; font-weight: bold"));
    labels->addWidget(LabelUpro);
    layout->addLayout(labels);

    PopupMenu1 = new QMenu(this);
    PopupMenu1->addAction(QStringLiteral("Apply values"), this, [this] { editor_->ApplyValuesToGroup(View.SelectedIds(), true); });
    QMenu* align = PopupMenu1->addMenu(QStringLiteral("Align"));
    align->addAction(QStringLiteral("Left"), this, [this] { AlignSelected(cCELLALIGN::Left); });
    align->addAction(QStringLiteral("Right"), this, [this] { AlignSelected(cCELLALIGN::Right); });
    align->addAction(QStringLiteral("Top"), this, [this] { AlignSelected(cCELLALIGN::Top); });
    align->addAction(QStringLiteral("Bottom"), this, [this] { AlignSelected(cCELLALIGN::Bottom); });
    align->addAction(QStringLiteral("Width"), this, [this] { AlignSelected(cCELLALIGN::Width); });
    // "Edit" must stay the first action: ContextMenuAt enables or disables it by its position at
    // the front of the menu.
    PopupMenu2 = new QMenu(this);
    PopupMenu2->addAction(QStringLiteral("Edit"), this, [this] {
        // The menu opens without blocking, so the selection is tested again when the action runs;
        // front() on an empty list would be undefined.
        if (!View.Selected.empty())
            editor_->EditObjectAtRow(editor_->SelectRowOfObject(View.SelectedIds().front()));
    });
    PopupMenu2->addAction(QStringLiteral("Split"), this, [this] { SplitSelected(); });

    Recheck = new TRecheckForm(this);
    BarPro = new TBarProForm(this);
    MeasureCell();
}

void TTxtViewForm::ShowMessage(const std::string& text)
{
    QMessageBox::information(this, QApplication::applicationName(), QFrom1253(text));
}

// Takes the cell size from the view font. The lower limit of 1 matters because ShowLabelPos
// divides by both values.
void TTxtViewForm::MeasureCell()
{
    const QFontMetrics metrics(ViewFont);
    View.CellWidth = std::max(1, metrics.horizontalAdvance(QLatin1Char('a')));
    View.CellHeight = std::max(1, metrics.height());
}

// The full refresh, for when the font, the sample or the set of fields has changed. The steps
// depend on each other: boxes are placed with the cell size just measured, and drawing uses both.
// Rebuilding the boxes clears the selection, so callers that want to keep it call DrawTextPage
// alone.
void TTxtViewForm::RebuildTextView()
{
    MeasureCell();
    View.Lines = editor_->CurrentLines();
    View.RebuildBoxes();
    DrawTextPage();
}

// Redraws even when the object has no box, because the search has by then already cleared the old
// selection and bands.
void TTxtViewForm::LocateObjectById(std::int32_t id)
{
    View.LocateObjectById(id);
    DrawTextPage();
}

// Paints the whole picture anew into an off-screen image and then hands it to the label. Later
// layers cover earlier ones: page edges, text, field boxes, the band being dragged, and last the
// split line. It reads View but changes nothing in it, so it can be called after any change of
// state.
void TTxtViewForm::DrawTextPage()
{
    const int cw = View.CellWidth, ch = View.CellHeight;
    // The size follows the font, not the text: cells of 8 by 16 pixels give 2000 by 1600 pixels,
    // about 12.8 million bytes at 4 bytes each. A large font can therefore make the allocation
    // fail, in which case the previous picture stays on show.
    QImage image(kImageColumns * cw, kImageRows * ch, QImage::Format_RGB32);
    if (image.isNull()) {
        ShowMessage("Image remake failed: out of memory");
        return;
    }
    image.fill(Qt::white);
    QPainter painter(&image);
    const TDocPage* lines = View.Lines;
    if (lines) {
        QPen edge(QColor(192, 192, 192));
        edge.setStyle(Qt::DotLine);
        painter.setPen(edge);
        // Cells turned into pixels: a page of the minimum 80 by 66 with cells of 8 by 16 has its
        // edges at x = 640 and y = 1056.
        const int right = TextPageColumns(lines) * cw, bottom = TextPageRows(lines) * ch;
        painter.drawLine(right, 0, right, bottom);
        painter.drawLine(0, bottom, right, bottom);
        painter.setPen(Qt::black);
        painter.setFont(ViewFont);
        // A null entry draws nothing but still takes up its row, since the y position comes from
        // the index. Rows from kImageRows on are left out.
        for (std::size_t i = 0; i < lines->size() && i < static_cast<std::size_t>(kImageRows); ++i)
            if ((*lines)[i])
                painter.drawText(QRect(0, static_cast<int>(i) * ch, image.width(), ch),
                                 Qt::AlignLeft | Qt::AlignTop | Qt::TextDontClip, QFrom1253((*lines)[i]));
    }
    painter.setBrush(Qt::NoBrush);
    // Selected holds indexes into Boxes, so the position in the list, and not the object's Id,
    // decides between red and blue.
    for (std::size_t i = 0; i < View.Boxes.size(); ++i) {
        const bool selected =
            std::find(View.Selected.begin(), View.Selected.end(), static_cast<int>(i)) != View.Selected.end();
        painter.setPen(QPen(selected ? Qt::red : Qt::blue, 1));
        painter.drawRect(Outline(View.Boxes[i].Rect));
    }
    if (View.AreaBand || View.SplitBand) {
        painter.setPen(QPen(Qt::black, 1, Qt::DotLine));
        painter.drawRect(Outline(View.Band));
    }
    if (View.SplitLineShown) {
        painter.setPen(QPen(Qt::black, 1));
        painter.drawLine(View.SplitLine.left, View.SplitLine.top, View.SplitLine.left, View.SplitLine.bottom);
    }
    // The painter must let go of the image before the image is converted and goes out of scope.
    painter.end();
    Image1->setPixmap(QPixmap::fromImage(image));
    // The label takes the image's exact size, so that mouse positions on it are image pixels and
    // can be used for cells without scaling.
    Image1->resize(image.size());
    char text[64];
    std::snprintf(text, sizeof text, "Page=%d/%d", View.PageIndex + 1, View.PageCount);
    LabelPos->setText(QString::fromLatin1(text));
    UpdateUnprocessedLabel();
}

// Runs the search over all sample pages, not just the one shown, and runs on each redraw; its cost
// is thus part of every mouse move that redraws. The :: is needed because the member of the same
// name would otherwise hide the free function.
void TTxtViewForm::UpdateUnprocessedLabel()
{
    LabelUpro->clear();
    if (!::FindUnprocessedText(editor_->Editor.Page, editor_->Sample.Pages).empty())
        LabelUpro->setText(QStringLiteral("Unprocessed"));
}

void TTxtViewForm::RedrawGdi()
{
    if (editor_->GdiView && editor_->GdiView->isVisible())
        editor_->GdiView->RedrawPage(true);
}

// The common ending for edits that have already reached the editor's page. It doesn't call
// RebuildBoxes itself, which lets a selection such as the fresh copies of Duplicate stay marked.
void TTxtViewForm::ChangedFields()
{
    editor_->RefreshObjectList();
    DrawTextPage();
    RedrawGdi();
}

// Lists the text that no field covers, from all sample pages. The label is set from the same
// result, so it agrees with the list, and the dialog only opens when there is at least one row.
void TTxtViewForm::FindUnprocessedText()
{
    Recheck->SetTitle("Find unprocessed text");
    LabelUpro->clear();
    const auto rows = ::FindUnprocessedText(editor_->Editor.Page, editor_->Sample.Pages);
    for (const cUNPROCESSED& row : rows) {
        // The list takes objects, so each find is wrapped in a temporary source object that
        // carries just its line and column; it is never added to the form's page.
        cLOCALOBJ place(OBJ_SOURCE);
        place.SetValue("Line", std::to_string(row.Line));
        place.SetValue("Col", std::to_string(row.Col));
        Recheck->AddRow(place, std::to_string(row.Page), row.Rest);
        LabelUpro->setText(QStringLiteral("Unprocessed"));
    }
    if (rows.empty())
        ShowMessage("No unprocessed text exists!");
    else
        Recheck->exec();
}

void TTxtViewForm::FindOverlappingRectangles()
{
    Recheck->SetTitle("Find overlapping rectangles");
    // FindOverlaps needs a page to refer to, so an empty one stands in when no sample page is
    // shown and the check still runs.
    static const TDocPage kNoLines;
    const TDocPage* lines = editor_->CurrentLines();
    const auto rows = FindOverlaps(editor_->Editor.Page, lines ? *lines : kNoLines);
    // Rows whose object can't be found in the page are left out. "Any" fills the column that holds
    // a page number in the other search, since an overlap is not tied to one sample page.
    for (const cOVERLAPROW& row : rows)
        if (const cOBJECT* o = editor_->Editor.Page.FindById(row.Id))
            Recheck->AddRow(*o, "Any", row.Text);
    if (rows.empty()) {
        ShowMessage("No overlapping rectangles exist!");
        return;
    }
    if (Recheck->exec() != QDialog::Accepted)
        return;
    // A negative Id means that no row was chosen, so the selection stays as it was.
    const int id = Recheck->SelectedId();
    if (id < 0)
        return;
    // The chosen object is selected in three places: this view, the editor's list and, if visible,
    // the GDI view.
    LocateObjectById(id);
    editor_->SelectRowOfObject(id);
    if (editor_->GdiView && editor_->GdiView->isVisible())
        editor_->GdiView->SelectObjectById(id);
}

void TTxtViewForm::Reposition()
{
    TCpiLpiForm* grid = editor_->CpiLpi;
    grid->SetTransformation(editor_->Editor.Transform);
    if (grid->exec() != QDialog::Accepted)
        return;
    // The old transformation is kept because the objects are moved from the old grid to the new
    // one, which takes both. Cancelling the dialog returns earlier and leaves the transformation
    // and the objects untouched.
    const PageTransform before = editor_->Editor.Transform;
    editor_->Editor.Transform = grid->GetTransformation();
    editor_->Editor.SetSaveEnabled(true);
    RepositionObjects(editor_->Editor.Page, before, editor_->Editor.Transform);
    View.Selected.clear();
    ChangedFields();
}

void TTxtViewForm::Parse()
{
    if (!editor_->AutoParse())
        return;
    RebuildTextView();
    RedrawGdi();
}

// Steps beyond the first or last page are ignored. Boxes and selection are not touched here, as
// the same fields lie over each sample page. The editor must switch pages first, because
// CurrentLines is then asked for the new page's text.
void TTxtViewForm::TurnPage(int step)
{
    const int index = View.PageIndex + step;
    if (index < 0 || index >= View.PageCount)
        return;
    View.PageIndex = index;
    editor_->ShowPage(index);
    View.Lines = editor_->CurrentLines();
    DrawTextPage();
}

void TTxtViewForm::DeleteSelected()
{
    if (View.Selected.empty())
        return;
    if (!AskDeleteSelected(this, static_cast<int>(View.Selected.size())))
        return;
    View.DeleteSelected();
    ChangedFields();
}

// Copies downwards or, with up, upwards. How far the copies move depends on the duplicate option
// in the editor's grid dialog, read afresh at each call.
void TTxtViewForm::Duplicate(bool up)
{
    if (View.Selected.empty())
        return;
    View.DuplicateSelected(up, editor_->CpiLpi->OnDuplicate == cONDUPLICATE::FollowAbove);
    ChangedFields();
}

void TTxtViewForm::BarcodeSequence()
{
    if (View.Selected.empty())
        return;
    // The dialog is given the number of selected fields and the first number not yet used: if the
    // largest sequence on the form is 4, it gets 5, and 1 when there is none.
    BarPro->SetFields(static_cast<int>(View.Selected.size()), View.MaxBarSequence() + 1);
    if (BarPro->exec() != QDialog::Accepted)
        return;
    View.SetBarSequence(BarPro->First(), BarPro->Supplement());
    // Refreshing the list is enough, because this picture shows no bar code properties.
    editor_->RefreshObjectList();
}

void TTxtViewForm::AlignSelected(cCELLALIGN how)
{
    if (View.AlignToFirstCell(how))
        ChangedFields();
}

// A split adds fields, so the boxes are rebuilt instead of just redrawn, which also drops the
// selection. The refresh runs whatever number of splits was made.
void TTxtViewForm::SplitSelected()
{
    View.SplitSelected();
    editor_->RefreshObjectList();
    RebuildTextView();
    RedrawGdi();
}

void TTxtViewForm::SetTolerance(int pixels)
{
    View.Tolerance = pixels;
    MarkChosenItems();
}

// The new encoding is stored before the reload, so that the sample is loaded with it already in
// force.
void TTxtViewForm::ChooseEncoding(int value)
{
    editor_->Definition.Encoding = value;
    MarkChosenItems();
    editor_->ReloadSample();
}

// Sets all check marks from the stored values. Each item is checkable on its own, so a click on
// the chosen item would take its mark away, and a click on another would leave two marked; calling
// this after a choice restores exactly one mark in the tolerance menu. A tolerance outside the
// table marks the first item, while an encoding outside it marks none.
void TTxtViewForm::MarkChosenItems()
{
    const auto tolerance_items = PopupTolerance->actions();
    int chosen = 0;
    for (int i = 0; i < 5; ++i)
        if (kTolerances[i] == View.Tolerance)
            chosen = i;
    for (int i = 0; i < tolerance_items.size(); ++i)
        tolerance_items[i]->setChecked(i == chosen);
    // PCL samples of either code page show as the first PCL item; UTF-8 is
    // offered but never shown as chosen.
    int encoding = editor_->Definition.Encoding;
    if (encoding == 2002)
        encoding = 2001;
    const auto encoding_items = PopupEncoding->actions();
    for (int i = 0; i < encoding_items.size(); ++i) {
        encoding_items[i]->setChecked(kEncodings[i].Value == encoding && encoding != 1800);
        if (kEncodings[i].Value == 1800)
            encoding_items[i]->setEnabled(true);
    }
}

// Shows positions counted from 1. With cells of 8 by 16, the pixel x = 17, y = 40 is 17 / 8 + 1 =
// column 3 and 40 / 16 + 1 = row 3. This replaces the shorter text that DrawTextPage writes.
void TTxtViewForm::ShowLabelPos(int x, int y)
{
    char text[128];
    std::snprintf(text, sizeof text, "Pg=%d/%d, Col=%d, Row=%d, Sel=%d/%d", View.PageIndex + 1, View.PageCount,
                  x / View.CellWidth + 1, y / View.CellHeight + 1, View.SelectionPlaceAt(x, y),
                  static_cast<int>(View.Selected.size()));
    LabelPos->setText(QString::fromLatin1(text));
}

// View decides what the press means, and its result says which windows must follow. Shift is
// ignored for the middle button.
void TTxtViewForm::PressAt(int x, int y, Qt::MouseButton button, Qt::KeyboardModifiers mods)
{
    const cTEXTPRESS result = View.Press(x, y, button == Qt::LeftButton, mods & Qt::ControlModifier,
                                         mods & Qt::ShiftModifier && button != Qt::MiddleButton);
    if (result.RowId >= 0)
        editor_->SelectRowOfObject(result.RowId);
    if (result.Created >= 0) {
        // The list must be refreshed first, or the new field would have no row to select.
        editor_->RefreshObjectList();
        editor_->SelectRowOfObject(result.Created);
    }
    // The GDI view is redrawn for a new field before an object is selected in it, so that the
    // selection is made on a current drawing.
    DrawTextPage();
    if (result.Created >= 0)
        RedrawGdi();
    if (result.GdiSelect >= 0 && editor_->GdiView && editor_->GdiView->isVisible())
        editor_->GdiView->SelectObjectById(result.GdiSelect);
}

void TTxtViewForm::MoveAt(int x, int y, Qt::MouseButtons buttons, Qt::KeyboardModifiers mods)
{
    ShowLabelPos(x, y);
    // Both values are taken before MoveTo, which can change the bands and the selection; comparing
    // afterwards shows what this one move did.
    const bool band = View.AreaBand || View.SplitBand;
    const std::size_t selected = View.Selected.size();
    const bool changed = View.MoveTo(x, y, buttons & Qt::LeftButton, buttons & Qt::RightButton,
                                     mods & Qt::AltModifier, mods & Qt::ShiftModifier);
    // While a band is open each move is drawn, even if no field changed, so that its outline
    // follows the mouse.
    if (changed || band)
        DrawTextPage();
    // The GDI view is told only when the band has taken in more fields, and only of the latest
    // one, which is last because Selected keeps the order of selection.
    if (band && View.Selected.size() > selected && editor_->GdiView && editor_->GdiView->isVisible())
        editor_->GdiView->SelectObjectById(View.SelectedIds().back());
}

// The picture is redrawn in any case, since a band may have ended without changing a field; the
// list and the GDI view are refreshed only after a real change.
void TTxtViewForm::ReleaseAt()
{
    if (View.Release()) {
        editor_->RefreshObjectList();
        RedrawGdi();
    }
    DrawTextPage();
}

// Ends the gesture in progress and then picks what to offer: the split menu if a split line is
// shown, the editor directly for exactly one selected field, otherwise the menu for groups, also
// when nothing is selected.
void TTxtViewForm::ContextMenuAt(const QPoint& global)
{
    View.Dragging = false;
    View.AreaBand = false;
    // This event can arrive before the button release has been handled, so an open split band is
    // turned into its line here. Otherwise the choice below would miss the split menu.
    if (View.SplitBand) {
        View.SplitBand = false;
        View.SplitLineShown = true;
    }
    DrawTextPage();
    if (View.SplitLineShown) {
        PopupMenu2->actions().front()->setEnabled(View.Selected.size() == 1);
        PopupMenu2->popup(global);
    } else if (View.Selected.size() == 1) {
        editor_->EditObjectAtRow(editor_->SelectRowOfObject(View.SelectedIds().front()));
    } else {
        PopupMenu1->popup(global);
    }
}

// Handles only events of the picture. Returning true stops Qt from passing a handled event on to
// the label; all the rest goes to the base class.
bool TTxtViewForm::eventFilter(QObject* watched, QEvent* event)
{
    if (watched == Image1 &&
        HandlePictureMouse(event, {[this](int x, int y, Qt::MouseButton button,
                                          Qt::KeyboardModifiers mods) { PressAt(x, y, button, mods); },
                                   [this](int x, int y, Qt::MouseButtons buttons,
                                          Qt::KeyboardModifiers mods) { MoveAt(x, y, buttons, mods); },
                                   [this] { ReleaseAt(); },
                                   [this](const QPoint& global) { ContextMenuAt(global); }}))
        return true;
    return QWidget::eventFilter(watched, event);
}

void TTxtViewForm::keyPressEvent(QKeyEvent* event)
{
    const int key = event->key();
    // The keypad flag is removed so that it can't spoil the exact comparisons below; it is kept
    // apart in keypad, because plus and minus turn pages only from the keypad.
    const auto mods = event->modifiers() & ~Qt::KeypadModifier;
    const bool keypad = event->modifiers() & Qt::KeypadModifier;
    const bool page_key = keypad && (key == Qt::Key_Plus || key == Qt::Key_Minus);
    // Most keys first end a drag or band. The listed ones keep it, whatever their modifiers. H has
    // no branch of its own below: this clearing and redraw is all it does. Delete, B and D still
    // read the selection after this step.
    if (!page_key && key != Qt::Key_G && key != Qt::Key_R && key != Qt::Key_S && key != Qt::Key_U && key != Qt::Key_X) {
        View.ClearGestures();
        DrawTextPage();
    }
    // Delete works with any modifiers, but the letters need exactly the stated ones, so Ctrl+D
    // does not duplicate. Unmatched keys go on to the base class.
    if (key == Qt::Key_Delete)
        DeleteSelected();
    else if (key == Qt::Key_B && mods == Qt::NoModifier)
        BarcodeSequence();
    else if (key == Qt::Key_D && (mods == Qt::NoModifier || mods == Qt::ShiftModifier))
        Duplicate(mods == Qt::ShiftModifier);
    else if (key == Qt::Key_G && mods == Qt::AltModifier)
        editor_->FocusGdiView();
    else if (key == Qt::Key_R && mods == Qt::NoModifier)
        RebuildTextView();
    else if (key == Qt::Key_S && mods == Qt::ControlModifier)
        editor_->SaveClicked();
    else if (key == Qt::Key_U && mods == Qt::NoModifier)
        FindUnprocessedText();
    else if (key == Qt::Key_X && mods == Qt::AltModifier) {
        editor_->raise();
        editor_->activateWindow();
    } else if (page_key)
        TurnPage(key == Qt::Key_Plus ? 1 : -1);
    else
        QWidget::keyPressEvent(event);
}

void TTxtViewForm::showEvent(QShowEvent* event)
{
    QWidget::showEvent(event);
    // A spontaneous event comes from the window system, for example when a minimised window is
    // restored. The page and selection must survive that, so only a show requested by the program
    // resets them.
    if (event->spontaneous())
        return;
    KeepFormInWorkArea(this);
    // Starts with no boxes and the first page; the boxes come back with the next RebuildTextView.
    View.Boxes.clear();
    View.Selected.clear();
    View.PageIndex = 0;
    View.ClearGestures();
    MarkChosenItems();
    RestoreFormSize(this, "RawTxtFormSize");
}

void TTxtViewForm::closeEvent(QCloseEvent* event)
{
    // The key must be the one showEvent reads, or the size would not come back at the next
    // opening.
    StoreFormSize(this, "RawTxtFormSize");
    event->accept();
}

// Accepting here is what lets Qt deliver the drop; drags without URLs are left unaccepted.
void TTxtViewForm::dragEnterEvent(QDragEnterEvent* event)
{
    if (event->mimeData()->hasUrls())
        event->acceptProposedAction();
}

// Only the first of several dropped files is loaded, with its path converted to the byte encoding
// the editor takes.
void TTxtViewForm::dropEvent(QDropEvent* event)
{
    const QList<QUrl> urls = event->mimeData()->urls();
    if (!urls.isEmpty())
        editor_->LoadSampleFile(desktop::QTo1253(urls.front().toLocalFile()));
}
