/*
 * A window that shows a print file as a scrolling grid of byte cells between two rulers, with
 * search, overwriting of bytes and text extraction. Rescan reads the file into Info under the
 * current settings, then UpdateCharMetrics sets CellW and CharH and LayoutAreas sizes the widgets
 * from them. Painting, the pointer readout, the search and the edit all work from Info, and those
 * that deal in pixels share the same cell size. A changed setting therefore has to pass through
 * the steps it affects before the next paint.
 */
#include "control/viewers/paintform.h"

#include "control/widgets/textout.h"
#include "desktop/qtext.h"
#include "platform/base/text.h"
#include "platform/fs/file.h"
#include "platform/fs/fileops.h"
#include "platform/fs/filefind.h"
#include "platform/proc/sysinfo.h"
#include "platform/registry/registry.h"
#include "support/decode/escstrip.h"
#include "support/decode/filebytes.h"
#include "support/decode/codepage.h"
#include "support/decode/transinfo.h"
#include "support/forms/fieldlist.h"
#include "support/text/charconv.h"

#include <QAction>
#include <QActionGroup>
#include <QCloseEvent>
#include <QColorDialog>
#include <QFileDialog>
#include <QFontDialog>
#include <QFontMetrics>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QInputDialog>
#include <QLabel>
#include <QLineEdit>
#include <QMenuBar>
#include <QMessageBox>
#include <QMouseEvent>
#include <QPainter>
#include <QPaintEvent>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QScrollArea>
#include <QScrollBar>
#include <QVBoxLayout>

#include <cstdio>
#include <filesystem>

using desktop::QFrom1253;
using desktop::QTo1253;

namespace {

// CodePage is the number kept in the menu action and in the registry; the check mark is found
// again by comparing it. Caption is UTF-8.
struct cSOURCE {
    const char* Caption;
    int CodePage;
};
// "Source ABΨ" and "Source ΑΒΓ" in UTF-8.
const cSOURCE kSources[] = {
    {"Source 437", 437},  {"Source 928", 0}, {"Source 869", 869},
    {"Source 875", 875},  {"Source AB\xce\xa8", 1001}, {"Source \xce\x91\xce\x92\xce\x93", 1002},
    {"Source Custom", 2000},
};

QColor InkColour(cINK ink)
{
    switch (ink) {
    case cINK::Blue: return Qt::blue;
    case cINK::Red: return Qt::red;
    default: return Qt::black;
    }
}

} // namespace

// The cell area: painted and pointed at through the form.
class cCELLAREA : public QWidget {
public:
    explicit cCELLAREA(TPaintForm* form) : QWidget(nullptr), Form(form)
    {
        // Without tracking, Qt sends moves only while a button is held, and the readout would not
        // follow the pointer.
        setMouseTracking(true);
        // PaintCells fills the exposed rectangle itself.
        setAutoFillBackground(false);
    }

protected:
    void paintEvent(QPaintEvent* e) override
    {
        QPainter p(this);
        Form->PaintCells(p, e->rect());
    }
    void mouseMoveEvent(QMouseEvent* e) override
    {
        QLabel* info = Form->InfoLabel;
        info->setText(Form->ReadoutAt(e->position().toPoint()));
        info->adjustSize();
        // The label is a child of this widget, so the event's coordinates place it directly. The
        // 16 pixels keep it off the byte being pointed at.
        info->move(e->position().toPoint() + QPoint(16, 16));
        info->show();
        info->raise();
    }
    void leaveEvent(QEvent*) override { Form->InfoLabel->hide(); }

private:
    TPaintForm* Form;
};

// One class serves both rulers; Top chooses the form's method that paints it. The numbers come
// from the form at each paint, so an update() is enough after a change.
class cRULER : public QWidget {
public:
    cRULER(TPaintForm* form, bool top) : Form(form), Top(top) {}

protected:
    void paintEvent(QPaintEvent*) override
    {
        QPainter p(this);
        if (Top)
            Form->PaintTopRuler(p);
        else
            Form->PaintLeftRuler(p);
    }

private:
    TPaintForm* Form;
    bool Top;
};

