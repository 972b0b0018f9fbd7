/*
 * Shows the drawn page in a window and passes mouse, keys and tool buttons to View, which holds
 * the selection and gesture state. Two ways lead to the picture: RedrawPage fetches the form and
 * settings from the editor and can collect the boxes anew, while Repaint reuses them and just
 * refreshes the highlights and the selection band. Changes to the form's objects end in
 * ChangedObjects, which brings the editor's list, the text view and the picture in line. Showing
 * the window resets selection and locks but draws nothing by itself.
 */
#include "control/designer/views/gdiviewform.h"

#include "control/designer/views/applyform.h"
#include "control/designer/views/arrangeform.h"
#include "control/designer/views/cpilpiform.h"
#include "control/designer/views/selxmlform.h"
#include "control/designer/views/viewparts.h"
#include "control/designer/views/txtviewform.h"
#include "control/widgets/workarea.h"
#include "desktop/ownedwindow.h"
#include "desktop/bitmapimage.h"

#include <QActionGroup>
#include <QApplication>
#include <QCloseEvent>
#include <QHBoxLayout>
#include <QKeyEvent>
#include <QLabel>
#include <QMenu>
#include <QMessageBox>
#include <QMouseEvent>
#include <QPainter>
#include <QPixmap>
#include <QScrollArea>
#include <QToolBar>
#include <QToolButton>
#include <QVBoxLayout>

#include <cstdio>

namespace {

const int kZooms[] = {100, 125, 150, 200, 300, 500};

} // namespace

