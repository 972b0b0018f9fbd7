/*
 * Shows a PDF page as a picture with clickable frames, as plain text and as a table of its text
 * objects, and lets the user edit the frames of a profile. Showing the window loads the document
 * into Model and draws page 1; ShowPage then refreshes all three tabs for each page or zoom
 * change. The picture widget passes mouse events to the form, which changes Model and repaints.
 * Selected is an index into Model.Frames, so it is reset whenever the frames are rebuilt for
 * another page, order or profile. The page pictures live in a work folder that is dropped when the
 * window hides.
 */
#include "control/scanmodel/pdfviewform.h"

#include "control/scanmodel/scanobjform.h"
#include "control/scanmodel/scanwords.h"
#include "desktop/qtext.h"
#include "desktop/translate.h"
#include "platform/fs/privatefolder.h"
#include "support/documents/pdflib.h"
#include "support/text/charconv.h"

#include <QApplication>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QImage>
#include <QKeyEvent>
#include <QLabel>
#include <QMenu>
#include <QMessageBox>
#include <QMouseEvent>
#include <QPainter>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QScrollArea>
#include <QTabWidget>
#include <QTableWidget>
#include <QTime>
#include <QToolBar>
#include <QToolButton>
#include <QVBoxLayout>

using desktop::QFrom1253;
using desktop::QTo1253;

// The page picture with the frames drawn over it.
class cPAGEPICTURE : public QWidget {
public:
    // Without mouse tracking Qt sends move events only while a button is down, and the position
    // label and hover selection need them at all times.
    explicit cPAGEPICTURE(TPdfViewForm* form) : Form(form) { setMouseTracking(true); }

protected:
    // The picture is drawn unscaled at the origin, because the frames are in its pixels.
    void paintEvent(QPaintEvent*) override
    {
        QPainter p(this);
        p.fillRect(rect(), Qt::white);
        if (Form->Image && !Form->Image->isNull())
            p.drawImage(0, 0, *Form->Image);
        p.setBrush(Qt::NoBrush);
        const auto& frames = Form->Model.Frames;
        for (int i = 0; i < static_cast<int>(frames.size()); ++i) {
            const cSHAPEX& f = frames[i];
            QPen pen;
            // The selection is tested first, so a selected frame shows red instead of the colour
            // of its page role.
            if (i == Form->Selected)
                pen = QPen(Qt::red, 1);
            else if (f.PageType == SCAN_FIRST)
                pen = QPen(Qt::blue, 2);
            else if (f.PageType == SCAN_MIDDLE)
                pen = QPen(QColor(128, 128, 0), 2);
            else if (f.PageType == SCAN_LAST)
                pen = QPen(QColor(255, 0, 255), 2);
            else
                pen = QPen(Qt::blue, 1, Qt::DotLine);
            p.setPen(pen);
            // A one-pixel outline drawn by drawRect reaches one pixel past the given width and
            // height; the -1 keeps it on the last pixels that Holds accepts.
            p.drawRect(f.Left, f.Top, f.Width - 1, f.Height - 1);
        }
    }
    void mouseMoveEvent(QMouseEvent* e) override
    {
        const QPoint pos = e->position().toPoint();
        Form->PosLabel->setText("Pos: " + QString::fromStdString(Form->Model.PointerPosition(pos.x(), pos.y())));
        if (Form->Model.FramesOn)
            Form->SelectAt(pos);
        QWidget::mouseMoveEvent(e);
    }
    void mousePressEvent(QMouseEvent* e) override
    {
        // Selecting first makes the frame under the pointer the current one, also when no move
        // event came before the click.
        const int hit = Form->SelectAt(e->position().toPoint());
        if (hit < 0 || !Form->Model.FramesOn)
            return;
        // buttons() includes those still held, so a left press with the right or middle button
        // down does nothing.
        if (e->button() == Qt::LeftButton && !(e->buttons() & (Qt::RightButton | Qt::MiddleButton)))
            Form->ClickFrame(hit);
        else if (e->button() == Qt::RightButton)
            Form->EditFrame(hit);
    }

private:
    // Not owned; the picture is itself destroyed as part of the form's widget tree.
    TPdfViewForm* Form;
};