// The size label turns red under the pointer.
class cSIZELABEL : public QLabel {
public:
    using QLabel::QLabel;

protected:
    void enterEvent(QEnterEvent*) override { setStyleSheet("color: red; font-weight: bold; text-decoration: underline;"); }
    void leaveEvent(QEvent*) override { setStyleSheet("color: blue; font-weight: bold; text-decoration: underline;"); }
};

TPaintForm::TPaintForm(QWidget* owner, std::string reg_base, TTextOutForm* text_out)
    : QMainWindow(owner), RegBase(std::move(reg_base)), TextOut(text_out)
{
    // Closing the window deletes the object, so it has to be made with new and a pointer to it
    // must not be used after the close.
    setAttribute(Qt::WA_DeleteOnClose);
    setWindowFlag(Qt::Window);
    setWindowTitle("Preview source");
    CellFont = QFont("Monospace", 10);
    // Asks for another typewriter font where "Monospace" is not installed.
    CellFont.setStyleHint(QFont::TypeWriter);

    auto* central = new QWidget(this);
    auto* v = new QVBoxLayout(central);
    auto* top = new QHBoxLayout;
    top->addWidget(new QLabel("File", central));
    PathLabel = new QLabel(central);
    top->addWidget(PathLabel, 1);
    SizeLabel = new cSIZELABEL("Size information", central);
    SizeLabel->setStyleSheet("color: blue; font-weight: bold; text-decoration: underline;");
    top->addWidget(SizeLabel);
    v->addLayout(top);

    auto* grid = new QGridLayout;
    grid->setSpacing(0);
    TopRuler = new cRULER(this, true);
    LeftRuler = new cRULER(this, false);
    Scroll = new QScrollArea(central);
    Cells = new cCELLAREA(this);
    Scroll->setWidget(Cells);
    // LayoutAreas alone sets the size of the cell area; a resizable widget would be stretched by
    // the scroll area.
    Scroll->setWidgetResizable(false);
    Scroll->setBackgroundRole(QPalette::Base);
    InfoLabel = new QLabel(Cells);
    InfoLabel->setStyleSheet("background: #ffffe0; border: 1px solid gray;");
    InfoLabel->hide();
    grid->addWidget(TopRuler, 0, 1);
    grid->addWidget(LeftRuler, 1, 0);
    grid->addWidget(Scroll, 1, 1);
    v->addLayout(grid, 1);
    // The rulers lie outside the scroll area and do not move with it. Each scroll repaints them,
    // and they work out their shift from where the cell area then stands.
    connect(Scroll->horizontalScrollBar(), &QScrollBar::valueChanged, TopRuler, qOverload<>(&QWidget::update));
    connect(Scroll->verticalScrollBar(), &QScrollBar::valueChanged, LeftRuler, qOverload<>(&QWidget::update));

    EditPanel = new QWidget(central);
    auto* e = new QHBoxLayout(EditPanel);
    EditLine = new QLineEdit(EditPanel);
    EditRow = new QLineEdit(EditPanel);
    EditTextBox = new QLineEdit(EditPanel);
    e->addWidget(new QLabel("Line", EditPanel));
    e->addWidget(EditLine);
    e->addWidget(new QLabel("Row", EditPanel));
    e->addWidget(EditRow);
    e->addWidget(new QLabel("Text", EditPanel));
    e->addWidget(EditTextBox, 1);
    auto* ok = new QPushButton("OK", EditPanel);
    auto* cancel = new QPushButton("Cancel", EditPanel);
    e->addWidget(ok);
    e->addWidget(cancel);
    EditPanel->hide();
    v->addWidget(EditPanel);
    connect(cancel, &QPushButton::clicked, EditPanel, &QWidget::hide);
    // EditText returns an empty text both after a write and when the position or the text is not
    // usable; only a message opens the box.
    connect(ok, &QPushButton::clicked, this, [this] {
        const std::string msg = EditText(EditLine->text(), EditRow->text(), EditTextBox->text());
        if (!msg.empty())
            QMessageBox::warning(this, windowTitle(), QFrom1253(msg));
    });
    setCentralWidget(central);

    // Menus.
    QMenu* file = menuBar()->addMenu("File");
    auto* view_group = new QActionGroup(this);
    ShowEscAction = file->addAction("Show with escapes");
    ShowClearAction = file->addAction("Show clear text");
    // An action group is exclusive by default, so checking one of the two views clears the other.
    for (QAction* a : {ShowEscAction, ShowClearAction}) {
        a->setCheckable(true);
        view_group->addAction(a);
    }
    ShowEscAction->setChecked(true);
    connect(ShowEscAction, &QAction::triggered, this, [this] { ShowClearText(false); });
    connect(ShowClearAction, &QAction::triggered, this, [this] { ShowClearText(true); });
    connect(file->addAction("Extract text"), &QAction::triggered, this, [this] {
        // The constructor may be given no text window; one is then made at the first extraction.
        if (!TextOut)
            TextOut = new TTextOutForm(this);
        TTextOutForm* out = TextOut;
        QString text;
        for (const std::string& line : ExtractedText())
            text += QFrom1253(line) + "\n";
        out->Memo1->setPlainText(text);
        out->setWindowModality(Qt::ApplicationModal);
        out->show();
    });
    connect(file->addAction("Close"), &QAction::triggered, this, &QWidget::close);

    QMenu* edit = menuBar()->addMenu("Edit");
    connect(edit->addAction("Text"), &QAction::triggered, EditPanel, &QWidget::show);

    QMenu* search = menuBar()->addMenu("Search");
    QAction* find = search->addAction("Find word");
    find->setShortcut(QKeySequence("Ctrl+F"));
    connect(find, &QAction::triggered, this, [this] {
        bool ok = false;
        const QString word = QInputDialog::getText(this, "Find word", "Enter word to find", QLineEdit::Normal,
                                                   QFrom1253(SearchWord), &ok);
        // Cancel leaves the previous word and the search position, so F3 goes on from there.
        if (!ok)
            return;
        const std::string msg = FindWord(QTo1253(word));
        if (!msg.empty())
            QMessageBox::information(this, windowTitle(), QFrom1253(msg));
    });
    QAction* next = search->addAction("Find next");
    next->setShortcut(QKeySequence(Qt::Key_F3));
    connect(next, &QAction::triggered, this, [this] {
        const std::string msg = FindNextWord();
        if (!msg.empty())
            QMessageBox::information(this, windowTitle(), QFrom1253(msg));
    });

    QMenu* viewm = menuBar()->addMenu("View");
    connect(viewm->addAction("Rescan"), &QAction::triggered, this, &TPaintForm::Rescan);
    viewm->addSeparator();
    CodePageGroup = new QActionGroup(this);
    for (const cSOURCE& s : kSources) {
        QAction* a = viewm->addAction(QString::fromUtf8(s.Caption));
        a->setCheckable(true);
        a->setData(s.CodePage);
        CodePageGroup->addAction(a);
        const int cp = s.CodePage;
        connect(a, &QAction::triggered, this, [this, cp] { SetSourceCodePage(cp); });
    }
    viewm->addSeparator();
    EscGroup = new QActionGroup(this);
    // The order must follow ESC_DOT, ESC_HEX, ESC_DEC: the index is passed on as the style and
    // also picks the action in EscGroup.
    const char* styles[] = {"ESC->Dot", "ESC->Hex", "ESC->Dec"};
    for (int i = 0; i < 3; ++i) {
        QAction* a = viewm->addAction(styles[i]);
        a->setCheckable(true);
        a->setData(i);
        EscGroup->addAction(a);
        connect(a, &QAction::triggered, this, [this, i] { SetEscType(i); });
    }
    EscGroup->actions()[0]->setChecked(true);
    EscFileAction = viewm->addAction("Esc File (default)");
    connect(EscFileAction, &QAction::triggered, this, [this] {
        const QString name = QFileDialog::getOpenFileName(this, QString(), QFrom1253(platform::GetProgramFolder()),
                                                          QString::fromUtf8("Αρχεία Esc (*.esc)"));
        if (!name.isEmpty())
            SetEscFile(QTo1253(name));
    });
    CrAction = viewm->addAction("CR->CR/LF");
    CrAction->setCheckable(true);
    connect(CrAction, &QAction::triggered, this, [this](bool on) { SetCrRule(on); });

    QMenu* prefs = menuBar()->addMenu("Preferences");
    connect(prefs->addAction("Font"), &QAction::triggered, this, &TPaintForm::ChooseFont);
    connect(prefs->addAction("Background (normal)"), &QAction::triggered, this, [this] {
        const QColor c = QColorDialog::getColor(BgNormal, this);
        // A cancelled dialog returns an invalid colour. A new background changes neither bytes nor
        // cell size, so a repaint is enough.
        if (c.isValid()) {
            BgNormal = c;
            Cells->update();
        }
    });
    connect(prefs->addAction("Background (alternate)"), &QAction::triggered, this, [this] {
        const QColor c = QColorDialog::getColor(BgGray, this);
        if (c.isValid()) {
            BgGray = c;
            Cells->update();
        }
    });
    connect(prefs->addAction("Save preferences"), &QAction::triggered, this, &TPaintForm::SavePreferences);
    resize(900, 600);
}

