/*
 * Shows the model's pages as tabs and carries the operator's edits back into it. The frame at
 * index i belongs to Model.Pages[i], and hidden pages keep their tab so that the indexes stay
 * equal. Adding or deleting a tab first stores the frames into the model, then changes the model,
 * then loads the frames again; skipping the first step would lose what was typed. Each frame keeps
 * its connection strings whole in held_ and shows them masked, so any code that needs the real
 * string goes through Connection. Save is enabled by the operator's changes and disabled again
 * once the settings have been loaded afresh.
 */
#include "control/sources/ado/adospecform.h"

#include "control/sources/ado/connectiondialog.h"
#include "control/sources/shared/editbar.h"
#include "control/dbtools/shared/toolview.h"
#include "desktop/qtext.h"
#include "platform/base/text.h"
#include "support/environ/msgbox.h"

#include <QCheckBox>
#include <QComboBox>
#include <QDateEdit>
#include <QFormLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QShowEvent>
#include <QTabWidget>
#include <QToolButton>
#include <QVBoxLayout>


using desktop::QFrom1253;
using desktop::QTo1253;

namespace {

QToolButton* SmallButton(const QString& text, const QString& hint)
{
    // Made without a parent; the widget whose layout it joins becomes its parent and deletes it.
    auto* button = new QToolButton;
    button->setText(text);
    button->setToolTip(hint);
    return button;
}

} // namespace

// --- The page ---------------------------------------------------------------

