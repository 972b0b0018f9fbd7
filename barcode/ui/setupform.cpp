/*
 * Runs the barcode setup dialog, in which the grid's cells are the working copy of one settings
 * record. LoadGrid copies the record into the cells, edits from the delegate or the font and
 * folder buttons change cells only, and BitBtnSaveClick carries them to the registry and back into
 * the record. Which rows can change follows from Typed and PickList, and the fixed set-up locks
 * some rows by emptying their lists. Below the dialog are the message box presenter and the entry
 * point, both of which work only on the thread of a running QApplication.
 */
#include "barcode/ui/setupform.h"

#include "barcode/barlog.h"
#include "barcode/symbology.h"

#include "desktop/browsefolder.h"
#include "desktop/msgboxqt.h"
#include "desktop/qtext.h"
#include "desktop/valuelisteditor.h"
#include "platform/proc/application.h"
#include "platform/registry/registry.h"
#include "support/text/strutil.h"

#include <QApplication>
#include <QComboBox>
#include <QFontDialog>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QLineEdit>
#include <QPushButton>
#include <QRegularExpressionValidator>
#include <QStyledItemDelegate>
#include <QThread>
#include <QToolButton>
#include <QVBoxLayout>

#include <algorithm>
#include <cmath>
#include <exception>

namespace {

// Indexed by TSetupForm::Row, so the texts must stay in the order of that enum; a row added there
// needs its text at the same place here.
constexpr const char* kRowNames[TSetupForm::rowCount] = {
    "X position (1/10 mm)",     "Y position (1/10 mm)",  "Barcode width (1/10 mm)", "Barcode height (1/1000 inch)",
    "Rotation angle (degrees)", "Barcode autosize",      "Show Human Readable Text", "HR-Text Font",
    "Print comments",           "Comment Font",          "Prepend data",            "Append data",
    "Border width",             "Symbol margin top",     "Symbol margin bottom",    "Symbol margin left",
    "Symbol margin right",      "Symbology",             "Force Bitmap",            "Binary data encode",
    "Apply encyption",          "Data frame size",       "DataMatrix size (mils)",  "Output directory",
};

// These exact words are also the pick list entries, and saving compares the cell with "Yes".
// Changing a word in one place only would save true as false or make SetEditText refuse the
// choice.
QString YesNo(bool value)
{
    return value ? QStringLiteral("Yes") : QStringLiteral("No");
}

// The record and the registry hold byte strings while the grid holds QString, so saved texts pass
// through here and LoadGrid uses the reverse, QFrom1253. Both directions must use the same code
// page, or Greek text would change on each load and save.
std::string Text(const QString& cell)
{
    return desktop::QTo1253(cell);
}

// A cell's number: the whole text as a decimal integer, 0 when it is not.
int CellInteger(const QString& cell)
{
    return StrToIntDef(Text(cell), 0);
}

// The editors of the value column: a list to choose from, a line to type
// in (with the edit mask of its row), and a line with a button for fonts
// and folders.
class cVALUEDELEGATE : public QStyledItemDelegate {
public:
    explicit cVALUEDELEGATE(TSetupForm* form) : QStyledItemDelegate(form), form_(form) {}