// Only builds the widgets; the document is read when the window is shown. ObjectForm is borrowed
// and may be null, in which case EditFrame does nothing.
TPdfViewForm::TPdfViewForm(QWidget* parent, TScanObjForm* object_form) : QDialog(parent), ObjectForm(object_form)
{
    Image = new QImage;
    auto* v = new QVBoxLayout(this);
    PageControl1 = new QTabWidget(this);

    auto* graphics = new QWidget;
    auto* gv = new QVBoxLayout(graphics);
    auto* bar = new QToolBar(graphics);
    auto* zoom_in = bar->addAction("+");
    zoom_in->setToolTip("Zoom in");
    auto* zoom_out = bar->addAction("-");
    zoom_out->setToolTip("Zoom out");
    connect(zoom_in, &QAction::triggered, this, [this] { Zoom(true); });
    connect(zoom_out, &QAction::triggered, this, [this] { Zoom(false); });
    ZoomLabel = new QLabel(graphics);
    bar->addWidget(ZoomLabel);
    ProfileButton = new QToolButton(graphics);
    ProfileButton->setToolTip("Profile");
    ProfileButton->setPopupMode(QToolButton::InstantPopup);
    ProfileButton->setMenu(new QMenu(ProfileButton));
    bar->addWidget(ProfileButton);
    FramesButton = new QToolButton(graphics);
    FramesButton->setText(desktop::UiText("Πλαίσια"));
    FramesButton->setToolTip(desktop::UiText("Πλαίσια"));
    FramesButton->setCheckable(true);
    // Connected to toggled, not clicked, so that setChecked from the profile menu also reaches
    // ToggleFrames.
    connect(FramesButton, &QToolButton::toggled, this, [this](bool on) { ToggleFrames(on); });
    bar->addWidget(FramesButton);
    SaveButton = new QToolButton(graphics);
    SaveButton->setText(desktop::UiText("Σώσιμο πλαισίων"));
    SaveButton->setToolTip(desktop::UiText("Σώσιμο πλαισίων"));
    connect(SaveButton, &QToolButton::clicked, this, &TPdfViewForm::SaveFrames);
    bar->addWidget(SaveButton);
    auto* test = bar->addAction("Test");
    connect(test, &QAction::triggered, this, [this] {
        const std::string text = Test();
        if (!text.empty())
            Warn(QFrom1253(text));
    });
    PosLabel = new QLabel("Pos:", graphics);
    bar->addWidget(PosLabel);
    gv->addWidget(bar);
    auto* scroll = new QScrollArea(graphics);
    Picture = new cPAGEPICTURE(this);
    // The scroll area does not resize its widget by default, so the picture keeps the size
    // ShowPage gives it and the scroll bars follow from that.
    scroll->setWidget(Picture);
    gv->addWidget(scroll, 1);
    PageControl1->addTab(graphics, desktop::UiText("Γραφικά"));

    TextMemo = new QPlainTextEdit;
    TextMemo->setReadOnly(true);
    TextMemo->setLineWrapMode(QPlainTextEdit::NoWrap);
    QFont mono("Courier New");
    // The style hint asks Qt for another fixed-pitch font where Courier New is not installed.
    mono.setStyleHint(QFont::TypeWriter);
    TextMemo->setFont(mono);
    PageControl1->addTab(TextMemo, desktop::UiText("Κείμενο"));

    auto* strings = new QWidget;
    auto* sv = new QVBoxLayout(strings);
    auto* two = new QToolButton(strings);
    two->setText("2d");
    two->setToolTip("Decimal digits");
    two->setCheckable(true);
    // Set before the connection is made: the handler calls FillStrings, which needs the Strings
    // table created further down.
    two->setChecked(true);
    connect(two, &QToolButton::toggled, this, [this](bool on) {
        TwoDecimals = on;
        FillStrings();
    });
    sv->addWidget(two);
    // The eight columns match the cells of Model.StringRows, and the clicked column number goes
    // straight to Model.SortStrings, so all three must change together.
    Strings = new QTableWidget(0, 8, strings);
    Strings->setHorizontalHeaderLabels({"Left", "Top", "Right", "Bottom", "Text", "Font name", "Font size", "Font color"});
    Strings->setColumnWidth(4, 200);
    Strings->setColumnWidth(5, 150);
    Strings->setEditTriggers(QAbstractItemView::NoEditTriggers);
    Strings->setSelectionBehavior(QAbstractItemView::SelectRows);
    connect(Strings->horizontalHeader(), &QHeaderView::sectionClicked, this, [this](int column) {
        Model.SortStrings(column);
        // Sorting rebuilds the frames in the new order, so the old index could point at a
        // different frame.
        Selected = -1;
        FillStrings();
        Picture->update();
    });
    sv->addWidget(Strings, 1);
    PageControl1->addTab(strings, "Strings");
    v->addWidget(PageControl1, 1);

    auto* bottom = new QHBoxLayout;
    auto* prev = new QPushButton("<", this);
    auto* next = new QPushButton(">", this);
    // No check is needed here, since ShowPage ignores a page outside the document.
    connect(prev, &QPushButton::clicked, this, [this] { ShowPage(Model.Page - 1); });
    connect(next, &QPushButton::clicked, this, [this] { ShowPage(Model.Page + 1); });
    PagesLabel = new QLabel(this);
    FileLabel = new QLabel(this);
    StatusLabel = new QLabel(this);
    bottom->addWidget(prev);
    bottom->addWidget(next);
    bottom->addWidget(PagesLabel);
    bottom->addWidget(FileLabel, 1);
    bottom->addWidget(StatusLabel);
    v->addLayout(bottom);
    resize(900, 700);
}