// Builds all controls and connects them; nothing is drawn here. The objects passed to connect as
// context are the form itself, so the connections end with it.
TGdiViewForm::TGdiViewForm(TSelXMLForm* editor, QWidget* parent)
    : QWidget(parent, desktop::kOwnedWindowFlags), View(editor->Editor), Boxes(View.Boxes), Selected(View.Selected), editor_(editor)
{
    setWindowTitle(QStringLiteral("GDI result"));
    resize(550, 415);
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(2, 2, 2, 2);

    auto* tools = new QToolBar(this);
    tools->setToolButtonStyle(Qt::ToolButtonTextOnly);
    // Adds a button to whichever bar tools points to at the time of the call, since the lambda
    // captures the variable by reference. The buttons take no focus, so key presses keep reaching
    // the form.
    auto tool = [&](const char* text, bool checkable) {
        auto* b = new QToolButton(tools);
        b->setText(QString::fromLatin1(text));
        b->setToolTip(QString::fromLatin1(text));
        b->setCheckable(checkable);
        b->setFocusPolicy(Qt::NoFocus);
        tools->addWidget(b);
        return b;
    };
    connect(tool("Settings", false), &QToolButton::clicked, this, [this] { Settings(); });
    tools->addSeparator();
    const char* const kinds[] = {"Text", "Rect", "Line", "Image"};
    const char* const kind_hints[] = {"Text boxes only", "Rectangle boxes only", "Line boxes only",
                                      "Image boxes only"};
    const cBOXKIND kind_values[] = {cBOXKIND::Text, cBOXKIND::Rectangle, cBOXKIND::Line, cBOXKIND::Image};
    for (int i = 0; i < 4; ++i) {
        BoxKindButtons[i] = tool(kinds[i], true);
        BoxKindButtons[i]->setToolTip(QString::fromLatin1(kind_hints[i]));
        BoxKindButtons[i]->setAutoExclusive(true);
        const cBOXKIND kind = kind_values[i];
        // Connected to clicked and not toggled, so the setChecked below marks the first kind
        // without starting a drawing during construction.
        connect(BoxKindButtons[i], &QToolButton::clicked, this, [this, kind] { SetBoxKind(kind); });
    }
    BoxKindButtons[0]->setChecked(true);
    ToolButtonRect = tool("Boxes", true);
    ToolButtonRect->setToolTip(QStringLiteral("Show boxes"));
    connect(ToolButtonRect, &QToolButton::toggled, this, [this](bool down) {
        // With the boxes hidden, a selection could be changed unseen, so hiding them also sets all
        // locks and drops the selection.
        if (!down) {
            for (QToolButton* b : LockButtons)
                b->setChecked(true);
            View.Locks = LOCK_ALL;
            View.Selected.clear();
            View.HitBoxes.clear();
            View.Band = false;
            ShowHitButtons();
        }
        // The boxes from the last collection are still right, as only their visibility changed.
        RedrawPage(false);
    });
    tools->addSeparator();
    const char* const locks[] = {"H", "V", "W", "Ht"};
    const char* const lock_hints[] = {"Horizontal locking", "Vertical locking", "Width locking", "Height locking"};
    const unsigned bits[] = {LOCK_HORZ, LOCK_VERT, LOCK_WIDTH, LOCK_HEIGHT};
    for (int i = 0; i < 4; ++i) {
        LockButtons[i] = tool(locks[i], true);
        LockButtons[i]->setToolTip(QString::fromLatin1(lock_hints[i]));
        const unsigned bit = bits[i];
        // toggled also fires when the code itself checks a button, which keeps View.Locks in step
        // with the buttons in both cases.
        connect(LockButtons[i], &QToolButton::toggled, this, [this, bit](bool on) { SetLock(bit, on); });
    }
    auto* all = tool("All locks", false);
    connect(all, &QToolButton::clicked, this, [this] { AllLocks(); });
    layout->addWidget(tools);
    // The second row: zoom and help, then the numbered hit buttons.
    auto* row2 = new QHBoxLayout;
    // From here on the tool lambda fills this second bar.
    tools = new QToolBar(this);
    tools->setToolButtonStyle(Qt::ToolButtonTextOnly);
    row2->addWidget(tools);
    ToolButtonZoom = tool("100%", false);
    auto* zoom_menu = new QMenu(ToolButtonZoom);
    for (int zoom : kZooms)
        zoom_menu->addAction(QString::number(zoom) + QLatin1Char('%'), this, [this, zoom] { SetZoom(zoom); });
    ToolButtonZoom->setMenu(zoom_menu);
    ToolButtonZoom->setPopupMode(QToolButton::InstantPopup);
    auto* info = tool("Info", false);
    info->setToolTip(QStringLiteral("Keyboard and mouse info."));
    connect(info, &QToolButton::clicked, this, [this] {
        ShowMessage("When there are no selected objects, click on an object to select it.\r\n"
                    "When there are no selected objects, click outside of any object to create a new object and "
                    "select it.\r\n"
                    "Ctrl-Click on an object to add it or remove it from the currently selected objects.\r\n"
                    "Click outside of selected objects to remove all selections.\r\n"
                    "Click on a selected object and drag the entire collection to a new position.\r\n"
                    "Click on a selected object and Alt-drag to enlarge/shrink all selected objects.\r\n"
                    "Press R to redraw screen.\r\n"
                    "Press Ctrl-S to save data.\r\n"
                    "Press DEL to delete selected object.\r\n"
                    "Press Alt-X to set focus on XML form.\r\n"
                    "Press Alt-T to set focus on Source Text form.");
    });
    ToolBar2 = new QToolBar(this);
    ToolBar2->setToolButtonStyle(Qt::ToolButtonTextOnly);
    row2->addWidget(ToolBar2, 1);
    layout->addLayout(row2);

    Image1 = MakePagePicture(this, scroll_);
    layout->addWidget(scroll_, 1);
    auto* bottom = new QHBoxLayout;
    LabelProp = new QLabel(QStringLiteral("Cpi=, Lpi=, Border left=, Top="), this);
    bottom->addWidget(LabelProp);
    bottom->addSpacing(25);
    LabelPos = new QLabel(this);
    bottom->addWidget(LabelPos, 1);
    layout->addLayout(bottom);

    PopupMenu1 = new QMenu(this);
    PopupMenu1->addAction(QStringLiteral("Apply values"), this, [this] { ApplyValues(); });
    QMenu* align = PopupMenu1->addMenu(QStringLiteral("Align"));
    // Aligning takes two steps: an entry of the Align submenu stores its kind in align_kind_ and
    // opens this menu at the pointer, and the method picked here then runs Align with both.
    PopupAlignMethod = new QMenu(this);
    QAction* title = PopupAlignMethod->addAction(QStringLiteral("Ali"));
    // The first entry serves as a heading, so it cannot be chosen; its text is replaced each time
    // the menu opens.
    title->setEnabled(false);
    const char* const methods[] = {"First selected", "Min. value", "Max. value", "Average value"};
    const cALIGNMETHOD method_values[] = {cALIGNMETHOD::FirstSelected, cALIGNMETHOD::Min, cALIGNMETHOD::Max,
                                          cALIGNMETHOD::Average};
    for (int i = 0; i < 4; ++i) {
        const cALIGNMETHOD method = method_values[i];
        PopupAlignMethod->addAction(QString::fromLatin1(methods[i]), this,
                                    [this, method] { Align(align_kind_, method); });
    }
    const char* const align_items[] = {"Left", "Right", "Top", "Bottom", "Width", "Height"};
    const cALIGNKIND align_values[] = {cALIGNKIND::Left,   cALIGNKIND::Right, cALIGNKIND::Top,
                                       cALIGNKIND::Bottom, cALIGNKIND::Width, cALIGNKIND::Height};
    for (int i = 0; i < 6; ++i) {
        const cALIGNKIND kind = align_values[i];
        const QString caption = QString::fromLatin1(align_items[i]);
        // kind and caption are captured by value because they are locals of the loop and gone when
        // the entry is chosen.
        align->addAction(caption, this, [this, kind, caption, title] {
            align_kind_ = kind;
            title->setText(QStringLiteral("Align ") + caption + QStringLiteral(" to:"));
            PopupAlignMethod->popup(QCursor::pos());
        });
    }
    PopupMenu1->addAction(QStringLiteral("Arrange"), this, [this] { Arrange(); });
    ArrangeForm = new TArrangeForm(this);
}