TFrameEx1::TFrameEx1(QPushButton* save_button, QWidget* parent) : QWidget(parent), SaveButton(save_button)
{
    auto* box = new QVBoxLayout(this);
    auto* top = new QFormLayout;
    EditAlias = new QLineEdit;
    ComboBoxDbTy = new QComboBox;
    // Load looks up the stored type in this list, and Store gives back the spelling used here.
    ComboBoxDbTy->addItems({QStringLiteral("adomssql"), QStringLiteral("mysql")});
    ComboBoxEnc = new QComboBox;
    ComboBoxEnc->addItems({QStringLiteral("ANSI"), QStringLiteral("UTF-8")});
    CheckBoxFTS = new QCheckBox(QStringLiteral("Full text search"));
    ComboBoxZip = new QComboBox;
    ComboBoxZip->setEditable(true);
    ComboBoxZip->addItems({QStringLiteral("Yes"), QStringLiteral("No")});
    // Adding items makes the first one current, so "No" has to be chosen explicitly to match the
    // default of cADOPAGE.
    ComboBoxZip->setCurrentIndex(1);
    top->addRow(QStringLiteral("Alias"), EditAlias);
    auto* kinds = new QHBoxLayout;
    kinds->addWidget(new QLabel(QStringLiteral("Database type")));
    kinds->addWidget(ComboBoxDbTy);
    kinds->addWidget(new QLabel(QStringLiteral("Encoding")));
    kinds->addWidget(ComboBoxEnc);
    kinds->addWidget(CheckBoxFTS);
    kinds->addWidget(new QLabel(QStringLiteral("Enable compression")));
    kinds->addWidget(ComboBoxZip);
    kinds->addStretch();
    box->addLayout(top);
    box->addLayout(kinds);

    PageControlIn = new QTabWidget;
    box->addWidget(PageControlIn);

    // A line of a field with its "..." and test or open button.
    auto field_line = [this](QFormLayout* form, const QString& caption, QLineEdit*& edit, bool connection) {
        // The parameter refers to the frame's own member pointer, so this assignment sets
        // EditCostr, EditDbCat and the others.
        edit = new QLineEdit;
        auto* line = new QHBoxLayout;
        line->addWidget(edit);
        auto* dots = SmallButton(QStringLiteral("..."), QStringLiteral("Edit"));
        line->addWidget(dots);
        // The click handlers run long after this call, so they capture a copy of the pointer and
        // not the reference parameter.
        QLineEdit* target = edit;
        if (connection) {
            auto* test = SmallButton(QStringLiteral("\u2713"), QStringLiteral("Test connection"));
            line->addWidget(test);
            connect(dots, &QToolButton::clicked, this, [this, target] { EditConnectionString(target); });
            connect(test, &QToolButton::clicked, this, [this, target] { TestConnection(target); });
        } else {
            auto* open = SmallButton(QStringLiteral("\u2197"), QStringLiteral("Open"));
            line->addWidget(open);
            connect(dots, &QToolButton::clicked, this, [this, target] { ChooseFolder(target); });
            connect(open, &QToolButton::clicked, this, [target] { OpenFolder(QTo1253(target->text())); });
        }
        form->addRow(caption, line);
    };

    auto* global = new QWidget;
    auto* gform = new QFormLayout(global);
    field_line(gform, QStringLiteral("ADO connection string (Current db)"), EditCostr, true);
    field_line(gform, QStringLiteral("PDF/XPS Current db SAVE catalog"), EditDbCat, false);
    field_line(gform, QStringLiteral("Export directory (for signature)"), EditDexExportDir, false);
    field_line(gform, QStringLiteral("Image reload directory"), EditDexImgReloadDir, false);
    EditDexSrcFilter = new QLineEdit;
    EditFnXfields = new QLineEdit;
    gform->addRow(QStringLiteral("File copy SRC filter (delimited list)"), EditDexSrcFilter);
    gform->addRow(QStringLiteral("File copy extra fields (delimited list)"), EditFnXfields);
    auto* signature = new QGroupBox(QStringLiteral("Signature"));
    auto* sline = new QHBoxLayout(signature);
    EditDexImgPosX = new QLineEdit;
    EditDexImgPosY = new QLineEdit;
    EditDexImgHeight = new QLineEdit;
    CheckBoxDexTrans = new QCheckBox(QStringLiteral("Transparent"));
    for (auto [caption, edit] : {std::pair{"Position X (mm)", EditDexImgPosX}, std::pair{"Position Y(mm)", EditDexImgPosY},
                                 std::pair{"Height", EditDexImgHeight}}) {
        sline->addWidget(new QLabel(QString::fromLatin1(caption)));
        edit->setMaximumWidth(70);
        sline->addWidget(edit);
    }
    sline->addWidget(CheckBoxDexTrans);
    sline->addStretch();
    gform->addRow(signature);
    PageControlIn->addTab(global, QStringLiteral("Global catalogs"));

    auto* old = new QWidget;
    auto* oform = new QFormLayout(old);
    field_line(oform, QStringLiteral("ADO connection string (Old db)"), EditCostrOld, true);
    // Pointers to the members let one loop create all three pairs. The order runs from the most
    // recent period to the oldest, the same order in which Check expects the dates to fall.
    QDateEdit** pickers[] = {&DateTimePicker1, &DateTimePicker2, &DateTimePicker3};
    QLineEdit** folders[] = {&EditDbCat1, &EditDbCat2, &EditDbCat3};
    const char* captions[] = {"PDF/XPS Old db SAVE catalog till", "Older db SAVE catalog till",
                              "Oldest db SAVE catalog till"};
    for (int i = 0; i < 3; ++i) {
        *pickers[i] = new QDateEdit;
        (*pickers[i])->setCalendarPopup(true);
        (*pickers[i])->setDisplayFormat(QStringLiteral("dd/MM/yyyy"));
        (*pickers[i])->setMinimumDate(DateOfDay(0));
        (*pickers[i])->setMaximumWidth(140);
        oform->addRow(QString::fromLatin1(captions[i]), *pickers[i]);
        field_line(oform, QStringLiteral("    folder"), *folders[i], false);
    }
    auto* temp = new QHBoxLayout;
    StaticText1 = new QLabel;
    StaticText1->setTextInteractionFlags(Qt::TextSelectableByMouse);
    BitBtn1 = SmallButton(QStringLiteral("\u2197"), QString());
    temp->addWidget(StaticText1, 1);
    temp->addWidget(BitBtn1);
    oform->addRow(QStringLiteral("PDF/XPS temp. catalog"), temp);
    // Reads TempCatalog at the click, so it opens the folder of the page loaded last, not the
    // value at construction.
    connect(BitBtn1, &QToolButton::clicked, this, [this] { OpenFolder(TempCatalog); });
    PageControlIn->addTab(old, QStringLiteral("Old save catalogs/ Temp."));

    auto* cache = new QWidget;
    auto* cform = new QFormLayout(cache);
    field_line(cform, QStringLiteral("ADO connection string (cache db)"), EditCostrCache, true);
    auto* days = new QHBoxLayout;
    EditCacheDays = new QLineEdit(QStringLiteral("0"));
    EditCacheDays->setMaximumWidth(60);
    auto* up = SmallButton(QStringLiteral("\u25B2"), QString());
    auto* down = SmallButton(QStringLiteral("\u25BC"), QString());
    days->addWidget(EditCacheDays);
    days->addWidget(up);
    days->addWidget(down);
    days->addStretch();
    // Steps from the leading number of whatever is typed and stops at 0: "12 days" stepped up
    // gives 13, and "0" stepped down stays 0.
    auto step = [this](int by) {
        const int now = SettingLeadingNumber(QTo1253(EditCacheDays->text()));
        EditCacheDays->setText(QString::number(std::max(0, now + by)));
    };
    connect(up, &QToolButton::clicked, this, [step] { step(1); });
    connect(down, &QToolButton::clicked, this, [step] { step(-1); });
    cform->addRow(QStringLiteral("Keep cache for (days)"), days);
    BitBtnUpdCache = new QPushButton(QStringLiteral("Update"));
    auto* update = new QHBoxLayout;
    update->addWidget(BitBtnUpdCache);
    update->addStretch();
    cform->addRow(QString(), update);
    connect(BitBtnUpdCache, &QPushButton::clicked, this, [this] { BitBtnUpdCacheClick(); });
    PageControlIn->addTab(cache, QStringLiteral("Cache"));

    // Every change enables Save.
    auto dirty = [this] {
        // A frame may be built without a Save button; the same test guards the tools further down.
        if (SaveButton)
            SaveButton->setEnabled(true);
    };
    // Must run after all the fields are made and placed, because it finds them as children of this
    // frame. textEdited is raised by typing and not by setText, so Load does not enable Save
    // through it.
    for (QLineEdit* edit : findChildren<QLineEdit*>())
        connect(edit, &QLineEdit::textEdited, this, dirty);
    // activated is raised by the operator's choice only, so setting the index in Load does not
    // count as a change.
    for (QComboBox* combo : {ComboBoxDbTy, ComboBoxEnc, ComboBoxZip}) {
        connect(combo, QOverload<int>::of(&QComboBox::activated), this, dirty);
    }
    // This signal also comes when Load sets the text, so the focus test lets through only changes
    // made while the operator is in the combo.
    connect(ComboBoxZip, &QComboBox::editTextChanged, this, [this, dirty](const QString&) {
        if (ComboBoxZip->hasFocus())
            dirty();
    });
    for (QCheckBox* check : {CheckBoxFTS, CheckBoxDexTrans})
        connect(check, &QCheckBox::clicked, this, dirty);
    // Unlike the signals above, this one is also raised when Load sets a date.
    // TAdoSpecForm::ShowSources therefore disables Save after loading.
    for (QDateEdit* picker : {DateTimePicker1, DateTimePicker2, DateTimePicker3})
        connect(picker, &QDateEdit::userDateChanged, this, dirty);
    // The arrows change the days through setText, which raises no textEdited, so they need
    // connections of their own.
    connect(up, &QToolButton::clicked, this, dirty);
    connect(down, &QToolButton::clicked, this, dirty);
}