    // Picks the editor from what the form says about the row: none when it is locked, a box when
    // it has choices, otherwise a line. The row number is fixed when the editor is made, which
    // works because the grid's rows are not moved or removed after the constructor.
    QWidget* createEditor(QWidget* parent, const QStyleOptionViewItem& option, const QModelIndex& index) const override
    {
        const int row = index.row();
        if (!form_->Editable(row))
            return nullptr;
        const QStringList choices = form_->PickList(row);
        if (!choices.isEmpty()) {
            auto* box = new QComboBox(parent);
            box->addItems(choices);
            box->setEditable(false);
            return box;
        }
        auto* line = new QLineEdit(parent);
        // The masks limit only the number of digits, so a frame size of 999 can be typed; its
        // range is applied on saving.
        if (row == TSetupForm::rowFrameSize)
            line->setValidator(new QRegularExpressionValidator(QRegularExpression(QStringLiteral("[0-9]{1,3}")), line));
        else if (row == TSetupForm::rowModuleSize)
            line->setValidator(new QRegularExpressionValidator(QRegularExpression(QStringLiteral("[0-9]{1,2}")), line));
        if (!form_->HasEditButton(row))
            return line;
        auto* holder = new QWidget(parent);
        auto* layout = new QHBoxLayout(holder);
        layout->setContentsMargins(0, 0, 0, 0);
        layout->setSpacing(0);
        // The line moves into the holder, which is now the editor the view knows. The object name
        // is how LineOf and the button's handler find the line again, so the three uses of "value"
        // must agree.
        line->setParent(holder);
        line->setObjectName(QStringLiteral("value"));
        auto* button = new QToolButton(holder);
        button->setText(QStringLiteral("..."));
        layout->addWidget(line, 1);
        layout->addWidget(button);
        // The view gives the focus to the holder; the proxy passes it on to the line, so the user
        // can type at once.
        holder->setFocusProxy(line);
        // EditButtonClick changes the cell behind the open editor. Without copying the cell back,
        // the line would still hold the old text and would write it over the new one when the
        // editor commits.
        QObject::connect(button, &QToolButton::clicked, form_, [this, row, holder] {
            // The button's dialog writes the cell; the editor shows it.
            form_->EditButtonClick(row);
            if (auto* edit = holder->findChild<QLineEdit*>(QStringLiteral("value")))
                edit->setText(form_->Cell(row));
        });
        (void)option;
        return holder;
    }

    void setEditorData(QWidget* editor, const QModelIndex& index) const override
    {
        const QString text = index.data().toString();
        // findText answers -1 for a cell that is not among the choices, and the box then starts at
        // the first one. A rotation of 45, for example, opens the box at "0".
        if (auto* box = qobject_cast<QComboBox*>(editor))
            box->setCurrentIndex(std::max(0, box->findText(text)));
        else if (auto* line = LineOf(editor))
            line->setText(text);
    }

    // Leaves the model alone and goes through SetEditText, which checks the text against the row's
    // choices and enables Save when the cell changes.
    void setModelData(QWidget* editor, QAbstractItemModel*, const QModelIndex& index) const override
    {
        if (auto* box = qobject_cast<QComboBox*>(editor))
            form_->SetEditText(index.row(), box->currentText());
        else if (auto* line = LineOf(editor))
            form_->SetEditText(index.row(), line->text());
    }

private:
    // Accepts both shapes createEditor makes: the bare line, or the holder with the line inside
    // it.
    static QLineEdit* LineOf(QWidget* editor)
    {
        if (auto* line = qobject_cast<QLineEdit*>(editor))
            return line;
        return editor->findChild<QLineEdit*>(QStringLiteral("value"));
    }

    TSetupForm* form_;
};

} // namespace

// Keeps a reference to settings, not a copy, so the record must outlive the dialog.
TSetupForm::TSetupForm(cMRV& settings, QWidget* parent) : QDialog(parent), settings_(settings)
{
    setWindowTitle(QStringLiteral("Barcode Setup"));
    setWindowFlags(windowFlags() | Qt::WindowSystemMenuHint | Qt::WindowMaximizeButtonHint);
    resize(534, 367);

    // The lists must be filled before the rows are built. Editable asks PickList, and an empty
    // list would leave rows such as the rotation without the editable flag.
    yes_no_ = {QStringLiteral("Yes"), QStringLiteral("No")};
    angles_ = {QStringLiteral("0"), QStringLiteral("90")};
    for (const cSYMBOLOGY& s : Symbologies())
        symbologies_ << QString::fromLatin1(s.entry);

    grid_ = new desktop::ValueListEditor(this);
    grid_->setColumnWidth(0, 212);
    grid_->setColumnWidth(1, 308);
    grid_->setItemDelegateForColumn(1, new cVALUEDELEGATE(this));
    grid_->setEditTriggers(QAbstractItemView::AllEditTriggers);
    for (int row = 0; row < rowCount; ++row) {
        grid_->InsertRow(QString::fromLatin1(kRowNames[row]), QString());
        // Names can be neither selected nor edited. The value's flags are set once, here, so
        // fixed_setup must have its final value before the dialog is made.
        grid_->item(row, 0)->setFlags(Qt::ItemIsEnabled);
        Qt::ItemFlags flags = Qt::ItemIsEnabled | Qt::ItemIsSelectable;
        if (Editable(row))
            flags |= Qt::ItemIsEditable;
        grid_->item(row, 1)->setFlags(flags);
    }

    save_ = new QPushButton(QStringLiteral("Save"), this);
    save_->setDefault(true);
    cancel_ = new QPushButton(QStringLiteral("Cancel"), this);
    refresh_ = new QPushButton(QStringLiteral("Refresh"), this);
    connect(save_, &QPushButton::clicked, this, &TSetupForm::BitBtnSaveClick);
    connect(cancel_, &QPushButton::clicked, this, &QDialog::reject);
    // Refresh throws away edits that have not been saved, since LoadGrid overwrites the cells from
    // the record.
    connect(refresh_, &QPushButton::clicked, this, &TSetupForm::LoadGrid);

    auto* panel = new QHBoxLayout;
    panel->addWidget(refresh_);
    panel->addStretch(1);
    panel->addWidget(save_);
    panel->addWidget(cancel_);
    auto* layout = new QVBoxLayout(this);
    layout->addWidget(grid_, 1);
    layout->addLayout(panel);

    // Must come last: LoadGrid needs every row in the grid and also disables save_, so both have
    // to exist.
    LoadGrid();
}

