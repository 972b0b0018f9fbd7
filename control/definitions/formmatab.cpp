/*
 * Shows one definition's model in widgets and sends the operator's edits back to it. Typed text,
 * list choices and dialog results go to the model, which accepts or refuses them and decides
 * whether Save is enabled. Larger changes, such as adding an action, alter the model and then call
 * Refresh, which builds the Source rows and the action tabs anew. While that runs, filling_ keeps
 * the widgets' own signals from being taken as edits. Saving, resetting and deleting are handed to
 * the owner of the tabs.
 */
#include "control/definitions/formmatab.h"

#include "control/definitions/actionhook.h"
#include "control/definitions/copytabform.h"
#include "control/definitions/definitionwrite.h"
#include "control/definitions/defstore.h"
#include "control/definitions/deftabs.h"
#include "control/prefs/prefform.h"
#include "control/scanmodel/scanmodelform.h"
#include "control/widgets/infotext.h"
#include "desktop/browsefolder.h"
#include "desktop/numbercell.h"
#include "desktop/qtext.h"
#include "desktop/valuelisteditor.h"
#include "platform/base/text.h"
#include "support/environ/msgbox.h"

#include <QApplication>
#include <QComboBox>
#include <QFileDialog>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QLabel>
#include <QLineEdit>
#include <QMenu>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QTabWidget>
#include <QVBoxLayout>

namespace {

using desktop::QFrom1253;
using desktop::QTo1253;

// The definitions' drop-down: its entries are made when it opens.
class cDEFINITIONCOMBO : public QComboBox {
public:
    std::function<std::vector<std::string>()> Entries;

    // Clearing the list loses the selection, so the text is remembered and looked up again among
    // the new entries. The page listens to activated, which Qt sends only for the operator's
    // choice, so this refill does not change the model.
    void showPopup() override
    {
        const QString current = currentText();
        clear();
        for (const std::string& entry : Entries())
            addItem(QFrom1253(entry));
        const int at = findText(current);
        if (at >= 0)
            setCurrentIndex(at);
        QComboBox::showPopup();
    }
};

// The action's values as the save writes them, into a read-only table.
struct cSHOWNVALUES {
    desktop::ValueListEditor* Table;

    // The name is looked up among the action settings to show its caption; a name not found there
    // is shown as it is. Both cells lose the editable flag, so an action changes only through its
    // editor.
    void Add(std::string_view name, const QString& value)
    {
        QString caption = QFrom1253(std::string(name));
        for (const cSETTINGDEF* def : settingstree::maps::ActionValues())
            if (name == def->Name)
                caption = QFrom1253(def->Caption);
        const int row = Table->InsertRow(caption, value);
        Table->item(row, 0)->setFlags(Qt::ItemIsEnabled | Qt::ItemIsSelectable);
        Table->item(row, 1)->setFlags(Qt::ItemIsEnabled | Qt::ItemIsSelectable);
    }
    void WriteString(std::string_view name, std::string_view value) { Add(name, QFrom1253(std::string(value))); }
    void WriteWideString(std::string_view name, std::u16string_view value)
    {
        Add(name, QString::fromStdU16String(std::u16string(value)));
    }
    void WriteInteger(std::string_view name, int value) { Add(name, QString::number(value)); }
    void WriteBool(std::string_view name, bool value) { Add(name, value ? QStringLiteral("Yes") : QStringLiteral("No")); }
};

desktop::ValueListEditor* NewTable()
{
    // Made without a parent: the tab widget takes ownership when the table is added as a tab.
    auto* table = new desktop::ValueListEditor;
    // Wide enough for the longest caption.
    table->setColumnWidth(0, 270);
    table->setWordWrap(false);
    table->verticalHeader()->setDefaultSectionSize(22);
    table->horizontalHeader()->setStretchLastSection(true);
    return table;
}

// Returns no value when the dialog is cancelled, which is different from a chosen entry that is
// empty.
std::optional<std::string> ChooseTab(QWidget* parent, const std::string& label, const std::vector<std::string>& entries)
{
    TCopyTabForm dialog(parent);
    dialog.SetChoices(label, entries);
    if (dialog.exec() != QDialog::Accepted)
        return std::nullopt;
    return dialog.Chosen();
}

} // namespace