std::string& TFrameEx1::Held(QLineEdit* edit) const
{
    // Any edit other than the first two maps to slot 2, so call this only with the three
    // connection fields.
    return held_[edit == EditCostr ? 0 : edit == EditCostrOld ? 1 : 2];
}

// Gives the whole connection string behind a masked field: the text on screen with the held
// password put back where the mask still stands.
std::string TFrameEx1::Connection(QLineEdit* edit) const
{
    return TakeTypedConnection(QTo1253(edit->text()), Held(edit));
}

void TFrameEx1::Load(const cADOPAGE& page)
{
    const QSignalBlocker block(this);
    EditAlias->setText(QFrom1253(page.Alias));
    const int type = ComboBoxDbTy->findText(QFrom1253(page.DbType), Qt::MatchFixedString);
    // An unknown type gives -1 from the search and would leave the combo empty, so the first entry
    // is taken. The search ignores case.
    ComboBoxDbTy->setCurrentIndex(type < 0 ? 0 : type);
    ComboBoxEnc->setCurrentIndex(page.Utf8 ? 1 : 0);
    CheckBoxFTS->setChecked(page.FullText);
    // Sets the text alone, so a value outside the list can be shown; Store reads the text back and
    // not the index.
    ComboBoxZip->setEditText(QFrom1253(page.Zip));
    // The held strings must be set before the loop below, which masks them for display. Later
    // edits are also resolved against them, so a string left from another page would supply the
    // wrong password.
    held_[0] = page.CoStr;
    held_[1] = page.CoStrOld;
    held_[2] = page.CoStrCache;
    for (QLineEdit* edit : {EditCostr, EditCostrOld, EditCostrCache})
        edit->setText(QFrom1253(ShownConnection(Held(edit))));
    const std::pair<QLineEdit*, const std::string*> texts[] = {
        {EditDbCat, &page.DbCat},           {EditDbCat1, &page.DbCat1},         {EditDbCat2, &page.DbCat2},
        {EditDbCat3, &page.DbCat3},         {EditDexSrcFilter, &page.DexSrcFilter},
        {EditFnXfields, &page.FnExFields},  {EditDexExportDir, &page.DexExportDir},
        {EditDexImgReloadDir, &page.DexImgReloadDir}, {EditCacheDays, &page.CacheDays},
        {EditDexImgPosX, &page.PosX},       {EditDexImgPosY, &page.PosY},       {EditDexImgHeight, &page.Height}};
    for (const auto& [edit, text] : texts)
        edit->setText(QFrom1253(*text));
    DateTimePicker1->setDate(DateOfDay(page.Date1));
    DateTimePicker2->setDate(DateOfDay(page.Date2));
    DateTimePicker3->setDate(DateOfDay(page.Date3));
    CheckBoxDexTrans->setChecked(page.Transparent);
    TempCatalog = page.TempCatalog;
    ShowTempCatalog();
    // Each load returns to the first inner tab, and adding or deleting a source reloads every
    // visible page.
    PageControlIn->setCurrentIndex(0);
}