TPdfViewForm::~TPdfViewForm()
{
    // A QImage is no QObject and has no parent to delete it.
    delete Image;
}

// Only notes the path and empties the text objects; FillTabImage does the loading at the next
// show. The label takes what follows the last slash, so "/in/a.pdf" shows as "a.pdf".
void TPdfViewForm::SetPdf(const std::string& path)
{
    Model.Pdf = path;
    Model.Pages.clear();
    const std::size_t cut = path.find_last_of('/');
    FileLabel->setText(QFrom1253(cut == std::string::npos ? path : path.substr(cut + 1)));
}

// n counts from 0 and the button from 1: 0 shows as "#1". The frames are not rebuilt here; the
// menu action does that by toggling FramesButton.
void TPdfViewForm::SetProfileNo(int n)
{
    Model.ProfileNo = n;
    ProfileButton->setText(QString("#%1").arg(n + 1));
}

// Empty when there is no work folder, which ShowPage takes as the sign to draw no picture.
const std::string& TPdfViewForm::WorkFolder() const
{
    static const std::string none;
    return Work ? Work->Path() : none;
}

void TPdfViewForm::Warn(const QString& text)
{
    QMessageBox box(QMessageBox::Warning, windowTitle(), text, QMessageBox::Ok, this);
    box.setWindowFlag(Qt::WindowStaysOnTopHint);
    box.exec();
}

void TPdfViewForm::showEvent(QShowEvent* event)
{
    QDialog::showEvent(event);
    // Spontaneous events come from the window system, for example when a minimized window is
    // restored; they must not reset the page, zoom and frames.
    if (event->spontaneous())
        return;
    Selected = -1;
    Model.Resolution = 120;
    Model.FramesOn = false;
    // With signals on, the change would run ToggleFrames, and so BuildFrames, before the document
    // has been loaded.
    FramesButton->blockSignals(true);
    FramesButton->setChecked(false);
    FramesButton->blockSignals(false);
    ZoomLabel->setText(QString("%1 dpi").arg(Model.Resolution));
    PageControl1->setCurrentIndex(0);
    RebuildProfileMenu();
    FillTabImage();
    // Model.SaveFrames sets this to true, so after the window closes it tells whether frames were
    // saved during this showing.
    Model.Accepted = false;
    SaveButton->setEnabled(false);
}

