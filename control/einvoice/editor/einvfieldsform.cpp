/*
 * Lays out the three pages in code and moves data between the widgets and Model, which holds the
 * real state. Button handlers hand over what the widgets contain, call one Model method, then
 * usually redraw everything with FillGrid. Cell edits go the other way at once: the delegate or
 * plain editor changes an item, itemChanged fires, and the text is stored in Model.Grid. Since
 * Model.Grid has a title row and a number column that the table shows as headers, its indexes are
 * one higher than the widget's. Texts cross between QString and the model's strings through
 * QFrom1253 and QTo1253.
 */
#include "control/einvoice/editor/einvfieldsform.h"

#include "control/einvoice/editor/elabelform.h"
#include "desktop/colwidths.h"
#include "desktop/qtext.h"
#include "platform/proc/application.h"
#include "support/environ/msgbox.h"
#include "support/settings/settingstree.h"

#include <QCloseEvent>
#include <QComboBox>
#include <QFileDialog>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QInputDialog>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QRadioButton>
#include <QShowEvent>
#include <QStyle>
#include <QStyledItemDelegate>
#include <QTabWidget>
#include <QTableWidget>
#include <QToolButton>
#include <QTreeWidget>
#include <QVBoxLayout>

using desktop::QFrom1253;
using desktop::QTo1253;

namespace {

// Widths are stored at close and read at each fill under this one name, so both calls must use the
// same constant.
const char* const kWidthsValue = "SG_EinvFields";

// The method chooser: a drop-down list over the group cell being edited,
// the empty text, then every method name; a choice goes into the cell at
// once.
class cMETHODDELEGATE : public QStyledItemDelegate {
public:
    using QStyledItemDelegate::QStyledItemDelegate;

    QWidget* createEditor(QWidget* parent, const QStyleOptionViewItem&, const QModelIndex&) const override
    {
        auto* combo = new QComboBox(parent);
        combo->addItem(QString());
        // The range includes both ends and needs consecutive method codes; each one becomes an
        // entry after the empty text at index 0.
        for (std::int32_t m = EINV_LEVYSPOOLER; m <= EINV_WEB_HIGH; ++m)
            combo->addItem(QString::fromLatin1(EinvMethodName(m)));
        // Without this the choice would reach the cell only when the editor closes. The signal
        // makes the view call setModelData, which ends in itemChanged and so in Model.Grid. The
        // const_cast is needed because createEditor is const while emitting commitData is not.
        connect(combo, &QComboBox::activated, this, [this, combo] {
            auto* self = const_cast<cMETHODDELEGATE*>(this);
            emit self->commitData(combo);
        });
        return combo;
    }
    void setEditorData(QWidget* editor, const QModelIndex& index) const override
    {
        auto* combo = static_cast<QComboBox*>(editor);
        // The match is exact and case-sensitive. Text that is not in the list gives -1 and is
        // shown as the empty entry 0.
        const int at = combo->findText(index.data().toString());
        combo->setCurrentIndex(at < 0 ? 0 : at);
    }
    void setModelData(QWidget* editor, QAbstractItemModel* model, const QModelIndex& index) const override
    {
        model->setData(index, static_cast<QComboBox*>(editor)->currentText());
    }
    void updateEditorGeometry(QWidget* editor, const QStyleOptionViewItem& option, const QModelIndex&) const override
    {
        // One extra pixel on the right lets the drop-down cover the grid line beside the cell.
        editor->setGeometry(option.rect.adjusted(0, 0, 1, 0));
    }
};

// The hint is read as Latin-1, so it must not hold Greek text. The parent owns the button.
QToolButton* MakeTool(QWidget* parent, QStyle::StandardPixmap icon, const char* hint)
{
    auto* button = new QToolButton(parent);
    button->setIcon(parent->style()->standardIcon(icon));
    button->setToolTip(QString::fromLatin1(hint));
    return button;
}

std::string BaseKey()
{
    return std::string(settingstree::BaseKey);
}

} // namespace

