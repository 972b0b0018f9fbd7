/*
 * Shows a print action as a two-column list, captions on the left and an editing cell per row on
 * the right, and keeps the cells and the Page in step. ShowAction fills the page and then the
 * cells; typing goes through UserSet, which lets the page refuse it; the "..." buttons go through
 * EllipsisClicked, whose dialogs' answers come back through Write. The page holds the values and
 * the cells only mirror them. The refreshing_ flag is set while code changes a cell, so that the
 * change isn't taken for the operator's.
 */
#include "control/printactions/views/vtabform.h"

#include "control/definitions/definitionwrite.h"
#include "control/printactions/page/valuerows.h"
#include "control/printactions/views/actionhooks.h"
#include "control/designer/views/barcodeforms.h"
#include "control/printactions/views/fontchoice.h"
#include "control/printactions/views/prtestform.h"
#include "control/printactions/views/rawtextform.h"
#include "desktop/browsefolder.h"
#include "desktop/numbercell.h"
#include "desktop/valuelisteditor.h"
#include "platform/base/text.h"
#include "support/environ/msgbox.h"

#include <QApplication>
#include <QButtonGroup>
#include <QComboBox>
#include <QDialog>
#include <QDialogButtonBox>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QInputDialog>
#include <QLineEdit>
#include <QRadioButton>
#include <QToolButton>
#include <QVBoxLayout>

namespace {

// The page's texts are UTF-8, and so is what Qt's std::string conversions expect and give.
QString Q(const std::string& utf8)
{
    return QString::fromStdString(utf8);
}

std::string S(const QString& text)
{
    return text.toStdString();
}

// A combo box whose list is refilled just before it drops down.
class TDropDown : public QComboBox {
public:
    using QComboBox::QComboBox;
    std::function<void()> BeforePopup;
    void showPopup() override
    {
        // Runs before the base class builds the popup, so the list that drops down already has the
        // new entries.
        if (BeforePopup)
            BeforePopup();
        QComboBox::showPopup();
    }
};

// The row's text with a "..." button beside it.
class TEllipsisCell : public QWidget {
public:
    explicit TEllipsisCell(QWidget* parent) : QWidget(parent)
    {
        auto* layout = new QHBoxLayout(this);
        layout->setContentsMargins(0, 0, 0, 0);
        layout->setSpacing(0);
        Edit = new QLineEdit(this);
        Edit->setFrame(false);
        Button = new QToolButton(this);
        Button->setText(QStringLiteral("..."));
        layout->addWidget(Edit);
        layout->addWidget(Button);
    }
    QLineEdit* Edit;
    QToolButton* Button;
};

// "Forward setup": which of its two choices the operator confirmed; false
// when the dialog was not confirmed.
bool RunForwardSetup(QWidget* owner, bool& einv_foreign)
{
    QDialog dialog(owner);
    dialog.setWindowTitle(QStringLiteral("Forward setup"));
    auto* any = new QRadioButton(QStringLiteral("Any Host/ IP"), &dialog);
    auto* foreign = new QRadioButton(QStringLiteral("E-invoice foreign"), &dialog);
    (einv_foreign ? foreign : any)->setChecked(true);
    auto* buttons = new QDialogButtonBox(QDialogButtonBox::Ok | QDialogButtonBox::Cancel, &dialog);
    QObject::connect(buttons, &QDialogButtonBox::accepted, &dialog, &QDialog::accept);
    QObject::connect(buttons, &QDialogButtonBox::rejected, &dialog, &QDialog::reject);
    auto* layout = new QVBoxLayout(&dialog);
    layout->addWidget(any);
    layout->addWidget(foreign);
    layout->addWidget(buttons);
    // On Cancel einv_foreign keeps the value it came with.
    if (dialog.exec() != QDialog::Accepted)
        return false;
    einv_foreign = foreign->isChecked();
    return true;
}

} // namespace

TVTabForm::TVTabForm(const cPREFLISTS& lists, const cACTIONCONTEXT& context, bool master, QWidget* parent)
    : QWidget(parent), Page(lists, master), Context(context)
{
    resize(793, 345);
    ValueListEditor1 = new desktop::ValueListEditor(this);
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->addWidget(ValueListEditor1);
    // Wider than the 150 pixels of the original font: Qt's default font
    // would cut most captions.
    ValueListEditor1->setColumnWidth(0, 190);
    ValueListEditor1->horizontalHeader()->setStretchLastSection(true);
    ValueListEditor1->verticalHeader()->setDefaultSectionSize(24);
    ValueListEditor1->setWordWrap(false);
    // Rows are inserted in the order of the action rows, so a table row's index is also the row
    // constant used with the page.
    for (int row = 0; row < kActionRows; ++row) {
        ValueListEditor1->InsertRow(QString::fromLatin1(ActionRow(row).Caption), QString());
        MakeCell(row);
    }
    // These two dialogs are made once and used again for each opening, so whatever they show has
    // to be set before they run.
    RawText = new TRawTextForm(this);
    PrinterTest = new TFormPrTest(this);
    connect(ValueListEditor1, &QTableWidget::cellPressed, this, [this](int row, int) {
        // The modifiers are compared for equality, so Ctrl together with Shift or Alt doesn't
        // count.
        if (QApplication::keyboardModifiers() == Qt::ControlModifier &&
            (QApplication::mouseButtons() & Qt::LeftButton))
            CtrlClicked(row);
    });
}