void TGdiViewForm::ShowMessage(const std::string& text)
{
    QMessageBox::information(this, QApplication::applicationName(), QString::fromStdString(text));
}

// Copies the editor's current state into Page and renders it. Collecting is needed whenever
// objects, zoom or box kind changed, as the pixel boxes are then out of date; otherwise the old
// boxes and the selection stay as they are.
void TGdiViewForm::RedrawPage(bool collect)
{
    // Taken as ids before the drawing, because the indexes in View.Selected lose their meaning
    // once the boxes are replaced.
    const std::vector<std::int32_t> kept = View.SelectedIds();
    Page.Form = &editor_->Editor.Page;
    Page.FormFile = editor_->Editor.FormFile;
    Page.FormFont = editor_->Editor.FormFont;
    Page.Lines = Lines;
    Page.Zoom = View.Zoom;
    Page.BoxKind = View.BoxKind;
    Page.ShowBoxes = ToolButtonRect->isChecked();
    // A PCL sample is drawn from its tokens; its text has no lines.
    const bool pcl = editor_->Definition.Encoding == 2001 || editor_->Definition.Encoding == 2002;
    // The tokens are handed over only when both the definition and the sample are PCL; in other
    // cases the null pointer makes the drawing leave that layer out.
    Page.Pcl = pcl && editor_->Sample.IsPcl() ? &editor_->Sample.Pcl : nullptr;
    Page.PclPage = PclPage;
    // A sample without a file name counts as none chosen and gives no message.
    if (pcl && !editor_->Sample.IsPcl() && !editor_->Sample.File.empty())
        QMessageBox::warning(this, QApplication::applicationName(), QStringLiteral("No PCL data!"));
    if (collect)
        View.HitBoxes.clear();
    // The first drawing goes without highlights, since old indexes could mark the wrong boxes of
    // the new collection.
    Page.Selected.clear();
    Page.Hits.clear();
    auto dc = RenderGdiPage(Page, View.Boxes, collect);
    if (collect) {
        // Collecting takes two drawings: the first yields the boxes, the kept ids are then mapped
        // to their new indexes, and the second adds the highlights.
        View.KeepSelection(kept);
        ShowHitButtons();
        // The selection is outlined over the fresh drawing.
        Page.Selected = View.Selected;
        dc = RenderGdiPage(Page, View.Boxes, false);
    }
    Image1->setPixmap(QPixmap::fromImage(desktop::QImageFromBitmap(dc->Page())));
    Image1->resize(Image1->pixmap().size());
    // The drawing above had its highlights cleared, so this puts the selection, the hits and a
    // running band back on the picture.
    if (!collect)
        Repaint();
    UpdatePropertyLabel();
}