// Creates widgets first, then the dialog hooks, then the connections, because the lambdas and
// connects use pointers set earlier. No data is loaded here; that waits for the first show.
TEInvFieldsForm::TEInvFieldsForm(cENVIRON& env, cEINVHOST host, QWidget* parent)
    : QWidget(parent, Qt::Window), Model(env, std::move(host))
{
    setWindowTitle(QStringLiteral("E-Invoice Fields"));
    // This call replaces the whole flag set, so Qt::Window has to be repeated for the form to stay
    // a separate window when it has a parent. No minimize button is asked for.
    setWindowFlags(Qt::Window | Qt::WindowSystemMenuHint | Qt::WindowMaximizeButtonHint |
                   Qt::WindowCloseButtonHint | Qt::WindowTitleHint);
    setMinimumSize(700, 420);
    resize(700, 420);
    PageControl1 = new QTabWidget(this);

    // Setup
    auto* setup = new QWidget(this);
    ComboBoxDb = new QComboBox(setup);
    ComboBoxDb->setMinimumWidth(220);
    BitBtnDbOk = new QPushButton(QStringLiteral("OK"), setup);
    BitBtnDbOk->setDefault(true);
    BitBtnDbCan = new QPushButton(QStringLiteral("Cancel"), setup);
    BitBtnDbLoad = new QPushButton(QStringLiteral("Load"), setup);
    BitBtnDbLoad->setToolTip(QStringLiteral("Load old database fom registry"));
    BitBtnConv = new QPushButton(QStringLiteral("Convert"), setup);
    BitBtnConv->setToolTip(QStringLiteral("Load old database fom registry"));
    auto* dbRow = new QHBoxLayout;
    dbRow->addWidget(new QLabel(QStringLiteral("Database selection"), setup));
    dbRow->addWidget(ComboBoxDb, 1);
    auto* setupButtons = new QHBoxLayout;
    setupButtons->addWidget(BitBtnDbLoad);
    setupButtons->addWidget(BitBtnConv);
    setupButtons->addStretch();
    setupButtons->addWidget(BitBtnDbOk);
    setupButtons->addWidget(BitBtnDbCan);
    auto* setupLayout = new QVBoxLayout(setup);
    setupLayout->addLayout(dbRow);
    setupLayout->addStretch();
    setupLayout->addLayout(setupButtons);
    PageControl1->addTab(setup, QStringLiteral("Setup"));

    // Data
    auto* data = new QWidget(this);
    StringGrid1 = new QTableWidget(data);
    StringGrid1->verticalHeader()->setDefaultSectionSize(18);
    StringGrid1->horizontalHeader()->setSectionResizeMode(QHeaderView::Interactive);
    // The view does not take ownership of a delegate, so the table is also passed as parent to
    // have it deleted. The two column delegates set below take precedence over this one, leaving
    // field value and email as plain text while group columns get the method list.
    StringGrid1->setItemDelegate(new cMETHODDELEGATE(StringGrid1));
    StringGrid1->setItemDelegateForColumn(0, new QStyledItemDelegate(StringGrid1));
    StringGrid1->setItemDelegateForColumn(1, new QStyledItemDelegate(StringGrid1));
    // With all triggers on, a cell opens for editing as soon as it becomes current, without a
    // double click.
    StringGrid1->setEditTriggers(QAbstractItemView::AllEditTriggers);
    BitBtnAdd = MakeTool(data, QStyle::SP_FileDialogNewFolder, "Add column");
    BitBtnDel = MakeTool(data, QStyle::SP_TrashIcon, "Delete column");
    BitBtnEdit = MakeTool(data, QStyle::SP_FileDialogDetailedView, "Edit labels");
    BitBtnFld = MakeTool(data, QStyle::SP_FileDialogListView, "Add field");
    BitBtnCsv = MakeTool(data, QStyle::SP_ArrowDown, "Export CSV");
    BitBtnOk = MakeTool(data, QStyle::SP_DialogSaveButton, "Save");
    BitBtnCan = MakeTool(data, QStyle::SP_DialogCancelButton, "Cancel");
    BitBtnRefr = MakeTool(data, QStyle::SP_BrowserReload, "Refresh");
    auto* dataButtons = new QHBoxLayout;
    for (QToolButton* b : {BitBtnAdd, BitBtnDel, BitBtnEdit, BitBtnFld, BitBtnCsv, BitBtnOk, BitBtnCan, BitBtnRefr})
        dataButtons->addWidget(b);
    dataButtons->addStretch();
    auto* dataLayout = new QVBoxLayout(data);
    dataLayout->addWidget(StringGrid1, 1);
    dataLayout->addLayout(dataButtons);
    PageControl1->addTab(data, QStringLiteral("Data"));

    // Import/Export
    auto* files = new QWidget(this);
    EditFile = new QLineEdit(files);
    ButtonFi = new QToolButton(files);
    ButtonFi->setText(QStringLiteral("..."));
    RadioElot = new QRadioButton(QStringLiteral("ELOT928"), files);
    // Matches the initial Encoding of the model; TakeFileOptions treats anything but a checked
    // RadioUtf8 as Elot928.
    RadioElot->setChecked(true);
    RadioUtf8 = new QRadioButton(QStringLiteral("UTF-8"), files);
    EditSep = new QLineEdit(QStringLiteral(";"), files);
    // One character is enough, because the group export uses only the first character of the
    // separator.
    EditSep->setMaxLength(1);
    EditSep->setFixedWidth(30);
    ListViewPrv = new QTreeWidget(files);
    ListViewPrv->setHeaderLabels({QStringLiteral("Field value"), QStringLiteral("Column")});
    ListViewPrv->setRootIsDecorated(false);
    ListViewPrv->header()->resizeSection(0, 200);
    BitBtnPrv = new QPushButton(QStringLiteral("Preview"), files);
    ComboBoxPurpose = new QComboBox(files);
    ComboBoxPurpose->setMinimumWidth(180);
    BitBtnImp = new QPushButton(QStringLiteral("Import"), files);
    BitBtnExp = new QPushButton(QStringLiteral("Export"), files);
    auto* fileRow = new QHBoxLayout;
    fileRow->addWidget(new QLabel(QStringLiteral("Filename"), files));
    fileRow->addWidget(EditFile, 1);
    fileRow->addWidget(ButtonFi);
    fileRow->addWidget(new QLabel(QStringLiteral("Encoding"), files));
    fileRow->addWidget(RadioElot);
    fileRow->addWidget(RadioUtf8);
    fileRow->addWidget(new QLabel(QStringLiteral("Separator"), files));
    fileRow->addWidget(EditSep);
    auto* preview = new QGroupBox(QStringLiteral("Preview"), files);
    auto* previewLayout = new QVBoxLayout(preview);
    previewLayout->addWidget(ListViewPrv);
    auto* fileButtons = new QHBoxLayout;
    fileButtons->addWidget(BitBtnPrv);
    fileButtons->addStretch();
    fileButtons->addWidget(new QLabel(QStringLiteral("Purpose"), files));
    fileButtons->addWidget(ComboBoxPurpose);
    fileButtons->addWidget(BitBtnImp);
    fileButtons->addWidget(BitBtnExp);
    auto* filesLayout = new QVBoxLayout(files);
    filesLayout->addLayout(fileRow);
    filesLayout->addWidget(preview, 1);
    filesLayout->addLayout(fileButtons);
    PageControl1->addTab(files, QStringLiteral("Import/Export"));

    auto* layout = new QVBoxLayout(this);
    layout->addWidget(PageControl1);

    FormElabel = new TFormElabel(this);

    // A public hook, so the question can be replaced by another function. The title is overwritten
    // only on OK, and an empty answer confirmed with OK still counts as an answer.
    AskColumnTitle = [this](std::string& title) {
        bool ok = false;
        const QString text =
            QInputDialog::getText(this, QFrom1253(platform::App().Title), QStringLiteral("Please insert new column title"),
                                  QLineEdit::Normal, QFrom1253(title), &ok);
        if (ok)
            title = QTo1253(text);
        return ok;
    };
    // One picker serves the import/export file name and the grid export. A save dialog is used, so
    // a file that does not exist yet can be named. An empty result means Cancel and leaves name as
    // it was.
    PickFile = [this](const std::string& title, std::string& name) {
        const QString chosen = QFileDialog::getSaveFileName(this, QFrom1253(title), QFrom1253(name),
                                                            QStringLiteral("CSV files (*.csv);;Any file (*)"));
        if (chosen.isEmpty())
            return false;
        name = QTo1253(chosen);
        return true;
    };

    connect(BitBtnDbOk, &QPushButton::clicked, this, [this] { BitBtnDbOkClick(); });
    connect(BitBtnDbCan, &QPushButton::clicked, this, &QWidget::close);
    connect(BitBtnDbLoad, &QPushButton::clicked, this, [this] { BitBtnDbLoadClick(); });
    connect(BitBtnConv, &QPushButton::clicked, this, [this] { BitBtnConvClick(); });
    connect(BitBtnAdd, &QToolButton::clicked, this, [this] { BitBtnAddClick(); });
    connect(BitBtnDel, &QToolButton::clicked, this, [this] { BitBtnDelClick(); });
    connect(BitBtnEdit, &QToolButton::clicked, this, [this] { BitBtnEditClick(); });
    connect(BitBtnFld, &QToolButton::clicked, this, [this] { BitBtnFldClick(); });
    connect(BitBtnCsv, &QToolButton::clicked, this, [this] { BitBtnCsvClick(); });
    connect(BitBtnOk, &QToolButton::clicked, this, [this] { BitBtnOkClick(); });
    connect(BitBtnCan, &QToolButton::clicked, this, &QWidget::close);
    connect(BitBtnRefr, &QToolButton::clicked, this, [this] { BitBtnRefrClick(); });
    connect(BitBtnPrv, &QPushButton::clicked, this, [this] { BitBtnPrvClick(); });
    connect(BitBtnImp, &QPushButton::clicked, this, [this] { BitBtnImpClick(); });
    connect(BitBtnExp, &QPushButton::clicked, this, [this] { BitBtnExpClick(); });
    connect(ButtonFi, &QToolButton::clicked, this, [this] {
        std::string name = QTo1253(EditFile->text());
        if (PickFile("File to load or save", name))
            EditFile->setText(QFrom1253(name));
    });
    // The preview was read with the old file name, separator or encoding, so a change to one of
    // them empties the list. Only the widget is cleared; Model.Preview stays until the next load.
    for (QLineEdit* edit : {EditFile, EditSep})
        connect(edit, &QLineEdit::textChanged, ListViewPrv, &QTreeWidget::clear);
    for (QRadioButton* radio : {RadioElot, RadioUtf8})
        connect(radio, &QRadioButton::toggled, ListViewPrv, &QTreeWidget::clear);
    // Stores one edited cell, for example widget row 0, column 2 as grid row 1, column 3. The
    // filling_ test is needed because setItem in FillGrid also raises itemChanged, and those calls
    // are not edits by the operator. Save follows SaveEnabled, which SetCell sets only when the
    // text differs.
    connect(StringGrid1, &QTableWidget::itemChanged, this, [this](QTableWidgetItem* item) {
        if (filling_)
            return;
        Model.Grid.SetCell(item->column() + 1, item->row() + 1, QTo1253(item->text()));
        BitBtnOk->setEnabled(Model.Grid.SaveEnabled);
    });
}