TVTabForm::~TVTabForm() = default;

void TVTabForm::MakeCell(int row)
{
    const cACTIONROWDEF& def = ActionRow(row);
    if (def.Edit == cROWEDIT::PickList) {
        auto* box = new TDropDown(ValueListEditor1);
        box->setEditable(!def.ChooseOnly);
        // The choices go in before the signal is connected: adding the first one makes it current,
        // which would otherwise reach UserSet as if it had been typed.
        for (const auto& choice : Page.Choices(row))
            box->addItem(Q(choice));
        if (def.List == cROWLIST::Printers)
            box->BeforePopup = [this] { DropDownPrinters(); };
        // This signal also comes when code changes the text, which is why code that sets a combo
        // box must raise refreshing_ first.
        connect(box, &QComboBox::currentTextChanged, this, [this, row](const QString& text) { UserSet(row, text); });
        ValueListEditor1->setCellWidget(row, 1, box);
        return;
    }
    QLineEdit* edit = nullptr;
    if (def.Edit == cROWEDIT::Ellipsis) {
        auto* cell = new TEllipsisCell(ValueListEditor1);
        connect(cell->Button, &QToolButton::clicked, this, [this, row] { EllipsisClicked(row); });
        edit = cell->Edit;
        ValueListEditor1->setCellWidget(row, 1, cell);
    } else {
        edit = new QLineEdit(ValueListEditor1);
        edit->setFrame(false);
        ValueListEditor1->setCellWidget(row, 1, edit);
    }
    edit->setReadOnly(Page.ReadOnly(row));
    // textEdited comes from typing and not from setText, unlike the combo box's signal.
    connect(edit, &QLineEdit::textEdited, this, [this, row](const QString& text) { UserSet(row, text); });
}

void TVTabForm::SetCell(int row)
{
    QWidget* cell = ValueListEditor1->cellWidget(row, 1);
    const QString text = Q(Page.Value(row));
    if (auto* box = dynamic_cast<QComboBox*>(cell)) {
        // A text that isn't in the list can be shown only in an editable box; a choose-only box
        // stays on its current entry.
        const int at = box->findText(text);
        if (at >= 0)
            box->setCurrentIndex(at);
        else if (box->isEditable())
            box->setEditText(text);
    } else if (auto* ellipsis = dynamic_cast<TEllipsisCell*>(cell)) {
        ellipsis->Edit->setText(text);
    } else if (auto* edit = dynamic_cast<QLineEdit*>(cell)) {
        edit->setText(text);
    }
}

void TVTabForm::RefreshCells()
{
    refreshing_ = true;
    for (int row = 0; row < kActionRows; ++row)
        SetCell(row);
    refreshing_ = false;
}

void TVTabForm::ShowAction(const cPRACTION& action)
{
    ShowPrintAction(Page, action, Context);
    RefreshCells();
}

void TVTabForm::UserSet(int row, const QString& text)
{
    if (refreshing_)
        return;
    std::string refused;
    // When the page refuses the text, the cell is set back to the page's value: "7x" in the copies
    // row becomes "7" again. The message is optional, as the page may refuse without giving a
    // reason.
    if (!Page.SetByUser(row, S(text), &refused)) {
        refreshing_ = true;
        SetCell(row);
        refreshing_ = false;
        if (!refused.empty())
            desktop::RefuseCell(ValueListEditor1, row, 1, refused);
    }
}

// Stores a dialog's answer in the page and shows it in the cell. UserSet is kept out by the flag,
// so the page has to be marked changed here.
void TVTabForm::Write(int row, const std::string& text)
{
    Page.SetValue(row, text);
    refreshing_ = true;
    SetCell(row);
    refreshing_ = false;
    Page.MarkChanged();
}

void TVTabForm::DropDownPrinters()
{
    auto* box = static_cast<QComboBox*>(ValueListEditor1->cellWidget(rowPrinter, 1));
    std::string message;
    const bool listed = FillPrinterList(Page, message);
    refreshing_ = true;
    // clear() also drops the text in the box, so it is saved before and put back after; the chosen
    // printer stays even if it isn't in the new list.
    const QString current = box->currentText();
    box->clear();
    for (const auto& name : Page.Printers)
        box->addItem(Q(name));
    box->setEditText(current);
    refreshing_ = false;
    // The message comes last, when the flag is down again, so the cells answer normally while the
    // box is open.
    if (!listed)
        ShowMsgBox(message, platform::MB_ICONWARNING | platform::MB_TOPMOST);
}