TSetupForm::~TSetupForm() = default;

// An empty list means the row has no choices. In the fixed set-up this also locks the two print
// flags, binary encoding, encryption and the symbology, because Typed is false for them and
// Editable then finds nothing to offer.
QStringList TSetupForm::PickList(int row) const
{
    const bool fixed = settings_.fixed_setup;
    switch (row) {
    case rowRotation:
        return angles_;
    case rowAutoSize:
    case rowForceBitmap:
        return yes_no_;
    case rowShowText:
    case rowShowComment:
    case rowBinaryEncode:
    case rowScramble:
        return fixed ? QStringList() : yes_no_;
    case rowSymbology:
        return fixed ? QStringList() : symbologies_;
    default:
        return {};
    }
}

// Rows that take their value from a list are never typed, even when the fixed set-up has emptied
// the list; otherwise a locked row would turn into a free text line. Numbers outside the grid give
// false.
bool TSetupForm::Typed(int row) const
{
    switch (row) {
    case rowRotation:
    case rowAutoSize:
    case rowShowText:
    case rowShowComment:
    case rowSymbology:
    case rowForceBitmap:
    case rowBinaryEncode:
    case rowScramble:
        return false;
    default:
        return row >= 0 && row < rowCount;
    }
}

bool TSetupForm::Editable(int row) const
{
    return Typed(row) || !PickList(row).isEmpty();
}

bool TSetupForm::HasEditButton(int row) const
{
    return row == rowTextFont || row == rowCommentFont || row == rowOutDir;
}

QString TSetupForm::Cell(int row) const
{
    return grid_->Value(row);
}

QString TSetupForm::RowName(int row) const
{
    return grid_->Key(row);
}

void TSetupForm::SetCell(int row, const QString& text)
{
    grid_->item(row, 1)->setText(text);
}

// Refuses a locked row and a text that is not among the row's choices, leaving the cell as it was.
// Rows without a list take any text here; numbers are read only on saving. An unchanged text does
// not enable Save.
void TSetupForm::SetEditText(int row, const QString& text)
{
    if (row < 0 || row >= rowCount || !Editable(row))
        return;
    const QStringList choices = PickList(row);
    if (!choices.isEmpty() && !choices.contains(text))
        return;
    if (text != Cell(row)) {
        SetCell(row, text);
        save_->setEnabled(true);
    }
}