// Builds the widgets and connects them, but shows no data: the creator fills the model and then
// calls Refresh.
TFormMaTab::TFormMaTab(cDEFTABS& tabs, const cPREFLISTS& lists, QWidget* parent)
    : QWidget(parent), tabs_(tabs), lists_(lists), model_(lists)
{
    resize(848, 393);
    auto* box = new QVBoxLayout(this);
    box->setContentsMargins(2, 2, 2, 2);
    auto* top = new QHBoxLayout;
    top->addWidget(new QLabel(QStringLiteral("String Id")));
    Edit1 = new QLineEdit;
    top->addWidget(Edit1);
    box->addLayout(top);

    PageControl1 = new QTabWidget;
    PageControl1->setTabPosition(QTabWidget::West);
    ValueListEditor1 = NewTable();
    PageControl1->addTab(ValueListEditor1, QStringLiteral("Source"));
    box->addWidget(PageControl1, 1);

    auto* bar = new QHBoxLayout;
    BitBtnDel = new QPushButton(QStringLiteral("Delete"));
    BitBtnVTAdd = new QPushButton(QStringLiteral("+ Copy"));
    BitBtnVTDel = new QPushButton(QStringLiteral("- Copy"));
    BitBtnVTAdd->setToolTip(QStringLiteral("Add a print action"));
    BitBtnVTDel->setToolTip(QStringLiteral("Remove the print action shown"));
    BitBtnSave = new QPushButton(QStringLiteral("Save"));
    BitBtnSave->setToolTip(QStringLiteral("Save all vertical tabs"));
    BitBtnCan = new QPushButton(QStringLiteral("Cancel"));
    BitBtnReset = new QPushButton(QStringLiteral("Reset"));
    BitBtnDup = new QPushButton(QStringLiteral("Duplic."));
    BitBtnTest = new QPushButton(QStringLiteral("Test"));
    BitBtnEdit = new QPushButton(QStringLiteral("Edit action"));
    LabelMsg = new QLabel(QStringLiteral("Ctrl-Click to add in Update requests"));
    for (QPushButton* b : {BitBtnDel, BitBtnVTAdd, BitBtnVTDel, BitBtnSave, BitBtnCan, BitBtnReset, BitBtnDup,
                           BitBtnTest, BitBtnEdit})
        bar->addWidget(b);
    bar->addStretch();
    box->addLayout(bar);
    // On a line of its own: beside the buttons it is cut at a narrow width.
    box->addWidget(LabelMsg);

    auto* popup = new QMenu(this);
    connect(popup->addAction(QStringLiteral("Duplicate Main Tab")), &QAction::triggered, this,
            [this] { DuplicateMainClick(); });
    connect(popup->addAction(QStringLiteral("Duplicate Copy Tab")), &QAction::triggered, this,
            [this] { DuplicateCopyClick(); });
    connect(BitBtnDup, &QPushButton::clicked, this,
            [this, popup] { popup->popup(BitBtnDup->mapToGlobal(QPoint(0, BitBtnDup->height()))); });

    // textEdited comes only from typing, so the setText in Refresh does not return here. The
    // caption signal lets the host tab follow the alias with each keystroke, before any save.
    connect(Edit1, &QLineEdit::textEdited, this, [this](const QString& text) {
        model_.SetAlias(QTo1253(text));
        emit CaptionChanged();
        UpdateButtons();
    });
    connect(PageControl1, &QTabWidget::currentChanged, this, [this](int index) { TabChanged(index); });
    connect(BitBtnVTAdd, &QPushButton::clicked, this, [this] { AddActionClick(); });
    connect(BitBtnVTDel, &QPushButton::clicked, this, [this] { RemoveActionClick(); });
    connect(BitBtnEdit, &QPushButton::clicked, this, [this] { EditActionClick(); });
    connect(BitBtnSave, &QPushButton::clicked, this, [this] { tabs_.SavePage(*this); });
    connect(BitBtnCan, &QPushButton::clicked, this, [this] { tabs_.CancelPage(*this); });
    connect(BitBtnReset, &QPushButton::clicked, this, [this] { tabs_.ResetPage(*this); });
    // The question is asked here and not in DeletePage, which deletes without asking.
    connect(BitBtnDel, &QPushButton::clicked, this, [this] {
        if (ShowMsgBox("All data in tabsheet [" + model_.Caption() + "] will be destroyed.\r\nAre you sure?",
                       platform::MB_OKCANCEL | platform::MB_ICONQUESTION) == platform::IDOK)
            tabs_.DeletePage(*this);
    });
    connect(BitBtnTest, &QPushButton::clicked, this, [this] {
        const QString file = QFileDialog::getOpenFileName(this, QStringLiteral("File to test"), QString(),
                                                          QStringLiteral("Any file (*)"));
        if (!file.isEmpty())
            TestClick(QTo1253(file));
    });
    // Serves the rows typed directly into the table. Cells written by FillSource also raise this
    // signal, hence the test of filling_; column 0 holds captions. The row number is the cSRCROW
    // value, so it must stay below kSourceRows before the cast.
    connect(ValueListEditor1, &QTableWidget::cellChanged, this, [this](int row, int column) {
        if (filling_ || column != 1 || row < 0 || row >= static_cast<int>(kSourceRows))
            return;
        const std::string refused =
            model_.SetSourceText(static_cast<cSRCROW>(row), QTo1253(ValueListEditor1->item(row, 1)->text()));
        if (!refused.empty())
            desktop::RefuseCell(ValueListEditor1, row, 1, refused);
        UpdateButtons();
    });
    connect(ValueListEditor1, &QTableWidget::cellClicked, this, [this](int row, int) {
        // The modifiers must be exactly Ctrl: Ctrl with Shift is not taken.
        if (QApplication::keyboardModifiers() == Qt::ControlModifier)
            SourceCtrlClick(row);
    });
    connect(ValueListEditor1, &QTableWidget::cellDoubleClicked, this, [this](int row, int column) {
        if (column == 1)
            SourceEditButton(row);
    });
}