void TFrameEx1::Store(cADOPAGE& page) const
{
    page.Alias = QTo1253(EditAlias->text());
    page.DbType = QTo1253(ComboBoxDbTy->currentText());
    page.Utf8 = ComboBoxEnc->currentIndex() == 1;
    page.FullText = CheckBoxFTS->isChecked();
    page.Zip = QTo1253(ComboBoxZip->currentText());
    // held_ is not changed here, so after a refused Save the next Store resolves the same text
    // against the same stored string and gives the same result.
    page.CoStr = Connection(EditCostr);
    page.CoStrOld = Connection(EditCostrOld);
    page.CoStrCache = Connection(EditCostrCache);
    page.DbCat = QTo1253(EditDbCat->text());
    page.DbCat1 = QTo1253(EditDbCat1->text());
    page.DbCat2 = QTo1253(EditDbCat2->text());
    page.DbCat3 = QTo1253(EditDbCat3->text());
    page.Date1 = DayOfDate(DateTimePicker1->date());
    page.Date2 = DayOfDate(DateTimePicker2->date());
    page.Date3 = DayOfDate(DateTimePicker3->date());
    page.DexSrcFilter = QTo1253(EditDexSrcFilter->text());
    page.FnExFields = QTo1253(EditFnXfields->text());
    page.DexExportDir = QTo1253(EditDexExportDir->text());
    page.DexImgReloadDir = QTo1253(EditDexImgReloadDir->text());
    page.CacheDays = QTo1253(EditCacheDays->text());
    page.PosX = QTo1253(EditDexImgPosX->text());
    page.PosY = QTo1253(EditDexImgPosY->text());
    page.Height = QTo1253(EditDexImgHeight->text());
    page.Transparent = CheckBoxDexTrans->isChecked();
    // Nothing on the page edits this folder; it goes back as Load received it.
    page.TempCatalog = TempCatalog;
}