void TSetupForm::LoadGrid()
{
    const cMRV& s = settings_;
    auto number = [this](int row, int value) { SetCell(row, QString::number(value)); };
    number(rowX, s.x);
    number(rowY, s.y);
    number(rowWidth, s.width);
    number(rowHeight, s.bar_height);
    // The cell shows whole degrees, so 90.5 appears as 90, and saving then stores 90. The range is
    // checked before the cast because converting an infinite, NaN or far too large double to an
    // integer is undefined; such values show as 0.
    const double whole = std::trunc(s.rotation);
    SetCell(rowRotation, std::isfinite(whole) && std::fabs(whole) < 1e9 ? QString::number(static_cast<long long>(whole))
                                                                         : QStringLiteral("0"));
    SetCell(rowAutoSize, YesNo(s.autosize));
    SetCell(rowShowText, YesNo(s.show_text));
    SetCell(rowTextFont, desktop::QFrom1253(s.text_font));
    SetCell(rowShowComment, YesNo(s.show_comment));
    SetCell(rowCommentFont, desktop::QFrom1253(s.comment_font));
    SetCell(rowPrepend, desktop::QFrom1253(s.prepend));
    SetCell(rowAppend, desktop::QFrom1253(s.append));
    number(rowBorder, s.border_width);
    number(rowMarginTop, s.margin_top);
    number(rowMarginBottom, s.margin_bottom);
    number(rowMarginLeft, s.margin_left);
    number(rowMarginRight, s.margin_right);
    // The record holds the number and the cell shows the table's text for it. When no entry has
    // the number, the cell keeps its text, which is blank on the first load.
    for (const cSYMBOLOGY& entry : Symbologies()) {
        if (entry.number == s.symbology) {
            SetCell(rowSymbology, QString::fromLatin1(entry.entry));
            break;
        }
    }
    SetCell(rowForceBitmap, YesNo(s.force_bitmap));
    SetCell(rowBinaryEncode, YesNo(s.binary_encode));
    SetCell(rowScramble, YesNo(s.scramble));
    number(rowFrameSize, s.frame_size);
    number(rowModuleSize, s.module_size);
    SetCell(rowOutDir, desktop::QFrom1253(s.out_dir));
    // Cells and record agree again at this point, so there is nothing to save until the next edit.
    save_->setEnabled(false);
}

void TSetupForm::EditButtonClick(int row)
{
    if (row == rowTextFont || row == rowCommentFont) {
        // The dialog starts from the font in the cell. Parts that are absent, and a size of 0 or
        // less, keep the default font's value, so "Arial,1" opens as bold Arial in the default
        // size.
        const cFONTSPEC spec = ParseFontSpec(Text(Cell(row)));
        QFont font;
        if (spec.has_name)
            font.setFamily(desktop::QFrom1253(spec.name));
        if (spec.has_bold)
            font.setBold(spec.bold);
        if (spec.has_size && spec.size > 0)
            font.setPointSize(spec.size);
        bool ok = false;
        const QFont chosen = QFontDialog::getFont(&ok, font, this, RowName(row));
        if (!ok)
            return;
        // Builds the form ParseFontSpec reads: name, 1 or 0 for bold, point size, as in "Courier
        // New,1,12". The arg calls bind to the literal before the family is added, so a percent
        // sign in a family name is not taken for a place marker.
        SetCell(row, chosen.family() + QStringLiteral(",%1,%2").arg(chosen.bold() ? 1 : 0).arg(chosen.pointSize()));
        // SetCell does not touch the button, so it is enabled here, even when the user confirmed
        // the same font.
        save_->setEnabled(true);
    } else if (row == rowOutDir) {
        std::u16string folder = desktop::QToWide(Cell(row));
        if (!desktop::BrowseForFolder(this, desktop::QToWide(RowName(row)), folder))
            return;
        SetCell(row, desktop::QFromWide(folder));
        save_->setEnabled(true);
    }
}