void TPdfViewForm::hideEvent(QHideEvent* event)
{
    QDialog::hideEvent(event);
    // The page pictures go with the window.
    Work.reset();
}

void TPdfViewForm::RebuildProfileMenu()
{
    QMenu* menu = ProfileButton->menu();
    // Clearing also deletes the old actions, which the menu owns, and their connections with them.
    menu->clear();
    for (int i = 0; i < static_cast<int>(Model.Profiles.size()); ++i) {
        QAction* a = menu->addAction(QString::number(i + 1) + "# " + QFrom1253(Model.Profiles[i].name));
        connect(a, &QAction::triggered, this, [this, i] {
            SetProfileNo(i);
            // setChecked signals only a real change. Going off and then on makes sure that
            // toggled(true) comes, so the frames are rebuilt for the new profile and end up
            // visible whatever the button showed before.
            FramesButton->setChecked(false);
            FramesButton->setChecked(true);
        });
    }
    SetProfileNo(Model.ProfileNo);
}

void TPdfViewForm::FillTabImage()
{
    Work = std::make_unique<platform::PrivateWorkFolder>("orvik-pdfview");
    if (Work->Path().empty()) {
        Warn("GetTempPath() error " + QString::number(platform::GetLastError()));
        return;
    }
    const std::string pdf = Model.Pdf;
    const auto profiles = Model.Profiles;
    const int profile = Model.ProfileNo;
    if (!Model.Load(pdf)) {
        // Load stops at a page count below 1 before it reads any text objects, so the count tells
        // which of the two steps failed.
        Warn(Model.PageCount < 1 ? "GetPdfSize error!" : "FillTextObjArray() error!");
        Model.Profiles = profiles;
        return;
    }
    Model.Profiles = profiles;
    Model.ProfileNo = profile;
    ShowPage(1);
}

// Page 1 passes even with a count of 0. Model.Page is set directly, because Zoom shows the same
// page again and GoToPage refuses the page it is on.
void TPdfViewForm::ShowPage(int page)
{
    if (page < 1 || page > std::max(1, Model.PageCount))
        return;
    Selected = -1;
    Model.Page = page;
    setWindowTitle(desktop::UiText("Προβολή PDF, σελίδα #") + QString::number(page));
    if (!WorkFolder().empty()) {
        // One file per page number, such as "fga_pdf3.bmp"; a zoom writes the same name again at
        // the new resolution.
        const std::string image = WorkFolder() + "/fga_pdf" + std::to_string(page) + ".bmp";
        const int count = RenderPdfPage(WideFromAnsi(Model.Pdf), WideFromAnsi(image), page, Model.Resolution);
        if (count <= 0) {
            Warn("Error loading PDF");
        } else {
            PagesLabel->setText(desktop::UiText("Σελίδες") + QLatin1Char(' ') + QString::number(count));
            if (!Image->load(QFrom1253(image)))
                Warn("Could not load the page picture");
            // With the widget as large as the image, mouse positions, frames and picture share the
            // same pixels.
            Picture->resize(Image->size());
        }
    }
    std::string text;
    if (ExtractPdfText(WideFromAnsi(Model.Pdf), text, 7, page))
        TextMemo->setPlainText(QFrom1253(text));
    FillStrings();
    // Needs Model.Page set above, and drops frame changes that were not saved.
    Model.BuildFrames();
    Picture->update();
}