// Renders the complete page again but does not collect, so the indexes in View stay valid. It
// relies on the form and settings that RedrawPage last put into Page.
void TGdiViewForm::Repaint()
{
    Page.Selected = View.Selected;
    Page.Hits = View.HitBoxes;
    auto dc = RenderGdiPage(Page, View.Boxes, false);
    QImage image = desktop::QImageFromBitmap(dc->Page());
    // The band lies on the finished image and leaves the boxes alone. Its corners are the press
    // point and the pointer, so a drag up and to the left must be sorted: from 200, 150 to 120, 90
    // it is drawn as 120, 90 to 200, 150.
    if (View.Band) {
        QPainter painter(&image);
        painter.setPen(QPen(Qt::gray, 1));
        painter.setBrush(Qt::NoBrush);
        const cDRAWRECT& r = View.BandRect;
        painter.drawRect(QRect(QPoint(std::min(r.left, r.right), std::min(r.top, r.bottom)),
                               QPoint(std::max(r.left, r.right), std::max(r.top, r.bottom))));
    }
    Image1->setPixmap(QPixmap::fromImage(image));
    Image1->resize(image.size());
}

void TGdiViewForm::UpdatePropertyLabel()
{
    const PageTransform& t = editor_->Editor.Transform;
    char text[160];
    // snprintf cuts the text at the buffer's end, so very large density values shorten the label
    // and do not overrun the array.
    std::snprintf(text, sizeof text, "Cpi=%f, Lpi=%f, Border top=%d, Left=%d", t.cpi, t.lpi, t.marginTop,
                  t.marginLeft);
    LabelProp->setText(QString::fromLatin1(text));
}

// Lets other windows move the selection here. An object without a box, for instance one of another
// kind than the boxes collected, leaves the selection empty.
void TGdiViewForm::SelectObjectById(std::int32_t id)
{
    View.Selected.clear();
    View.HitBoxes.clear();
    ShowHitButtons();
    for (std::size_t i = 0; i < View.Boxes.size(); ++i)
        if (View.Boxes[i].ObjectId == id) {
            View.Selected.push_back(static_cast<int>(i));
            break;
        }
    Repaint();
}

// Keeps one button for each box under the last press, created when first needed and then reused.
// After a press on three boxes and then on one, buttons 2 and 3 remain but are disabled. Call it
// after each change of View.HitBoxes, or the numbers refer to boxes that are no longer there.
void TGdiViewForm::ShowHitButtons()
{
    const auto buttons = ToolBar2->actions();
    for (int k = 0; k < static_cast<int>(View.HitBoxes.size()); ++k) {
        if (k < buttons.size()) {
            buttons[k]->setEnabled(true);
            continue;
        }
        QAction* hit = ToolBar2->addAction(QString::number(k + 1));
        hit->setToolTip(QString::number(k + 1));
        // The position is captured, not the box, so a reused button acts on whatever box holds
        // that place now.
        connect(hit, &QAction::triggered, this, [this, k] {
            View.ToggleHit(k);
            Repaint();
        });
    }
    // buttons was read before new actions were added, so this loop reaches only older buttons
    // beyond the current hits.
    for (int k = static_cast<int>(View.HitBoxes.size()); k < buttons.size(); ++k)
        buttons[k]->setEnabled(false);
}

// To be called after objects were changed outside a drag. The drawing comes last and collects,
// because the old boxes no longer match the objects.
void TGdiViewForm::ChangedObjects()
{
    editor_->RefreshObjectList();
    if (editor_->TxtView && editor_->TxtView->isVisible())
        editor_->TxtView->RebuildTextView();
    RedrawPage(true);
}

// View.Press has already changed the selection when it returns; the rest passes its result on to
// the editor, the list and the text view.
void TGdiViewForm::PressAt(int x, int y, Qt::KeyboardModifiers mods)
{
    const cGDIPRESS result = View.Press(x, y, mods & Qt::ControlModifier, mods & Qt::ShiftModifier);
    if (result.RowId >= 0)
        editor_->SelectRowOfObject(result.RowId);
    if (result.Created >= 0) {
        // The list is refreshed before the page is drawn. The collection then replaces the
        // provisional box by the one really drawn, and the selection follows it by id, so the drag
        // that Press began can go on.
        editor_->RefreshObjectList();
        RedrawPage(true);
    }
    if (result.Locate >= 0 && editor_->TxtView && editor_->TxtView->isVisible())
        editor_->TxtView->LocateObjectById(result.Locate);
    // Follows a possible redraw, which clears the hits, so that the buttons match the final state.
    ShowHitButtons();
    Repaint();
}