void TFrameEx1::ShowTempCatalog()
{
    StaticText1->setText(QFrom1253(TempCatalog));
    BitBtn1->setToolTip(QFrom1253("Open folder " + TempCatalog));
}

// Tries the string as it stands on screen, saved or not, with the real password in place. The
// leading :: is needed because this member hides the free function of the same name.
void TFrameEx1::TestConnection(QLineEdit* edit)
{
    // The test blocks the window until the server answers or the time
    // limit ends, as the operator expects of this button.
    ShowMessage(::TestConnection(Connection(edit), NewConnection));
}

void TFrameEx1::EditConnectionString(QLineEdit* edit)
{
    std::string text;
    // Cancelling the prompt, or leaving it with an empty string, changes nothing; to empty the
    // field the operator clears it directly.
    if (!PromptConnectionString(this, Connection(edit), text) || text.empty())
        return;
    // The held string is replaced together with the shown text. Otherwise Connection would combine
    // the new masked text with the old password. Save is enabled by hand below because setText
    // raises no textEdited.
    Held(edit) = text;
    edit->setText(QFrom1253(ShownConnection(text)));
    if (SaveButton)
        SaveButton->setEnabled(true);
}

void TFrameEx1::ChooseFolder(QLineEdit* edit)
{
    // Titled by the current catalog's caption whichever field it serves.
    const QString before = edit->text();
    // Save is enabled by comparing the text before and after, so a dialog that leaves the folder
    // as it was does not count as a change.
    BrowseCatalog(this, edit, u"PDF/XPS Current db SAVE catalog");
    if (edit->text() != before && SaveButton)
        SaveButton->setEnabled(true);
}

void TFrameEx1::BitBtnUpdCacheClick()
{
    // Works on the values on screen, saved or not. The days are passed as typed text, not as a
    // number.
    UpdateCache(QTo1253(EditCacheDays->text()), Connection(EditCostr), Connection(EditCostrCache));
}

// --- The window ---------------------------------------------------------------

TAdoSpecForm::TAdoSpecForm(cENVIRON& env, std::function<void()> notify, QWidget* parent)
    : QDialog(parent), env_(env), saver_(env, std::move(notify))
{
    setWindowTitle(QStringLiteral("ADO Specifications"));
    setWindowFlags(Qt::Dialog | Qt::MSWindowsFixedSizeDialogHint | Qt::WindowCloseButtonHint | Qt::WindowTitleHint);
    auto* box = new QVBoxLayout(this);
    PageControl1 = new QTabWidget;
    box->addWidget(PageControl1);
    const cEDITBAR bar = AddEditBar(box, QStringLiteral("Add tab"));
    BitBtnAdd = bar.Add;
    BitBtnDel = bar.Del;
    BitBtnSave = bar.Save;
    BitBtnCancel = bar.Cancel;
    BitBtnResetPref = bar.Reset;
    connect(BitBtnAdd, &QPushButton::clicked, this, [this] { BitBtnAddClick(); });
    connect(BitBtnDel, &QPushButton::clicked, this, [this] { BitBtnDelClick(); });
    connect(BitBtnSave, &QPushButton::clicked, this, [this] { BitBtnSaveClick(); });
    // Cancel does not restore the model or the frames; the next showing reloads both from the
    // settings.
    connect(BitBtnCancel, &QPushButton::clicked, this, [this] { reject(); });
    // Reset goes back to the settings in force, which drops unsaved edits and hides tabs that were
    // added but not saved.
    connect(BitBtnResetPref, &QPushButton::clicked, this, [this] { BitBtnResetPrefClick(); });
    resize(760, 470);
}