void TPdfViewForm::FillStrings()
{
    const auto rows = Model.StringRows(TwoDecimals);
    Strings->setRowCount(static_cast<int>(rows.size()));
    // setItem takes ownership of the new item and deletes the one it replaces, so refilling the
    // table leaks nothing.
    for (int r = 0; r < static_cast<int>(rows.size()); ++r)
        for (int c = 0; c < 8; ++c)
            Strings->setItem(r, c, new QTableWidgetItem(QFrom1253(rows[r][c])));
}

void TPdfViewForm::Zoom(bool in)
{
    // The model changes the resolution and refuses at its limits; ShowPage must follow to render
    // the picture at the new size, or the frames would no longer fit it.
    if (!(in ? Model.ZoomIn() : Model.ZoomOut())) {
        QApplication::beep();
        return;
    }
    ZoomLabel->setText(QString("%1 dpi").arg(Model.Resolution));
    ShowPage(Model.Page);
}

void TPdfViewForm::ToggleFrames(bool on)
{
    Model.FramesOn = on;
    Selected = -1;
    // With frames off this empties Model.Frames; with frames on it builds them anew from the text
    // objects and the profile.
    Model.BuildFrames();
    Picture->update();
}

// The first frame that holds the point wins where frames overlap, so frames of text objects come
// before those LayProfile appends for rules alone. Returns -1 when there is none; the index is
// good until the frames are rebuilt.
int TPdfViewForm::SelectAt(QPoint pos)
{
    int hit = -1;
    for (int i = 0; i < static_cast<int>(Model.Frames.size()); ++i)
        if (Model.Frames[i].Holds(pos.x(), pos.y())) {
            hit = i;
            break;
        }
    // This runs on mouse moves, so the picture is repainted only when the selection changes.
    if (hit != Selected) {
        Selected = hit;
        Picture->update();
    }
    if (hit >= 0) {
        const cSHAPEX& f = Model.Frames[hit];
        StatusLabel->setText(QTime::currentTime().toString("hh:mm:ss") + " Found shape");
        // The size is given as height x width.
        Picture->setToolTip(QString("Profile %1\n").arg(Model.ProfileNo + 1) +
                            (f.PageType < 0 ? QString("Page not set") : QFrom1253(PageWord(f.PageType))) +
                            "\nFieldname: " + QFrom1253(f.FieldName) +
                            QString("\nPos: %1,%2, Dim: %3x%4").arg(f.Left).arg(f.Top).arg(f.Height).arg(f.Width));
    } else {
        Picture->setToolTip(QString());
    }
    return hit;
}

void TPdfViewForm::ClickFrame(int frame)
{
    Model.StepPageType(frame);
    SaveButton->setEnabled(true);
    Picture->update();
}

void TPdfViewForm::EditFrame(int frame)
{
    if (!ObjectForm)
        return;
    ObjectForm->SetValues(FrameDialogValues(Model.Frames[frame], Model.Resolution));
    // Cancel leaves the frame as it was. Both conversions use the same Resolution, since the
    // dialog carries the width in points.
    if (ObjectForm->exec() != QDialog::Accepted)
        return;
    FrameFromDialog(Model.Frames[frame], ObjectForm->Values(), Model.Resolution);
    SaveButton->setEnabled(true);
    Picture->update();
}

// Writes to the profile in Model only. The button stays off until the next click or edit of a
// frame; when the model refuses, it stays as it was.
void TPdfViewForm::SaveFrames()
{
    if (!Model.SaveFrames()) {
        QApplication::beep();
        return;
    }
    SaveButton->setEnabled(false);
}

void TPdfViewForm::keyPressEvent(QKeyEvent* event)
{
    // Only a plain Delete on a selected frame is taken. The frame remains in the list and, no
    // longer selected, is drawn as a dotted unset one; other keys go on to QDialog, which closes
    // on Escape.
    if (event->key() == Qt::Key_Delete && event->modifiers() == Qt::NoModifier && Model.FramesOn && Selected >= 0) {
        Model.ClearFrame(Selected);
        Selected = -1;
        Picture->update();
        return;
    }
    QDialog::keyPressEvent(event);
}