TPaintForm::~TPaintForm()
{
    // For a form destroyed without a close, as when its owner goes. After a close the name is
    // already empty and nothing is deleted twice.
    if (!ClearFile.empty())
        platform::DeleteFile(ClearFile);
}

void TPaintForm::showEvent(QShowEvent* event)
{
    QMainWindow::showEvent(event);
    // Spontaneous show events come from the window system, for instance when a minimised window is
    // restored. Handling them would reload the settings and drop the clear text view.
    if (event->spontaneous())
        return;
    ClearText = false;
    ShowEscAction->setChecked(true);
    InfoLabel->hide();
    EditPanel->hide();
    platform::TRegistry reg(platform::KEY_READ);
    if (reg.OpenKeyReadOnly("\\" + RegBase)) {
        // Each value has its own try block: one that cannot be read keeps its current setting and
        // does not stop the others.
        try {
            if (reg.ValueExists("PviewCodePage"))
                CodePage = reg.ReadInteger("PviewCodePage");
        } catch (const std::exception&) {
        }
        try {
            if (reg.ValueExists("PviewEscFile"))
                EscFile = reg.ReadString("PviewEscFile");
        } catch (const std::exception&) {
        }
        try {
            if (reg.ValueExists("PviewEscType"))
                EscType = reg.ReadInteger("PviewEscType");
        } catch (const std::exception&) {
        }
    }
    // EscType indexes the actions of EscGroup and scales the cell width, so a stored value outside
    // 0 to 2 falls back to dots.
    if (EscType < ESC_DOT || EscType > ESC_DEC)
        EscType = ESC_DOT;
    if (EscFile.empty())
        EscFile = platform::GetProgramFolder() + "/generic.esc";
    // A stored number that is not in kSources leaves every source unchecked, yet it is still the
    // one Rescan reads with.
    for (QAction* a : CodePageGroup->actions())
        a->setChecked(a->data().toInt() == CodePage);
    EscGroup->actions()[EscType]->setChecked(true);
    CrAction->setChecked(CrRule);
    CaptionEscFile();
    // Last, because the read and the cell size depend on the settings taken above.
    Rescan();
}