// The position is shown for each movement reported, dragging or not; the picture is rendered again
// only when View says that something changed.
void TGdiViewForm::MoveAt(int x, int y, Qt::KeyboardModifiers mods)
{
    char text[64];
    std::snprintf(text, sizeof text, "x=%d, y=%d (1/10 mm)", View.Tenths(x), View.Tenths(y));
    LabelPos->setText(QString::fromLatin1(text));
    if (View.MoveTo(x, y, mods & Qt::AltModifier, mods & Qt::ShiftModifier))
        Repaint();
}

void TGdiViewForm::ReleaseAt()
{
    // Release clears the flag, so it is read beforehand; the repaint is what removes the band from
    // the picture.
    const bool band = View.Band;
    if (View.Release())
        editor_->RefreshObjectList();
    if (band)
        Repaint();
}

// A running drag or band is ended first, as the menu or editing dialog may take the button release
// away from the picture. A single selected object opens for editing directly, several get the
// menu, and none gives no reaction.
void TGdiViewForm::ContextMenuAt(const QPoint& global)
{
    View.Dragging = false;
    View.Band = false;
    if (View.Selected.size() == 1)
        editor_->EditObjectAtRow(editor_->SelectRowOfObject(View.SelectedIds().front()));
    else if (View.Selected.size() > 1)
        PopupMenu1->popup(global);
}

// Boxes are in pixels, so a new zoom requires collecting them again; the selection survives by
// object id.
void TGdiViewForm::SetZoom(int zoom)
{
    View.Zoom = zoom;
    ToolButtonZoom->setText(QString::number(zoom) + QLatin1Char('%'));
    RedrawPage(true);
}

// The selection is dropped because its indexes refer to boxes of the former kind, which the new
// collection no longer contains.
void TGdiViewForm::SetBoxKind(cBOXKIND kind)
{
    View.BoxKind = kind;
    View.Selected.clear();
    View.HitBoxes.clear();
    RedrawPage(true);
}

// Sets or clears a single bit: with all locks on, 15, releasing LOCK_WIDTH leaves 11.
void TGdiViewForm::SetLock(unsigned bit, bool on)
{
    View.Locks = on ? (View.Locks | bit) : (View.Locks & ~bit);
}

// Releases the locks only when all four are down; with a mixed state it presses the remaining
// ones. Each button that changes reports through SetLock, and the assignment at the end gives the
// same mask in one go.
void TGdiViewForm::AllLocks()
{
    const bool all_down =
        std::all_of(LockButtons.begin(), LockButtons.end(), [](const QToolButton* b) { return b->isChecked(); });
    for (QToolButton* b : LockButtons)
        b->setChecked(!all_down);
    View.Locks = all_down ? 0u : unsigned(LOCK_ALL);
}

void TGdiViewForm::DeleteSelected()
{
    // Ends the gesture before the question appears, so a drag cannot continue with objects that
    // are about to go.
    View.Dragging = false;
    View.Band = false;
    if (View.Selected.empty())
        return;
    if (!AskDeleteSelected(this, static_cast<int>(View.Selected.size())))
        return;
    // This empties the selection and the hits, so the buttons are updated next; ChangedObjects
    // then removes the boxes of the deleted objects by collecting anew.
    View.DeleteSelected();
    ShowHitButtons();
    ChangedObjects();
}

// The dialog is filled from the editor's values at each call, so entries dropped by an earlier
// Cancel do not return. Only OK writes the transform back and flags the form as changed.
void TGdiViewForm::Settings()
{
    editor_->CpiLpi->SetTransformation(editor_->Editor.Transform);
    if (editor_->CpiLpi->exec() == QDialog::Accepted) {
        editor_->Editor.Transform = editor_->CpiLpi->GetTransformation();
        editor_->FlagChanged();
    }
    UpdatePropertyLabel();
}

// Needs at least two objects. The windows are brought up to date only when the editor reports
// success.
void TGdiViewForm::ApplyValues()
{
    View.Dragging = false;
    View.Band = false;
    if (View.Selected.size() < 2)
        return;
    if (editor_->ApplyValuesToGroup(View.SelectedIds(), true))
        ChangedObjects();
}