void TVTabForm::ChooseFont(int row)
{
    std::string text = Page.Value(row);
    if (ChooseFontText(this, text, last_font_))
        Write(row, text);
}

void TVTabForm::EllipsisClicked(int row)
{
    const cACTIONHOOKS& hooks = ActionHooks();
    // A working copy: the dialogs may change it freely, and the row gets it only through Write
    // after a confirmation.
    std::string text = Page.Value(row);
    // Runs a hooked dialog on the copy. A hook that was never set is empty, and the button then
    // does nothing.
    auto through = [&](const cROWDIALOG& dialog) {
        if (dialog && dialog(this, text))
            Write(row, text);
    };
    switch (row) {
    case rowForward: {
        bool foreign = ForwardIsEinvForeign(text);
        if (RunForwardSetup(this, foreign))
            Write(row, ForwardResult(text, foreign));
        break;
    }
    case rowOutDir:
    case rowOutCopy: {
        std::u16string folder = platform::WideFromUtf8(text);
        if (desktop::BrowseForFolder(this, platform::WideFromUtf8(ActionRow(row).Caption), folder))
            Write(row, platform::WideToUtf8(folder));
        break;
    }
    case rowEinvCopy: through(hooks.EinvCopy); break;
    case rowFont:
    case rowMyMarkFont: ChooseFont(row); break;
    case rowXmlForm:
        // Choosing the same form again doesn't count as a change, so the page isn't marked changed
        // for it.
        if (hooks.XmlForm && hooks.XmlForm(this, Context, Page, text) && text != Page.Value(row))
            Write(row, text);
        break;
    case rowRawText:
        // Fill must come before Run: the dialog is shared between openings and would otherwise
        // show the last one's setup.
        RawText->Setup.Fill(text);
        if (RawText->Run())
            Write(row, RawText->Setup.Result);
        break;
    case rowBarcode39:
    case rowBarcode239: {
        TBarcode39Form dialog(this);
        dialog.SetParams(text);
        if (dialog.exec() == QDialog::Accepted)
            Write(row, dialog.GetParams());
        break;
    }
    case rowBarcode128: {
        TCode128Form dialog(this);
        dialog.SetParams(text);
        if (dialog.exec() == QDialog::Accepted)
            Write(row, dialog.GetParams());
        break;
    }
    case rowBarcodeSetup: {
        // The wrapper keeps its settings under the action's name as it
        // stands: a renamed or copied action's settings are brought there
        // first, so that the set-up starts from them.
        const std::string key = BarcodeSetupKey(Context, Page.Caption);
        // An action renamed from "Copy" to "Invoice copy" has two different keys, so its settings
        // are copied to the new one. If the copy fails the set-up isn't started, as it wouldn't
        // open on the action's settings.
        if (!Context.BarcodeFrom.empty() && !platform::AnsiSameText(Context.BarcodeFrom, key) &&
            !CopyBarcodeSet(Context.BarcodeFrom, key)) {
            ShowMsgBox("Failed to open registry (" + key + ") for update!", platform::MB_ICONWARNING | platform::MB_TOPMOST);
            break;
        }
        std::string message;
        // The name is recorded in code page 1253 once the set-up has run, so that the owner of the
        // page can tell which key now holds the settings.
        if (RunBarcodeSetup(BarcodeWrapperPath(Context), key, message))
            BarcodeSetUpAs = platform::Utf8ToCp1253(Page.Caption);
        else
            ShowMsgBox(message, platform::MB_ICONWARNING | platform::MB_TOPMOST);
        break;
    }
    case rowBarDataSep: {
        bool ok = false;
        const QString entered =
            QInputDialog::getText(this, Q(ActionRow(row).Caption), QStringLiteral("Please enter a character as printed"),
                                  QLineEdit::Normal, Q(SeparatorPromptText(text)), &ok);
        // text goes in as the stored code and comes out as the new one: "59" is offered as ";",
        // and "|" typed over it gives "124". Without ok a cancelled prompt would look like an
        // empty answer.
        if (ok && SeparatorFromPrompt(S(entered), text))
            Write(row, text);
        break;
    }
    default: break;
    }
}

// Ctrl and a click open a row's second action: the printer test on the printer row, with the name
// as the page holds it now, and the update request on the XML form row if its hook is set. Other
// rows ignore it.
void TVTabForm::CtrlClicked(int row)
{
    if (row == rowPrinter) {
        PrinterTest->EditPrName->setText(Q(Page.Value(rowPrinter)));
        PrinterTest->exec();
    } else if (row == rowXmlForm && ActionHooks().UpdateRequest) {
        ActionHooks().UpdateRequest(this, Page.Value(rowXmlForm));
    }
}