// Call this after any change made to the model from outside the widgets. filling_ must cover both
// fills, because they raise cellChanged and currentChanged; the buttons are set last, from the
// finished state.
void TFormMaTab::Refresh()
{
    filling_ = true;
    Edit1->setText(QFrom1253(model_.Alias));
    FillSource();
    FillActions();
    filling_ = false;
    UpdateButtons();
}

// Rows are inserted in the order of the model's table, so that a row number and its cSRCROW value
// stay equal. The handlers depend on this.
void TFormMaTab::FillSource()
{
    ValueListEditor1->clearContents();
    ValueListEditor1->setRowCount(0);
    for (std::size_t i = 0; i < model_.Source.Rows.size(); ++i) {
        const cSOURCEROW& r = model_.Source.Rows[i];
        const int row = ValueListEditor1->InsertRow(QFrom1253(r.Caption), QFrom1253(r.Value));
        ValueListEditor1->item(row, 0)->setFlags(Qt::ItemIsEnabled | Qt::ItemIsSelectable);
        const auto source_row = static_cast<cSRCROW>(i);
        switch (r.Editor) {
        case cSRCEDITOR::List:
        case cSRCEDITOR::Definitions: {
            QComboBox* combo;
            if (r.Editor == cSRCEDITOR::Definitions) {
                auto* definitions = new cDEFINITIONCOMBO;
                // The entries are asked for at each opening, so definitions added since the page
                // was filled are offered too. Until then the list holds just the present value,
                // enough to show it.
                definitions->Entries = [this] { return model_.RejectionEntries(*tabs_.Form().Environ().Settings()); };
                definitions->addItem(QFrom1253(r.Value));
                combo = definitions;
            } else {
                combo = new QComboBox;
                for (const std::string& entry : r.List)
                    combo->addItem(QFrom1253(entry));
            }
            // A value that is not in the list gives -1: the box then shows no choice, while the
            // model keeps the value until the operator picks an entry.
            combo->setCurrentIndex(combo->findText(QFrom1253(r.Value)));
            ValueListEditor1->setCellWidget(row, 1, combo);
            // The row is captured as source_row because the box sits over the cell, and a choice
            // in it does not raise the table's cellChanged.
            connect(combo, &QComboBox::activated, this, [this, combo, source_row](int index) {
                model_.SetSourceText(source_row, QTo1253(combo->itemText(index)));
                UpdateButtons();
            });
            break;
        }
        case cSRCEDITOR::Digits4: {
            auto* edit = new QLineEdit(QFrom1253(r.Value));
            edit->setFrame(false);
            ValueListEditor1->setCellWidget(row, 1, edit);
            // Checked at each keystroke. On a refusal the text goes back to what the model holds;
            // setText does not raise textEdited, so this does not call itself.
            connect(edit, &QLineEdit::textEdited, this, [this, edit, row, source_row](const QString& text) {
                const std::string refused = model_.SetSourceText(source_row, QTo1253(text));
                if (!refused.empty()) {
                    edit->setText(QFrom1253(model_.Source[source_row].Value));
                    desktop::RefuseCell(ValueListEditor1, row, 1, refused);
                }
                UpdateButtons();
            });
            break;
        }
        case cSRCEDITOR::EscFile:
        case cSRCEDITOR::Folder:
        case cSRCEDITOR::ScanModel:
            // The text cannot be typed over: the value comes from the dialog that SourceEditButton
            // opens.
            ValueListEditor1->item(row, 1)->setFlags(Qt::ItemIsEnabled | Qt::ItemIsSelectable);
            ValueListEditor1->item(row, 1)->setToolTip(QStringLiteral("Double-click to choose"));
            break;
        case cSRCEDITOR::Text:
            break;
        }
    }
}