void TPaintForm::closeEvent(QCloseEvent* event)
{
    if (!ClearFile.empty()) {
        // The clear text is a temporary file that belongs to this form; clearing its name
        // afterwards tells the destructor that it is gone.
        platform::DeleteFile(ClearFile);
        ClearFile.clear();
    }
    QMainWindow::closeEvent(event);
}

void TPaintForm::CaptionEscFile()
{
    // Either kind of slash ends the folder part: "C:\x\generic.esc" gives "generic.esc", and a
    // name without a slash is taken whole.
    const std::size_t cut = EscFile.find_last_of("\\/");
    const std::string name = EscFile.empty() ? "default" : EscFile.substr(cut == std::string::npos ? 0 : cut + 1);
    EscFileAction->setText("Esc File (" + QFrom1253(name) + ")");
}

// Sets CharH and CellW from CellFont and EscType, so it has to run after either changes and before
// LayoutAreas, which uses both.
void TPaintForm::UpdateCharMetrics()
{
    const QFontMetrics fm(CellFont);
    CharH = fm.boundingRect("Ay").height();
    if (CharH < 1)
        CharH = fm.height();
    // The starting width grows with the style: for CharH 15 it is 10 for dots, 20 for hex and 30
    // for decimal.
    CellW = CharH * (EscType + 1) * 2 / 3;
    // A cell is at least as wide as the widest text its style can show,
    // so that every cell of the grid has one width from the start.
    int widest = 0;
    // These are the fixed texts CellOf can return. A new one there belongs here too, or it may be
    // wider than its cell.
    for (const char* t : {"\\n", "NL", "\\r", "\\f", "\\t", "n", "N", "r", "f", "t", "#", "*"})
        widest = std::max(widest, fm.horizontalAdvance(QString::fromLatin1(t)));
    char buf[8];
    for (int b = 0; b < 256; ++b) {
        // Numbers appear in the hex and decimal styles only, so the dot style keeps its narrower
        // cells.
        if (EscType != ESC_DOT) {
            std::snprintf(buf, sizeof buf, EscType == ESC_HEX ? "%02x" : "%d", b);
            widest = std::max(widest, fm.horizontalAdvance(QString::fromLatin1(buf)));
        }
        if (IsPrintable(static_cast<unsigned char>(b)))
            widest = std::max(widest, fm.horizontalAdvance(QFrom1253(std::string(1, static_cast<char>(b)))));
    }
    // The extra pixel is the gap between cells: PaintCells fills only CellW - 1.
    CellW = std::max(CellW, widest + 1);
}