// Passes the ids in the order of selection, which is what lets the first-selected method know its
// reference object.
void TGdiViewForm::Align(cALIGNKIND kind, cALIGNMETHOD method)
{
    if (AlignObjects(editor_->Editor.Page, View.SelectedIds(), kind, method))
        ChangedObjects();
}

void TGdiViewForm::Arrange()
{
    View.Dragging = false;
    View.Band = false;
    if (View.Selected.size() < 2)
        return;
    const cARRANGEROWS rows = ArrangeRows(editor_->Editor.Page, View.SelectedIds());
    // Tested apart from the number of objects, because spacing works on rows: with fewer than two
    // of them there is no distance to set.
    if (rows.Rows.size() < 2)
        return;
    ArrangeForm->SetFields(static_cast<int>(rows.Rows.size()), rows.TotalHeight());
    if (ArrangeForm->exec() != QDialog::Accepted)
        return;
    // rows was computed before the dialog ran and is used unchanged here, so the objects must not
    // be altered in between.
    if (ArrangeObjects(editor_->Editor.Page, rows, ArrangeForm->EachHeight()))
        ChangedObjects();
}

// Translates mouse events on the picture into the handlers above, so their coordinates are
// relative to the picture. A press counts only with the left button. Events that
// HandlePictureMouse does not take, and those of other objects, go to the base class.
bool TGdiViewForm::eventFilter(QObject* watched, QEvent* event)
{
    if (watched == Image1 &&
        HandlePictureMouse(event, {[this](int x, int y, Qt::MouseButton button, Qt::KeyboardModifiers mods) {
                                       if (button == Qt::LeftButton)
                                           PressAt(x, y, mods);
                                   },
                                   [this](int x, int y, Qt::MouseButtons, Qt::KeyboardModifiers mods) {
                                       MoveAt(x, y, mods);
                                   },
                                   [this] { ReleaseAt(); },
                                   [this](const QPoint& global) { ContextMenuAt(global); }}))
        return true;
    return QWidget::eventFilter(watched, event);
}

// The letter keys require exactly the modifiers given, so Ctrl-R does not redraw; Delete works
// with any. Keys not used here are passed on to the base class.
void TGdiViewForm::keyPressEvent(QKeyEvent* event)
{
    const int key = event->key();
    const auto mods = event->modifiers();
    if (key == Qt::Key_Delete) {
        DeleteSelected();
    } else if (key == Qt::Key_R && mods == Qt::NoModifier) {
        // With the boxes hidden, the redraw also clears the selection, as switching them off does.
        if (!ToolButtonRect->isChecked()) {
            View.Selected.clear();
            View.HitBoxes.clear();
            View.Band = false;
            ShowHitButtons();
        }
        RedrawPage(false);
    } else if (key == Qt::Key_S && mods == Qt::ControlModifier) {
        editor_->SaveClicked();
    } else if (key == Qt::Key_T && mods == Qt::AltModifier) {
        editor_->FocusTextView();
    } else if (key == Qt::Key_X && mods == Qt::AltModifier) {
        editor_->raise();
        editor_->activateWindow();
    } else {
        QWidget::keyPressEvent(event);
    }
}

void TGdiViewForm::showEvent(QShowEvent* event)
{
    QWidget::showEvent(event);
    // Spontaneous events come from the window system, for example when a minimised window is
    // restored; the selection and locks must survive those.
    if (event->spontaneous())
        return;
    KeepFormInWorkArea(this);
    // Boxes from an earlier showing may belong to a form that has changed since, so they go
    // together with the indexes into them. Until a collecting draw there is nothing to hit.
    View.Boxes.clear();
    View.Selected.clear();
    View.HitBoxes.clear();
    View.Dragging = false;
    View.Band = false;
    ShowHitButtons();
    UpdatePropertyLabel();
    for (QToolButton* b : LockButtons)
        b->setChecked(true);
    // Set outright because setChecked reports only buttons that were up; this holds whatever state
    // they were in.
    View.Locks = LOCK_ALL;
    RestoreFormSize(this, "GdiFormSize");
}

void TGdiViewForm::closeEvent(QCloseEvent* event)
{
    // The size is stored under the same key that showEvent restores from, so the two must be
    // changed together.
    StoreFormSize(this, "GdiFormSize");
    event->accept();
}