// A spontaneous show comes from the window system, for example when a minimized window is
// restored. Running FormShow then would reload the data and lose unsaved edits, so only shows made
// by the program reach it.
void TEInvFieldsForm::showEvent(QShowEvent* event)
{
    QWidget::showEvent(event);
    if (!event->spontaneous())
        FormShow();
}

// Both Cancel buttons end here too. Nothing is saved but the column widths; unsaved edits
// disappear at the next show, when FormShow loads the maps again.
void TEInvFieldsForm::closeEvent(QCloseEvent* event)
{
    desktop::SaveColWidths(StringGrid1, BaseKey(), kWidthsValue);
    QWidget::closeEvent(event);
}

// Model.Open has to come first, since it builds DatabaseList and DatabaseIndex and fills the grid
// read below. The combo box keeps the order of DatabaseList, so a position in one is valid in the
// other.
void TEInvFieldsForm::FormShow()
{
    Model.Open();
    filling_ = true;
    ComboBoxDb->clear();
    for (const std::string& alias : Model.DatabaseList)
        ComboBoxDb->addItem(QFrom1253(alias));
    ComboBoxDb->setCurrentIndex(Model.DatabaseIndex);
    filling_ = false;
    FillGrid();
    PageControl1->setCurrentIndex(1);
}