void TPaintForm::LayoutAreas()
{
    // A file without lines still gets the height of one, so the area never shrinks to nothing.
    const int lines = std::max<int>(1, static_cast<int>(Info.Lines.size()));
    // A row is CharH + 1 high, and painting, readout and search count with the same step. With
    // CharH 14, 100 lines take 1500 pixels.
    Cells->resize(std::max(1, CellW * Info.MaxLine), (CharH + 1) * lines);
    // Two rows: the last digit of the column below, the tens above. The left ruler has room for
    // four digits.
    TopRuler->setFixedHeight(CharH * 2);
    LeftRuler->setFixedWidth(CellW * 4);
    Cells->setFont(CellFont);
    TopRuler->setFont(CellFont);
    LeftRuler->setFont(CellFont);
    TopRuler->update();
    LeftRuler->update();
    Cells->update();
}

void TPaintForm::Rescan()
{
    PathLabel->setText(QFrom1253(FileName));
    cPRINTREAD how;
    // The clear text view reads the temporary file, as source 928 (code page 0) whatever source is
    // chosen in the menu. The path label goes on naming the captured file.
    how.Path = ClearText && !ClearFile.empty() ? ClearFile : FileName;
    how.EscFile = EscFile;
    how.CodePage = ClearText ? 0 : CodePage;
    how.CrRule = CrRule;
    ReadPrintFile(how, Info);
    // The cell size comes first, since the layout multiplies it by the line count and longest line
    // just read.
    UpdateCharMetrics();
    LayoutAreas();
    SizeLabel->setToolTip(SizeHintText());
}