void TFormMaTab::FillActions()
{
    // Removing and adding tabs moves the current tab, so the active one is noted first and put
    // back at the end.
    const int active = model_.ActiveTab;
    // Tab 0 is Source and stays. The others go from the end, and since removeTab does not delete
    // the page, each is deleted separately.
    while (PageControl1->count() > 1) {
        QWidget* tab = PageControl1->widget(PageControl1->count() - 1);
        PageControl1->removeTab(PageControl1->count() - 1);
        tab->deleteLater();
    }
    // Tab n shows Actions[n - 1]: with a TabCount of 3, tabs 1 and 2 show actions 0 and 1. An
    // action that is not visible still gets its tab, hidden, because leaving it out would shift
    // the numbers after it.
    for (int tab = 1; tab < model_.TabCount(); ++tab) {
        auto* table = NewTable();
        cPRACTION shown = model_.Actions[static_cast<std::size_t>(tab - 1)].Action;
        cSHOWNVALUES sink{table};
        PutPrintActionValues(sink, shown);
        PageControl1->addTab(table, QFrom1253(model_.TabCaption(tab)));
        PageControl1->setTabVisible(tab, model_.TabVisible(tab));
        connect(table, &QTableWidget::cellDoubleClicked, this, [this] { EditActionClick(); });
    }
    model_.ActiveTab = active;
    // Source is shown when the active tab is hidden.
    PageControl1->setCurrentIndex(model_.TabVisible(active) ? active : 0);
}

void TFormMaTab::UpdateButtons()
{
    BitBtnSave->setEnabled(model_.SaveEnabled);
    // The print action editor is a hook that may be empty; then the button stays off, as it does
    // on the Source tab.
    BitBtnEdit->setEnabled(PrintActionEditor() && model_.ActiveTab > 0);
}

void TFormMaTab::TabChanged(int index)
{
    // Qt reports -1 when no tab is left. During a fill the moves are not the operator's and must
    // not change ActiveTab.
    if (filling_ || index < 0)
        return;
    model_.ActiveTab = index;
    UpdateButtons();
}

void TFormMaTab::AddActionClick()
{
    model_.AddAction();
    Refresh();
}

void TFormMaTab::RemoveActionClick()
{
    model_.RemoveAction();
    Refresh();
}

// Gathers what the editor needs, runs it on a copy and gives the result to the model; nothing is
// saved here. It tests the hook and the tab itself because a double-click on an action table also
// leads here, past the button's enabled state.
void TFormMaTab::EditActionClick()
{
    const cEDITPRINTACTION& edit = PrintActionEditor();
    const int tab = model_.ActiveTab;
    if (!edit || tab < 1 || !model_.TabVisible(tab))
        return;
    cACTIONPLACE place;
    place.Definition = model_.Number;
    place.InitialWord = model_.Source[cSRCROW::InitialWord].Value;
    place.Master = tab == 1;
    // The definition is made from the page's table and not fetched from the settings, so the
    // editor works with Source values that are not saved yet.
    place.Source = cIFKEYMAP(model_.Number);
    TakeSourceTable(model_.Source, place.Source, *tabs_.Form().Environ().Settings(), lists_);
    const cACTIONTAB& edited = model_.Actions[static_cast<std::size_t>(tab - 1)];
    // Read before the editor runs, while the tab still names the place its barcode settings are
    // kept.
    place.BarcodeFrom = BarcodeKeyOf(edited);
    // A copy, so an editor closed without a change leaves the model's action as it was.
    cPRACTION action = edited.Action;
    std::string barcode_set_up;
    const bool changed = edit(this, place, action, barcode_set_up);
    // The wrapper stores at once: its settings are the action's whatever
    // the editor's answer.
    model_.BarcodeSetUp(tab, barcode_set_up);
    if (changed)
        model_.SetAction(tab, action);
    // New barcode settings alone are reason enough to show the page again, even when the action is
    // unchanged.
    if (changed || !barcode_set_up.empty())
        Refresh();
}