void TAdoSpecForm::showEvent(QShowEvent* event)
{
    QDialog::showEvent(event);
    // The window system sends show events of its own, for example when a minimized window is
    // restored. Reloading on those would throw away what the operator has typed.
    if (!event->spontaneous())
        ShowSources();
}

void TAdoSpecForm::StorePages()
{
    // Both lengths are tested because the model can hold pages that have no frame until LoadPages
    // runs. Hidden pages are skipped, so the old texts in their frames do not reach the model.
    for (std::size_t i = 0; i < frames_.size() && i < Model.Pages.size(); ++i)
        if (Model.Pages[i].Visible())
            frames_[i]->Store(Model.Pages[i]);
}

void TAdoSpecForm::LoadPages()
{
    // Frames are added and not removed, in the order of the pages, which keeps the tab index,
    // frame index and page index equal. The tab widget takes ownership of each frame, and frames_
    // merely points to them.
    while (frames_.size() < Model.Pages.size()) {
        auto* frame = new TFrameEx1(BitBtnSave);
        frames_.push_back(frame);
        PageControl1->addTab(frame, QString());
    }
    for (std::size_t i = 0; i < Model.Pages.size(); ++i) {
        const cADOPAGE& page = Model.Pages[i];
        const int tab = static_cast<int>(i);
        PageControl1->setTabText(tab, QFrom1253(page.Caption));
        // Hiding keeps the tab's index, whereas removing it would shift every tab after it away
        // from its page.
        PageControl1->setTabVisible(tab, page.Visible());
        if (page.Visible())
            frames_[i]->Load(page);
    }
}

void TAdoSpecForm::ShowSources()
{
    Model.ShowSources(*env_.Settings());
    LoadPages();
    // The first page is visible at this point, since the model gives it either the lowest source
    // or an empty "1#".
    PageControl1->setCurrentIndex(0);
    // Has to come after LoadPages, because setting the dates there can enable Save.
    BitBtnSave->setEnabled(false);
}

std::int32_t TAdoSpecForm::HighestSourceNumber()
{
    return Model.HighestSourceNumber();
}

void TAdoSpecForm::BitBtnAddClick()
{
    // LoadPages below refills every visible frame from the model, so unsaved typing must be in the
    // model first.
    StorePages();
    const std::size_t index = Model.AddTab(*env_.Settings());
    LoadPages();
    // The model's index can be used as the tab index directly, as the new page and its frame are
    // both last in their lists.
    PageControl1->setCurrentIndex(static_cast<int>(index));
    BitBtnSave->setEnabled(true);
}

void TAdoSpecForm::BitBtnDelClick()
{
    StorePages();
    // With one tab left the model refuses, and the window stays as it is with Save unchanged.
    if (!Model.DeleteTab(static_cast<std::size_t>(PageControl1->currentIndex())))
        return;
    LoadPages();
    // The deleted tab was the current one, so the first visible tab is chosen explicitly; index 0
    // may itself be hidden.
    for (std::size_t i = 0; i < Model.Pages.size(); ++i)
        if (Model.Pages[i].Visible()) {
            PageControl1->setCurrentIndex(static_cast<int>(i));
            break;
        }
    BitBtnSave->setEnabled(true);
}

void TAdoSpecForm::BitBtnSaveClick()
{
    StorePages();
    // A refused or failed save keeps the window open with the typed text in place, so the operator
    // can correct it and try again. Model.Save shows its own message, so none is added here.
    if (Model.Save(saver_))
        accept();
}