QString TPaintForm::SizeHintText() const
{
    long long size = 0;
    std::error_code ec;
    // The size is that of the captured file in both views, while the line figures come from Info.
    // The error_code form does not throw; a file that cannot be measured counts as 0 bytes.
    const auto n = std::filesystem::file_size(FileName, ec);
    if (!ec)
        size = static_cast<long long>(n);
    return QString::fromStdString(SizeHint(size, Info));
}

// Makes the key when it is missing. A failure is not reported: the setting then holds for this
// window but is not kept.
void TPaintForm::WriteUserInt(const char* name, int value)
{
    platform::TRegistry reg;
    if (!reg.OpenKey("\\" + RegBase, true))
        return;
    try {
        reg.WriteInteger(name, value);
    } catch (const std::exception&) {
    }
}

void TPaintForm::SetSourceCodePage(int codepage)
{
    CodePage = codepage;
    for (QAction* a : CodePageGroup->actions())
        a->setChecked(a->data().toInt() == CodePage);
    // The source is stored as soon as it is chosen; the escape style waits for "Save preferences".
    WriteUserInt("PviewCodePage", codepage);
    Rescan();
}

// The bytes in Info stay the same and only their cells change, so the file is not read again. The
// style must be 0 to 2, as it indexes the actions.
void TPaintForm::SetEscType(int style)
{
    EscType = style;
    EscGroup->actions()[style]->setChecked(true);
    UpdateCharMetrics();
    LayoutAreas();
}

void TPaintForm::SetEscFile(const std::string& path)
{
    EscFile = path;
    CaptionEscFile();
    Rescan();
}

void TPaintForm::SetCrRule(bool on)
{
    CrRule = on;
    // setChecked does not emit triggered, so this does not call SetCrRule again.
    CrAction->setChecked(on);
    Rescan();
}

void TPaintForm::ShowClearText(bool on)
{
    // The clear text is made at the first switch to it; later switches reuse the file until the
    // window closes.
    if (on && ClearFile.empty()) {
        std::string out = platform::WideTo1253(MakeTempFile("928"));
        // StripFile takes the name by reference and may change it. The first name is kept so that
        // the file made under it can still be deleted.
        const std::string made = out;
        cTRANSINFO tables;
        bool ends_with_ff = false;
        if (!StripFile(tables, FileName, out, EscFile, ends_with_ff, GetEncodingType(CodePage), CrRule) ||
            out.empty()) {
            // On failure both files go, the check mark returns to the escape view and ClearText is
            // left alone, so the screen keeps showing what it did.
            platform::DeleteFile(made);
            if (!out.empty() && out != made)
                platform::DeleteFile(out);
            ShowEscAction->setChecked(true);
            return;
        }
        if (out != made)
            platform::DeleteFile(made);
        // From here on the form owns the file; closeEvent or the destructor deletes it.
        ClearFile = out;
    }
    ClearText = on;
    (on ? ShowClearAction : ShowEscAction)->setChecked(true);
    Rescan();
}

// The word is in 1253, like the converted bytes it is compared with. Setting the position to 0
// starts from the top of the file.
std::string TPaintForm::FindWord(const std::string& word)
{
    SearchWord = word;
    SearchLine = SearchCol = 0;
    return FindNextWord();
}

std::string TPaintForm::FindNextWord()
{
    if (SearchWord.empty())
        return "Search word not specified!";
    int line = 0, col = 0;
    // No match gives an empty text, so the callers show no box. SearchLine and SearchCol then keep
    // their values.
    if (!FindNext(Info, SearchWord, SearchLine, SearchCol, line, col))
        return {};
    Scroll->ensureVisible(col * CellW, line * (CharH + 1), CellW * 4, CharH * 2);
    return "Found at line " + std::to_string(line + 1) + ", col. " + std::to_string(col + 1);
}