// Rebuilds the table from Model.Grid after each change of its shape or content. It reads the model
// only, so an edit must already be in Model.Grid to survive the call.
void TEInvFieldsForm::FillGrid()
{
    filling_ = true;
    const cEINVGRID& grid = Model.Grid;
    // clear also removes the header items, which is why both header lists are set again after the
    // new size is known.
    StringGrid1->clear();
    // Row 0 and column 0 of the grid become headers. Three stored fields make five grid rows
    // (titles, three fields, one blank) and so four table rows.
    StringGrid1->setColumnCount(grid.ColCount() - 1);
    StringGrid1->setRowCount(grid.RowCount() - 1);
    QStringList headers, numbers;
    for (int c = 1; c < grid.ColCount(); ++c)
        headers << QFrom1253(grid.Cell(c, 0));
    for (int r = 1; r < grid.RowCount(); ++r)
        numbers << QFrom1253(grid.Cell(0, r));
    StringGrid1->setHorizontalHeaderLabels(headers);
    StringGrid1->setVerticalHeaderLabels(numbers);
    for (int r = 1; r < grid.RowCount(); ++r)
        for (int c = 1; c < grid.ColCount(); ++c)
            StringGrid1->setItem(r - 1, c - 1, new QTableWidgetItem(QFrom1253(grid.Cell(c, r))));
    // Default widths go in first so that the stored ones, loaded next, can replace them.
    StringGrid1->setColumnWidth(0, 120);
    StringGrid1->setColumnWidth(1, 200);
    desktop::LoadColWidths(StringGrid1, BaseKey(), kWidthsValue);

    ComboBoxPurpose->clear();
    for (const std::string& name : grid.PurposeList)
        ComboBoxPurpose->addItem(QFrom1253(name));
    // Every fill returns the purpose to group 0, also the one after an import, so the operator has
    // to choose it again for the next file.
    ComboBoxPurpose->setCurrentIndex(0);
    BitBtnOk->setEnabled(grid.SaveEnabled);
    filling_ = false;
}