// Takes the rows one by one, setting the record's field and writing the registry value together.
// When the key does not open, the method returns before it has changed any field, and the dialog
// stays open with its cells intact.
void TSetupForm::BitBtnSaveClick()
{
    platform::TRegistry reg(platform::KEY_ALL_ACCESS);
    reg.SetRootKey(platform::HKEY_LOCAL_MACHINE);
    if (!reg.OpenKey("\\" + settings_.key, true)) {
        BarMessage("Could not open registry for writing!");
        return;
    }
    cMRV& s = settings_;
    try {
        // A number: written and shown as the integer the cell holds.
        auto integer = [&](int row, const char* name, std::int32_t& field) {
            // A cell that is not wholly a number is saved as 0: "12mm" gives 0, and the cell is
            // rewritten to show it.
            field = CellInteger(Cell(row));
            reg.WriteInteger(name, field);
            SetCell(row, QString::number(field));
        };
        auto yes = [&](int row, const char* name, bool& field) {
            field = Cell(row) == QStringLiteral("Yes");
            reg.WriteBool(name, field);
        };
        auto text = [&](int row, const char* name, std::string& field) {
            field = Text(Cell(row));
            reg.WriteString(name, field);
        };

        integer(rowX, mrv::BarX, s.x);
        integer(rowY, mrv::BarY, s.y);
        integer(rowWidth, mrv::BarWidth, s.width);
        // ParseRotation stops at a comma and would read "90,5" as 90, so commas become points
        // before the text is written and parsed. Registry and record then hold the same angle.
        std::string rotation = Text(Cell(rowRotation));
        for (char& c : rotation)
            if (c == ',')
                c = '.';
        reg.WriteString(mrv::Rotate, rotation);
        s.rotation = ParseRotation(rotation);
        yes(rowAutoSize, mrv::AutoSize, s.autosize);
        yes(rowShowText, mrv::ShowHRText, s.show_text);
        yes(rowShowComment, mrv::ShowComment, s.show_comment);
        yes(rowForceBitmap, mrv::ForceBitmap, s.force_bitmap);
        yes(rowBinaryEncode, mrv::IEncodeGreek, s.binary_encode);
        // Encryption needs binary encoding, so this check must follow the line that stores
        // binary_encode and precede the one that stores scramble. With encoding "No" and
        // encryption "Yes", the user is told, the cell turns to "No", and the next line reads that
        // cell and saves false.
        if (!s.binary_encode && Cell(rowScramble) == QStringLiteral("Yes")) {
            BarMessage("Can not apply encryption without binary encoding! Reverting to no-encryption!");
            SetCell(rowScramble, QStringLiteral("No"));
        }
        yes(rowScramble, mrv::IEncrypt, s.scramble);
        text(rowPrepend, mrv::Predata, s.prepend);
        text(rowAppend, mrv::Metadata, s.append);
        integer(rowBorder, mrv::BorderWidth, s.border_width);
        integer(rowMarginTop, mrv::SymbolMarginTop, s.margin_top);
        integer(rowMarginBottom, mrv::SymbolMarginBottom, s.margin_bottom);
        integer(rowMarginLeft, mrv::SymbolMarginLeft, s.margin_left);
        integer(rowMarginRight, mrv::SymbolMarginRight, s.margin_right);
        integer(rowHeight, mrv::BarHeight, s.bar_height);
        text(rowTextFont, mrv::FontStr, s.text_font);
        text(rowCommentFont, mrv::CmtFontStr, s.comment_font);
        // Reads the number back from the front of the chosen entry, so each text in the symbology
        // table must begin with its own number for a save and a reload to agree.
        s.symbology = LeadingNumber(Text(Cell(rowSymbology)));
        reg.WriteInteger(mrv::Symbology, s.symbology);
        // Keeps the frame size within 50 to 580, whatever was typed: 30 is saved as 50 and 999 as
        // 580.
        s.frame_size = std::clamp(LeadingNumber(Text(Cell(rowFrameSize))), 50, 580);
        reg.WriteInteger(mrv::DataFrameSize, s.frame_size);
        s.module_size = LeadingNumber(Text(Cell(rowModuleSize)));
        reg.WriteInteger(mrv::DataMatrixModuleSize, s.module_size);
        text(rowOutDir, mrv::OutDir, s.out_dir);
    } catch (const std::exception& e) {
        // A hive this program may only read: nothing more is written and
        // the dialog stays open.
        BarMessage(e.what());
        return;
    }
    reg.CloseKey();
    save_->setEnabled(false);
    // Ends exec with Accepted, which ShowSetupDialog turns into true; the other ways out of this
    // method leave the dialog running.
    accept();
}

namespace {

// Message boxes over the host's windows, on the thread of its desktop.
bool QtPresenter(const std::string& text)
{
    auto* app = qobject_cast<QApplication*>(QCoreApplication::instance());
    if (!app || QThread::currentThread() != app->thread())
        return false;
    desktop::QtMessageBox(QApplication::activeWindow(), text, "barwrap", platform::MB_OK | platform::MB_ICONWARNING);
    return true;
}

// Installed when the library is loaded.
const bool presenter_installed = [] {
    SetBarPresenter(QtPresenter);
    return true;
}();

} // namespace

// The thread is checked before the form is built, because even constructing a widget needs the
// QApplication. The call blocks in exec until the user closes the dialog, so the reference to
// settings stays valid for the form's whole life.
bool ShowSetupDialog(cMRV& settings)
{
    (void)presenter_installed;
    auto* app = qobject_cast<QApplication*>(QCoreApplication::instance());
    if (!app || QThread::currentThread() != app->thread()) {
        BarLog("Barcode Setup needs the desktop of the control program");
        return false;
    }
    TSetupForm form(settings, QApplication::activeWindow());
    return form.exec() == QDialog::Accepted;
}