// Returns the message to show, or an empty text. The line and row count from 1, as in the pointer
// readout; row is the column within the line.
std::string TPaintForm::EditText(const QString& line_text, const QString& row_text, const QString& text)
{
    EditPanel->hide();
    // The clear text's bytes are not the file's: an edit there would write
    // the clear text over the captured file.
    if (ClearText)
        return "Bytes are edited in the view with escapes.";
    bool ok = false;
    // Text that is not a number becomes 0, which EditOffset refuses with -1.
    int line = line_text.trimmed().toInt(&ok);
    if (!ok)
        line = 0;
    int row = row_text.trimmed().toInt(&ok);
    if (!ok)
        row = 0;
    std::string bytes = QTo1253(text);
    // The typed text is turned from 1253 into the encoding of the chosen source before it is
    // measured, so the offset check counts the bytes that will really be written.
    ConvertFromWindows(bytes, GetEncodingType(CodePage));
    const int offset = EditOffset(Info, line, row, static_cast<int>(bytes.size()));
    if (offset < 0 || bytes.empty())
        return {};
    // Only the bytes typed are written, in place; the file keeps its length.
    platform::FileHandle file;
    // OPEN_EXISTING never creates the file. Each later step runs only while err is 0, so the first
    // error is the one reported.
    platform::DWORD err = file.Open(FileName, platform::GENERIC_WRITE, platform::FILE_SHARE_READ, platform::OPEN_EXISTING);
    if (!err)
        err = file.Seek(offset, platform::FILE_BEGIN);
    if (!err)
        err = file.Write(bytes.data(), bytes.size());
    // Closed before the new read, so that Rescan does not meet the file still open for writing.
    // Rescan runs after an error too and shows what the file now holds.
    file.Close();
    Rescan();
    return err ? std::string(platform::ErrorText(err)) : std::string();
}

QString TPaintForm::ReadoutAt(QPoint pos) const
{
    const int col = CellW > 0 ? pos.x() / CellW : 0;
    const int line = pos.y() / (CharH + 1);
    return QString::fromStdString(PointerReadout(Info, line, col));
}

void TPaintForm::PaintCells(QPainter& p, const QRect& visible)
{
    // The white stays visible as the thin lines between cells and after the end of each line.
    p.fillRect(visible, Qt::white);
    p.setFont(CellFont);
    const QFontMetrics fm(CellFont);
    const int lh = CharH + 1;
    const int first_line = std::max(0, visible.top() / lh);
    const int last_line = std::min<int>(static_cast<int>(Info.Lines.size()) - 1, visible.bottom() / lh);
    const int first_col = CellW > 0 ? std::max(0, visible.left() / CellW) : 0;
    const int last_col = CellW > 0 ? visible.right() / CellW : 0;
    for (int li = first_line; li <= last_line; ++li) {
        const cLINEDES& l = Info.Lines[li];
        for (int co = first_col; co <= last_col && co < l.Len; ++co) {
            const cCELL cell = CellOf(Info, l.Start + co, EscType);
            const QString text = QFrom1253(cell.Text);
            const int tw = fm.horizontalAdvance(text);
            const int x = co * CellW;
            const int y = li * lh;
            p.fillRect(x, y, CellW - 1, CharH, cell.Alternate ? BgGray : BgNormal);
            p.setPen(InkColour(cell.Ink));
            // Centres the text in the CellW - 1 pixels that are filled: width 20 and text 9 give 5
            // pixels on the left. drawText takes the baseline, hence the ascent.
            p.drawText(x + (CellW - tw - 1) / 2, y + fm.ascent(), text);
        }
    }
    // update() only queues a repaint, and painting a ruler does not repaint the cells, so the two
    // do not chase each other.
    TopRuler->update();
    LeftRuler->update();
}