void TEInvFieldsForm::BitBtnDbOkClick()
{
    // An empty selection gives -1; raising it to 0 keeps the index valid for DatabaseList.at, as
    // entry 0 exists after Open.
    Model.DatabaseIndex = std::max(0, ComboBoxDb->currentIndex());
    Model.ChooseDatabase();
    FillGrid();
    PageControl1->setCurrentIndex(1);
}

// Takes the same selected entry as BitBtnDbOkClick, but the grid then shows fields merged in
// memory instead of a fresh read.
void TEInvFieldsForm::BitBtnDbLoadClick()
{
    Model.DatabaseIndex = std::max(0, ComboBoxDb->currentIndex());
    Model.LoadFromRegistry();
    FillGrid();
    PageControl1->setCurrentIndex(1);
}

void TEInvFieldsForm::BitBtnConvClick()
{
    // Connecting comes before the question, so the operator is not asked to confirm something that
    // cannot start. A null pointer ends the action with nothing changed.
    auto connection = Model.ConnectForConvert();
    if (!connection)
        return;
    // MB_DEFBUTTON2 makes No the default, so a quick Enter does not start the conversion.
    if (ShowMsgBox("All changes done in the new system will be lost!\r\nAre you sure?",
                   platform::MB_YESNO | platform::MB_ICONQUESTION | platform::MB_DEFBUTTON2) != platform::IDYES)
        return;
    Model.Convert(*connection);
    FillGrid();
}