void TFormMaTab::DuplicateMainClick()
{
    // The model decides what to ask and calls back with a label and the entries; the page only
    // supplies the dialog. This keeps the model free of widgets.
    model_.DuplicateMainTab(*tabs_.Form().Environ().Settings(),
                            [this](const std::string& label, const std::vector<std::string>& entries) {
                                return ChooseTab(this, label, entries);
                            });
    Refresh();
}

void TFormMaTab::DuplicateCopyClick()
{
    model_.DuplicateCopyTab([this](const std::string& label, const std::vector<std::string>& entries) {
        return ChooseTab(this, label, entries);
    });
    Refresh();
}

void TFormMaTab::TestClick(const std::string& file)
{
    model_.TestDrop(file, platform::WideTo1253(tabs_.Form().Environ().Settings()->TempAscii));
}

void TFormMaTab::SourceCtrlClick(int row)
{
    // Two rows answer a Ctrl-click. The escape file goes to the update request hook, if one is
    // set; the scan folder is counted and the result shown in the information window that all
    // pages of this window share.
    if (row == static_cast<int>(cSRCROW::EscFile)) {
        if (const cUPDATEREQUEST& request = UpdateRequestEditor())
            request(model_.Source[cSRCROW::EscFile].Value);
        return;
    }
    if (row != static_cast<int>(cSRCROW::ScanFolder))
        return;
    std::string text;
    CountFolder(model_.Source[cSRCROW::ScanFolder].Value, text);
    TFInfoText& info = tabs_.InfoText();
    info.Memo1->setPlainText(QFrom1253(text));
    info.ShowFor(&tabs_.Form());
}

// Each dialog starts from the present value, and a cancelled one returns before the model is
// touched. An accepted value goes to the model, and the Refresh at the end brings it into the
// cell. Rows with other editors do nothing here.
void TFormMaTab::SourceEditButton(int row)
{
    if (row < 0 || row >= static_cast<int>(kSourceRows))
        return;
    const auto source_row = static_cast<cSRCROW>(row);
    const std::string value = model_.Source[source_row].Value;
    switch (model_.Source[source_row].Editor) {
    case cSRCEDITOR::EscFile: {
        QFileDialog dialog(this, QStringLiteral("Locate escape sequence file"));
        dialog.setNameFilters({QStringLiteral("Escape sequence files (*.esc)"),
                               QStringLiteral("Escape sequence files (*.txt)")});
        dialog.setDefaultSuffix(QStringLiteral("esc"));
        dialog.selectFile(QFrom1253(value));
        if (dialog.exec() != QDialog::Accepted || dialog.selectedFiles().isEmpty())
            return;
        model_.SetSourceText(source_row, QTo1253(dialog.selectedFiles().front()));
        break;
    }
    case cSRCEDITOR::Folder: {
        std::u16string folder = platform::WideFrom1253(value);
        if (!desktop::BrowseForFolder(this, platform::WideFrom1253(model_.Source[source_row].Caption), folder))
            return;
        model_.SetSourceText(source_row, platform::WideTo1253(folder));
        break;
    }
    case cSRCEDITOR::ScanModel: {
        TScanModelForm editor(this, tabs_.Form().Environ().Settings()->ScanMetaDir,
                              std::string(settingstree::BaseKey));
        editor.SetFileName(value);
        // Accepting with the same file name is no change to the definition, so Save is not enabled
        // for it.
        if (editor.exec() != QDialog::Accepted || editor.FileName() == value)
            return;
        model_.SetSourceText(source_row, editor.FileName());
        break;
    }
    default:
        return;
    }
    Refresh();
}