void TPaintForm::PaintTopRuler(QPainter& p)
{
    p.fillRect(TopRuler->rect(), QColor(192, 192, 192));
    p.setFont(CellFont);
    // Where column 0 lies in the ruler's own coordinates. The cell area's x turns negative as it
    // scrolls: scrolled by 95 with a frame of 1, the shift is -94, and with CellW 10 painting
    // starts at column index 9.
    const int shift = Scroll->widget()->x() + Scroll->viewport()->x() + Scroll->x() - TopRuler->x();
    const int first = std::max(0, -shift / std::max(1, CellW));
    for (int c = first; c < Info.MaxLine; ++c) {
        const int x = c * CellW + shift;
        if (x > TopRuler->width())
            break;
        const int n = c + 1;
        p.fillRect(x, CharH, CellW - 1, CharH - 1, Qt::white);
        p.setPen(Qt::black);
        p.drawText(QRect(x, CharH, CellW - 1, CharH), Qt::AlignCenter, QString::number(n % 10));
        // Column 30 has "0" in the lower row and "3" above it. The upper box reaches two cells to
        // the left, so that longer tens such as 12 for column 120 fit.
        if (n % 10 == 0)
            p.drawText(QRect(x - CellW * 2, 0, CellW * 3, CharH), Qt::AlignRight | Qt::AlignVCenter,
                       QString::number(n / 10));
    }
}

void TPaintForm::PaintLeftRuler(QPainter& p)
{
    p.fillRect(LeftRuler->rect(), QColor(192, 192, 192));
    p.setFont(CellFont);
    const int lh = CharH + 1;
    // The same reckoning as in the top ruler, along y.
    const int shift = Scroll->widget()->y() + Scroll->viewport()->y() + Scroll->y() - LeftRuler->y();
    const int lines = static_cast<int>(Info.Lines.size());
    for (int li = std::max(0, -shift / lh); li < lines; ++li) {
        const int y = li * lh + shift;
        if (y > LeftRuler->height())
            break;
        const int n = li + 1;
        p.setPen(Qt::black);
        auto cell = [&](int k, int digit) {
            // k counts cells from the right edge, so the last digit stands next to the grid.
            const int x = LeftRuler->width() - (k + 1) * CellW;
            p.fillRect(x, y, CellW - 1, CharH, Qt::white);
            p.drawText(QRect(x, y, CellW - 1, CharH), Qt::AlignCenter, QString::number(digit));
        };
        cell(0, n % 10);
        if (n % 10 == 0) {
            const int tens = n / 10;
            cell(1, tens % 10);
            if (tens > 9)
                cell(2, (tens / 10) % 10);
            if (tens >= 100)
                cell(3, (tens / 100) % 10);
        }
    }
}

void TPaintForm::ChooseFont()
{
    bool ok = false;
    const QFont font = QFontDialog::getFont(&ok, CellFont, this);
    if (!ok)
        return;
    CellFont = font;
    // Bold and italic are dropped before the font is measured, so the cell size fits the font that
    // is drawn.
    CellFont.setBold(false);
    CellFont.setItalic(false);
    UpdateCharMetrics();
    LayoutAreas();
}

void TPaintForm::SavePreferences()
{
    platform::TRegistry reg;
    if (!reg.OpenKey("\\" + RegBase, true))
        return;
    // Runs each write in its own try block, so that one value that fails does not keep the rest
    // from being saved.
    auto put = [&](auto write) {
        try {
            write();
        } catch (const std::exception&) {
        }
    };
    put([&] { reg.WriteInteger("PviewFontCharSet", 161); });
    put([&] { reg.WriteString("PviewFontName", QTo1253(CellFont.family())); });
    put([&] { reg.WriteInteger("PviewFontSize", CellFont.pointSize()); });
    // Red is in the lowest byte, then green, then blue: yellow (255, 255, 0) is stored as 65535.
    put([&] { reg.WriteInteger("PviewFontBgNormal", static_cast<int>(BgNormal.red() | BgNormal.green() << 8 | BgNormal.blue() << 16)); });
    put([&] { reg.WriteInteger("PviewFontBgGray", static_cast<int>(BgGray.red() | BgGray.green() << 8 | BgGray.blue() << 16)); });
    put([&] { reg.WriteInteger("PviewEscType", EscType); });
}