void TEInvFieldsForm::BitBtnAddClick()
{
    // Checked before asking, so no title is typed in vain. The new column exists only in
    // Model.Grid until Save.
    if (!Model.Grid.CanAddColumn()) {
        ShowMsgBox("End of columns availability.\r\nCan not add more columns!",
                   platform::MB_TOPMOST | platform::MB_ICONWARNING);
        return;
    }
    std::string title = Model.Grid.ProposedTitle(Model.Labels());
    if (!AskColumnTitle(title))
        return;
    Model.Grid.AddColumn(title);
    FillGrid();
}

void TEInvFieldsForm::BitBtnDelClick()
{
    // Removes the last group column, whichever cell is selected. False means one group column is
    // left and nothing changed, so no redraw is needed.
    if (Model.Grid.DeleteColumn())
        FillGrid();
}

void TEInvFieldsForm::BitBtnEditClick()
{
    FormElabel->SetLabels(Model.Grid.GroupTitles());
    if (FormElabel->exec() != QDialog::Accepted)
        return;
    // Titles go back by position in the same order GroupTitles gave them, so the first one belongs
    // to group 0.
    Model.Grid.SetGroupTitles(FormElabel->Labels());
    FillGrid();
}

void TEInvFieldsForm::BitBtnFldClick()
{
    const int row = Model.Grid.AddRow();
    FillGrid();
    // AddRow returns a grid row, one higher than the table's. If it returns 5, the new line is
    // table row 4. FillGrid must run first, or that row would not exist yet in the table.
    StringGrid1->setCurrentCell(row - 1, 0);
    StringGrid1->setFocus();
}

void TEInvFieldsForm::BitBtnCsvClick()
{
    std::string name;
    // Writes the grid as it stands, unsaved edits included, while Export on the other page writes
    // the stored fields.
    if (PickFile("File where to save", name))
        Model.ExportGrid(name);
}

void TEInvFieldsForm::BitBtnOkClick()
{
    Model.Save();
    // Redrawn whatever Save returns: after success the grid holds reloaded data, after failure it
    // still holds the edits and SaveEnabled keeps the button active.
    FillGrid();
}

void TEInvFieldsForm::BitBtnRefrClick()
{
    // Unsaved edits are dropped without a question.
    Model.Refresh();
    FillGrid();
}

// Must run before Preview, Import or Export, because the model works from these members and never
// looks at the widgets. The purpose index is the group number, with no selection taken as group 0.
void TEInvFieldsForm::TakeFileOptions()
{
    Model.FileName = QTo1253(EditFile->text());
    Model.Encoding = RadioUtf8->isChecked() ? cCSVENCODING::Utf8 : cCSVENCODING::Elot928;
    Model.Separator = QTo1253(EditSep->text());
    Model.Purpose = std::max(0, ComboBoxPurpose->currentIndex());
}

void TEInvFieldsForm::FillPreview()
{
    ListViewPrv->clear();
    // The constructor adds each item to the tree, which then owns it. After a failed load Preview
    // is empty, and so is the list.
    for (const cCSVRECORD& record : Model.Preview)
        new QTreeWidgetItem(ListViewPrv, {QFrom1253(record.Field), QFrom1253(record.Addresses)});
}

void TEInvFieldsForm::BitBtnPrvClick()
{
    TakeFileOptions();
    Model.LoadCsvFile(false);
    FillPreview();
}

// Imported records land in the grid only and still need Save. When the file cannot be read the
// page stays open, so the operator can correct the options and try again.
void TEInvFieldsForm::BitBtnImpClick()
{
    TakeFileOptions();
    const bool read = Model.LoadCsvFile(true);
    FillPreview();
    if (read) {
        FillGrid();
        PageControl1->setCurrentIndex(1);
    }
}

void TEInvFieldsForm::BitBtnExpClick()
{
    TakeFileOptions();
    // The model decides whether the question is needed; this callback only shows it. A refusal or
    // a failed check returns false and keeps the operator on this page.
    if (Model.Export([](const std::string& question) {
            return ShowMsgBox(question, platform::MB_YESNO | platform::MB_ICONQUESTION) == platform::IDYES;
        }))
        PageControl1->setCurrentIndex(1);
}
