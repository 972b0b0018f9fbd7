/*
 * Builds the preferences window and moves values both ways between its widgets and a cGLOBALMODEL.
 * The constructor lays out the pages; each fresh showing goes back to the login page and refills
 * the model from the settings, and an accepted login then reveals the other tabs. An operator's
 * edit goes to the model, which holds the data and the state of the Save button, and the Fill
 * functions redraw the tables from it. Text is converted between QString and code page 1253
 * strings at that border. The flag filling_ is shared by the Fill functions and the change
 * handlers, so that a redraw isn't taken for an edit.
 */
#include "control/prefs/prefform.h"

#include "control/prefs/prefpassword.h"
#include "control/prefs/prefssave.h"
#include "control/prefs/reportsources.h"
#include "control/prefs/schedrun.h"
#include "control/prefs/testmail.h"
#include "desktop/browsefolder.h"
#include "desktop/msgboxqt.h"
#include "desktop/numbercell.h"
#include "desktop/qtext.h"
#include "desktop/valuelisteditor.h"
#include "platform/base/text.h"
#include "platform/fs/fileops.h"
#include "platform/proc/shellexec.h"
#include "platform/registry/registry.h"
#include "support/environ/msgbox.h"
#include "support/settings/settingstree.h"

#include <QAction>
#include <QApplication>
#include <QComboBox>
#include <QDir>
#include <QFileDialog>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QInputDialog>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QMenu>
#include <QPushButton>
#include <QShowEvent>
#include <QTabWidget>
#include <QTableWidget>
#include <QToolButton>
#include <QVBoxLayout>

#include <algorithm>

namespace {

constexpr unsigned kWarn = platform::MB_ICONWARNING | platform::MB_TOPMOST;

// Also carries plain results, such as those of a test mail or a schedule run, so these appear with
// the warning icon too.
void Warn(QWidget* owner, const std::string& text)
{
    ShowMsgBox(desktop::WindowHandle(owner), text, kWarn);
}

QStringList ToQList(const cPICKLIST& list)
{
    QStringList out;
    for (const std::string& entry : list)
        out << desktop::QFrom1253(entry);
    return out;
}

// One title for each of the nine grid columns. The first is blank because column 0 holds the row
// number, so field c of a schedule row sits in column c + 1: "Command" is column 5 and field 4.
const char* const kScheduleTitles[] = {"",        "Minute",     "Hour",     "Day of month", "Month",
                                       "Command", "Parameters", "Start In", "Run how"};

} // namespace

// The model is built with lists_, which works because lists_ is declared before model_ in the
// class: members are constructed in the order of declaration, not in that of this list, and
// destroyed in reverse.
TPrefForm::TPrefForm(cENVIRON& env, std::function<void()> notify, QWidget* parent)
    : QWidget(parent, Qt::Window), env_(env), model_(std::make_unique<cGLOBALMODEL>(lists_)),
      saver_(env, std::move(notify))
{
    setWindowTitle(QStringLiteral("Preferences"));
    resize(791, 590);
    setMinimumSize(580, 330);
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    PageControl1 = new QTabWidget(this);
    layout->addWidget(PageControl1);
    BuildLogin();
    BuildGlobal();
    // Must come after BuildGlobal, which makes the three switches whose state is read here, and
    // after the resize above, which a stored size replaces.
    ReadUserState();
    FillReportSources(lists_.ReportSources, *env_.Settings());
    // The window enters the list for extensions added later, while the loop below attaches those
    // known already. Between the two, an extension reaches each window once, whichever of them
    // came first.
    LiveForms().push_back(this);
    for (const auto& attach : Extensions())
        attach(*this);
}

// Without this AddExtension would go on to call attach with a window that no longer exists.
TPrefForm::~TPrefForm()
{
    std::erase(LiveForms(), this);
}

// A static inside the function is made at the first call, so an extension may be registered from
// another file's static initialiser whatever the order in which those run.
std::vector<std::function<void(TPrefForm&)>>& TPrefForm::Extensions()
{
    static std::vector<std::function<void(TPrefForm&)>> extensions;
    return extensions;
}

std::vector<TPrefForm*>& TPrefForm::LiveForms()
{
    static std::vector<TPrefForm*> forms;
    return forms;
}

void TPrefForm::AddExtension(std::function<void(TPrefForm&)> attach)
{
    for (TPrefForm* form : LiveForms())
        attach(*form);
    // Stored last because the move empties attach, which the loop above still calls.
    Extensions().push_back(std::move(attach));
}

void TPrefForm::BuildLogin()
{
    auto* page = new QWidget;
    auto* row = new QHBoxLayout;
    row->addWidget(new QLabel(QStringLiteral("Password:")));
    EditPass = new QLineEdit;
    EditPass->setEchoMode(QLineEdit::Password);
    EditPass->setMaximumWidth(220);
    row->addWidget(EditPass);
    BitBtn1 = new QPushButton(QStringLiteral("Login"));
    BitBtn1->setDefault(true);
    auto* cancel = new QPushButton(QStringLiteral("Cancel"));
    row->addWidget(BitBtn1);
    row->addWidget(cancel);
    row->addStretch();
    auto* box = new QVBoxLayout(page);
    box->addLayout(row);
    box->addStretch();
    PageControl1->addTab(page, QStringLiteral("Login"));
    connect(BitBtn1, &QPushButton::clicked, this, [this] { BitBtn1Click(); });
    // The window is a plain QWidget, where Qt doesn't press a default button on Return, so the
    // field's own signal starts the login.
    connect(EditPass, &QLineEdit::returnPressed, this, [this] { BitBtn1Click(); });
    connect(cancel, &QPushButton::clicked, this, [this] { close(); });
}

// Makes the pages and connects their signals but leaves the tables empty; FillTables puts the rows
// in at the first showing. The handlers capture this and read the model when they run.
void TPrefForm::BuildGlobal()
{
    global_tab_ = new QWidget;
    auto* box = new QVBoxLayout(global_tab_);
    PasswordNote = new QLabel(QStringLiteral(
        "No password protects these settings yet: type one in \"New Password\" before saving."));
    PasswordNote->setStyleSheet(QStringLiteral("color: darkred"));
    box->addWidget(PasswordNote);
    PageControlMa = new QTabWidget;
    PageControlMa->setTabPosition(QTabWidget::West);
    box->addWidget(PageControlMa);

    // The three caption and value tables share these handlers. The captured which tells the model
    // which of its tables a row number belongs to, so table rows and model rows must keep the same
    // order.
    auto make_list = [this](cPREFTABLE which) {
        auto* table = new desktop::ValueListEditor;
        table->setColumnWidth(0, 232);
        table->setWordWrap(false);
        table->verticalHeader()->setDefaultSectionSize(22);
        table->horizontalHeader()->setDefaultSectionSize(200);
        connect(table, &QTableWidget::cellChanged, this, [this, table, which](int row, int column) {
            // Only the operator's own change of a value counts: the Fill functions raise filling_
            // while they write cells, and column 0 is the caption.
            if (filling_ || column != 1)
                return;
            const auto at = static_cast<std::size_t>(row);
            // SetText answers with a message, empty when the text was accepted. After a refusal
            // the cell goes back to the model's value, with filling_ raised so that this setText
            // doesn't enter the handler again, and the message is handed to RefuseCell.
            const std::string refused = model_->SetText(which, at, desktop::QTo1253(table->item(row, 1)->text()));
            if (!refused.empty()) {
                filling_ = true;
                table->item(row, 1)->setText(desktop::QFrom1253(model_->Table(which)[at].Value));
                filling_ = false;
                desktop::RefuseCell(table, row, 1, refused);
            }
            UpdateSaveButton();
        });
        connect(table, &QTableWidget::cellDoubleClicked, this, [this, which](int row, int column) {
            if (column == 1)
                BrowseRow(which, row);
        });
        return table;
    };
    ValueListEditor1 = make_list(cPREFTABLE::Global);
    connect(ValueListEditor1, &QTableWidget::cellClicked, this, [this](int row, int column) {
        // The comparison is exact, so Ctrl together with Shift or Alt doesn't open the folder.
        if (column == 0 && QApplication::keyboardModifiers() == Qt::ControlModifier)
            OpenRowFolder(row);
    });
    ValueListEditorEmail = make_list(cPREFTABLE::Smtp);
    ValueListEditorRpt = make_list(cPREFTABLE::Report);

    // Properties, with the fiscal devices' menu.
    auto* props = new QWidget;
    auto* props_box = new QVBoxLayout(props);
    props_box->setContentsMargins(0, 0, 0, 0);
    props_box->addWidget(ValueListEditor1);
    PageControlMa->addTab(props, QStringLiteral("Properties"));

    // SMTP, with the test mail.
    auto* smtp = new QWidget;
    auto* smtp_box = new QVBoxLayout(smtp);
    smtp_box->setContentsMargins(0, 0, 0, 0);
    smtp_box->addWidget(ValueListEditorEmail);
    auto* try_mail = new QPushButton(QStringLiteral("Try send email..."));
    smtp_box->addWidget(try_mail, 0, Qt::AlignLeft);
    connect(try_mail, &QPushButton::clicked, this, [this] {
        bool ok = false;
        const QString to = QInputDialog::getText(this, QStringLiteral("Try send email"), QStringLiteral("Send to"),
                                                 QLineEdit::Normal, QString(), &ok);
        // A cancelled dialog or an address of blanks alone sends nothing.
        if (ok && !to.trimmed().isEmpty())
            TestMailClick(desktop::QTo1253(to));
    });
    PageControlMa->addTab(smtp, QStringLiteral("SMTP"));

    // Scheduler.
    StringGridSch = new QTableWidget(0, 9);
    QStringList titles;
    for (const char* t : kScheduleTitles)
        titles << QString::fromLatin1(t);
    StringGridSch->setHorizontalHeaderLabels(titles);
    StringGridSch->verticalHeader()->setVisible(false);
    StringGridSch->verticalHeader()->setDefaultSectionSize(20);
    StringGridSch->setColumnWidth(0, 30);
    StringGridSch->setContextMenuPolicy(Qt::CustomContextMenu);
    connect(StringGridSch, &QTableWidget::cellChanged, this, [this](int row, int column) {
        if (filling_ || column < 1)
            return;
        const std::size_t before = model_->Schedule.size();
        // Column 0 is the row number, so the field index is one less than the column: an edit in
        // column 5 sets field 4.
        model_->SetScheduleText(static_cast<std::size_t>(row), static_cast<std::size_t>(column - 1),
                                desktop::QTo1253(StringGridSch->item(row, column)->text()));
        // The edit may have changed the number of rows in the model, and then the whole grid is
        // drawn again. Otherwise the cell already shows what was typed and the grid is left alone.
        if (model_->Schedule.size() != before)
            FillSchedule();
        UpdateSaveButton();
    });
    connect(StringGridSch, &QWidget::customContextMenuRequested, this, [this](const QPoint& at) {
        QMenu menu;
        QAction* run = menu.addAction(QStringLiteral("Run"));
        // The position comes in the coordinates of the viewport, not of the whole table with its
        // header. A dismissed menu gives null, which never equals run, and Run1Click itself turns
        // away a current row of -1.
        if (menu.exec(StringGridSch->viewport()->mapToGlobal(at)) == run)
            Run1Click(StringGridSch->currentRow());
    });
    PageControlMa->addTab(StringGridSch, QStringLiteral("Scheduler"));

    // Neglected names.
    auto* negl = new QWidget;
    auto* negl_box = new QHBoxLayout(negl);
    negl_box->setContentsMargins(0, 0, 0, 0);
    ListViewNegl = new QListWidget;
    negl_box->addWidget(ListViewNegl);
    auto* negl_tools = new QVBoxLayout;
    auto* add = new QToolButton;
    add->setText(QStringLiteral("+"));
    add->setToolTip(QStringLiteral("Add record"));
    auto* del = new QToolButton;
    del->setText(QStringLiteral("-"));
    del->setToolTip(QStringLiteral("Remove record"));
    ToolButtonDrop = new QToolButton;
    ToolButtonDrop->setText(QStringLiteral("Drop"));
    ToolButtonDrop->setToolTip(QStringLiteral("Drop all from database"));
    negl_tools->addWidget(add);
    negl_tools->addWidget(del);
    negl_tools->addWidget(ToolButtonDrop);
    negl_tools->addStretch();
    negl_box->addLayout(negl_tools);
    connect(add, &QToolButton::clicked, this, [this] {
        model_->AddNeglected();
        FillNeglected();
        UpdateSaveButton();
    });
    connect(del, &QToolButton::clicked, this, [this] {
        // With nothing selected currentRow is -1 and is passed on as it is. A refusal only beeps;
        // the list is drawn again in both cases.
        if (!model_->RemoveNeglected(ListViewNegl->currentRow()))
            QApplication::beep();
        FillNeglected();
        UpdateSaveButton();
    });
    connect(ToolButtonDrop, &QToolButton::clicked, this, [this] {
        // Looked up at the click, so the program may set the function after the window was made.
        // While it is unset the button does nothing.
        if (ToolButtonDropClick)
            ToolButtonDropClick();
    });
    connect(ListViewNegl, &QListWidget::itemChanged, this, [this](QListWidgetItem* item) {
        if (filling_)
            return;
        // The position in the list is used as the index into the model's names, which holds
        // because FillNeglected adds them in the model's order.
        model_->SetNeglected(static_cast<std::size_t>(ListViewNegl->row(item)), desktop::QTo1253(item->text()));
        UpdateSaveButton();
    });
    PageControlMa->addTab(negl, QStringLiteral("Negleced"));

    // Substitutions.
    auto* subs = new QWidget;
    auto* subs_box = new QHBoxLayout(subs);
    subs_box->setContentsMargins(0, 0, 0, 0);
    StringGridAlias = new QTableWidget(0, 3);
    StringGridAlias->setHorizontalHeaderLabels(
        {QStringLiteral("Property"), QStringLiteral("Original value"), QStringLiteral("Substitute value")});
    StringGridAlias->verticalHeader()->setVisible(false);
    StringGridAlias->verticalHeader()->setDefaultSectionSize(20);
    for (int c = 0; c < 3; ++c)
        StringGridAlias->setColumnWidth(c, 200);
    subs_box->addWidget(StringGridAlias);
    auto* subs_tools = new QVBoxLayout;
    auto* adds = new QToolButton;
    adds->setText(QStringLiteral("+"));
    adds->setToolTip(QStringLiteral("Add record"));
    auto* dels = new QToolButton;
    dels->setText(QStringLiteral("-"));
    dels->setToolTip(QStringLiteral("Remove record"));
    subs_tools->addWidget(adds);
    subs_tools->addWidget(dels);
    subs_tools->addStretch();
    subs_box->addLayout(subs_tools);
    connect(adds, &QToolButton::clicked, this, [this] {
        model_->AddSubstitute();
        FillSubstitutes();
        UpdateSaveButton();
    });
    connect(dels, &QToolButton::clicked, this, [this] {
        const int row = StringGridAlias->currentRow();
        // With no current row the value is -1, which the cast would turn into a huge index.
        if (row >= 0)
            model_->RemoveSubstitute(static_cast<std::size_t>(row));
        FillSubstitutes();
        UpdateSaveButton();
    });
    connect(StringGridAlias, &QTableWidget::cellChanged, this, [this](int row, int column) {
        if (filling_)
            return;
        model_->SetSubstituteText(static_cast<std::size_t>(row), static_cast<std::size_t>(column),
                                  desktop::QTo1253(StringGridAlias->item(row, column)->text()));
        UpdateSaveButton();
    });
    PageControlMa->addTab(subs, QStringLiteral("Substitute"));

    PageControlMa->addTab(ValueListEditorRpt, QStringLiteral("Sign report"));

    // The button bar.
    auto* bar = new QHBoxLayout;
    BitBtnAdd = new QPushButton(QStringLiteral("Add tab"));
    BitBtnAdd->setEnabled(false); // until an extension makes tabs of its own
    BitBtnSave = new QPushButton(QStringLiteral("Save"));
    BitBtnCancel = new QPushButton(QStringLiteral("Cancel"));
    BitBtnResetPref = new QPushButton(QStringLiteral("Reset"));
    auto* batch = BitBtnBatch = new QPushButton(QStringLiteral("Batch"));
    auto* ado = BitBtnAdo = new QPushButton(QStringLiteral("ADO"));
    connect(batch, &QPushButton::clicked, this, [this] { BitBtnBatchClick(); });
    connect(ado, &QPushButton::clicked, this, [this] { BitBtnAdoClick(); });
    auto* eafdss = new QPushButton(QStringLiteral("Eafdss"));
    auto* ui = new QPushButton(QStringLiteral("..."));
    ui->setToolTip(QStringLiteral("Preferences"));
    ui->setMaximumWidth(32);
    auto* ui_menu = new QMenu(this);
    MultilineTabs = ui_menu->addAction(QStringLiteral("Multiline Tabs"));
    GotonewTab = ui_menu->addAction(QStringLiteral("Go to new Tab after creation"));
    AutosaveTab = ui_menu->addAction(QStringLiteral("Auto-save new Tab"));
    // The object names are also the names of the registry values in ReadUserState and
    // WriteUserState. If one is renamed, the state stored for that switch is no longer found.
    MultilineTabs->setObjectName(QStringLiteral("MultilineTabs"));
    GotonewTab->setObjectName(QStringLiteral("GotonewTab"));
    AutosaveTab->setObjectName(QStringLiteral("AutosaveTab"));
    for (QAction* item : {MultilineTabs, GotonewTab, AutosaveTab})
        item->setCheckable(true);
    MultilineTabs->setChecked(true);
    GotonewTab->setChecked(true);
    // The switch works inverted: checked turns the scroll buttons of the outer tab bar off,
    // unchecked turns them on. It is connected after the default was set, so the default itself
    // doesn't run the handler.
    connect(MultilineTabs, &QAction::toggled, this, [this](bool on) { PageControl1->setUsesScrollButtons(!on); });
    ui->setMenu(ui_menu);
    for (QPushButton* b : {BitBtnAdd, BitBtnSave, BitBtnCancel, BitBtnResetPref, batch, ado, eafdss, ui})
        bar->addWidget(b);
    bar->addStretch();
    box->addLayout(bar);
    auto* eafdss_menu = new QMenu(this);
    connect(eafdss_menu->addAction(QStringLiteral("Add Eafdss")), &QAction::triggered, this, [this] {
        bool ok = false;
        const QString typed = QInputDialog::getText(this, QApplication::applicationName(),
                                                    QStringLiteral("EAFDSS serial (11 chars.)"), QLineEdit::Normal,
                                                    QString(), &ok);
        if (ok)
            AddEafdss1Click(desktop::QTo1253(typed));
    });
    connect(eafdss_menu->addAction(QStringLiteral("Edit Eafdss")), &QAction::triggered, this, [this] {
        const int row = ValueListEditor1->currentRow();
        // With nothing selected row is -1, and row 0 is tested in its place to avoid casting a
        // negative number. This counts on row 0 never being a device row, because the lines below
        // index with row itself.
        if (!model_->IsDeviceRow(static_cast<std::size_t>(row < 0 ? 0 : row))) {
            Warn(this, "Need select an Eafdss first!");
            return;
        }
        bool ok = false;
        const QString typed = QInputDialog::getText(
            this, QApplication::applicationName(), QStringLiteral("EAFDSS serial (11 chars.)"), QLineEdit::Normal,
            desktop::QFrom1253(model_->Global[static_cast<std::size_t>(row)].Caption), &ok);
        if (!ok)
            return;
        // The model checks the serial and answers with a message, empty on success. The tables are
        // filled again either way, so they show what the model holds.
        const std::string message = model_->EditEafdss(row, desktop::QTo1253(typed));
        if (!message.empty())
            Warn(this, message);
        FillTables();
    });
    connect(eafdss_menu->addAction(QStringLiteral("Remove Eafdss")), &QAction::triggered, this, [this] {
        const std::string message = model_->RemoveEafdss(ValueListEditor1->currentRow());
        if (!message.empty())
            Warn(this, message);
        FillTables();
    });
    eafdss->setMenu(eafdss_menu);

    connect(BitBtnSave, &QPushButton::clicked, this, [this] { BitBtnSaveClick(); });
    connect(BitBtnCancel, &QPushButton::clicked, this, [this] { close(); });
    // Reset takes the same path as a fresh showing: the model is filled again from the current
    // settings.
    connect(BitBtnResetPref, &QPushButton::clicked, this, [this] { RefreshGlobal(); });
    PageControl1->addTab(global_tab_, QStringLiteral("Global"));
}

// A page added before the login stays hidden until BitBtn1Click shows the tabs; one added after it
// is visible at once. The tab has to be added first, since its index is needed to set the
// visibility.
void TPrefForm::AddPageTab(QWidget* page, const QString& caption)
{
    PageControl1->addTab(page, caption);
    PageControl1->setTabVisible(PageControl1->indexOf(page), logged_in_);
}

// Before a login this is false whatever the model says, so a window waiting at the Login tab
// doesn't count as edited.
bool TPrefForm::HasUnsavedChanges() const
{
    return logged_in_ && model_->SaveEnabled;
}

// Treats a showing by the program as a new session: login dropped, password field emptied, model
// refilled and the tabs after Login hidden.
void TPrefForm::showEvent(QShowEvent* event)
{
    QWidget::showEvent(event);
    // Restored from minimised (the window system shows it again): the
    // operator goes on where he was, edits and login kept.
    if (event->spontaneous())
        return;
    logged_in_ = false;
    EditPass->clear();
    PageControlMa->setCurrentIndex(0);
    RefreshGlobal();
    lists_.FillDatabaseList(*env_.Settings());
    // Starts at 1 because Login is added first in the constructor and so stays tab 0. Pages of
    // extensions come after Global and are hidden by the same loop.
    for (int i = 1; i < PageControl1->count(); ++i)
        PageControl1->setTabVisible(i, false);
    // The last login hid this tab, so it is made visible again before it becomes the current one.
    PageControl1->setTabVisible(0, true);
    PageControl1->setCurrentIndex(0);
    // Decided anew at each fresh showing, so an editor set after the window was made enables its
    // button from the next showing on.
    BitBtnBatch->setEnabled(static_cast<bool>(EditBatch));
    BitBtnAdo->setEnabled(static_cast<bool>(EditSources));
    // By now logged_in_ is false, so pages that these functions add with AddPageTab remain hidden
    // until the next login.
    for (const auto& run : shown_)
        run();
    EditPass->setFocus();
}

void TPrefForm::BitBtnBatchClick()
{
    // The editor's save tells the programs; the rules need nothing here.
    if (EditBatch)
        EditBatch();
}

void TPrefForm::BitBtnAdoClick()
{
    // False from the editor means that nothing was saved, and then the lists and tables can stay
    // as they are.
    if (!EditSources || !EditSources())
        return;
    // The aliases of the sources are offered in the lists of the tables.
    lists_.FillDatabaseList(*env_.Settings());
    FillReportSources(lists_.ReportSources, *env_.Settings());
    // Comes after both lists were read, because the combo boxes copy their entries while the
    // tables are filled. The rows are drawn from the model, not from the settings, so edits not
    // yet saved survive.
    FillTables();
}

// The two Cancel buttons and the window's own close button all arrive here, so the size and the
// switches are stored at each close, with or without a save.
void TPrefForm::closeEvent(QCloseEvent* event)
{
    WriteUserState();
    QWidget::closeEvent(event);
}

// Two results end the login with a message and leave the tab as it is. All others let the operator
// in, including SetPassword, which also raises PasswordMissing and so shows the note asking for a
// new password.
void TPrefForm::BitBtn1Click()
{
    const cPREFLOGIN result = CheckPrefLogin(desktop::QTo1253(EditPass->text()));
    if (result == cPREFLOGIN::ReadFailed) {
        Warn(this, "Failed to read registry.");
        return;
    }
    if (result == cPREFLOGIN::Failed) {
        Warn(this, "Login failed!");
        return;
    }
    logged_in_ = true;
    model_->PasswordMissing = result == cPREFLOGIN::SetPassword;
    PasswordNote->setVisible(model_->PasswordMissing);
    for (int i = 1; i < PageControl1->count(); ++i)
        PageControl1->setTabVisible(i, true);
    // Global becomes current before Login is hidden; hiding the current tab would leave it to Qt
    // to choose the next one.
    PageControl1->setCurrentWidget(global_tab_);
    PageControl1->setTabVisible(0, false);
}

void TPrefForm::RefreshGlobal()
{
    // A copy, so that Refill can change it without touching the live settings.
    cSETTINGS held = *env_.Settings();
    env_.LogMessage("SCH count=" + std::to_string(held.Schedules.size()));
    const std::int32_t send_how = held.EmailSendHow;
    model_->Refill(held);
    // Refill may correct EmailSendHow in the copy. Only then is the value written back, and only
    // this one field, so the rest of the live settings isn't overwritten with the copy.
    if (held.EmailSendHow != send_how)
        env_.UpdateSettings([&](cSETTINGS& s) { s.EmailSendHow = held.EmailSendHow; });
    FillTables();
}

void TPrefForm::BitBtnSaveClick()
{
    // Kept aside and put back after a failed save, so that whatever the attempt did to the flag,
    // the window still knows whether a password is missing.
    const bool missing = model_->PasswordMissing;
    if (!SavePreferences(*model_, saver_, env_)) {
        model_->PasswordMissing = missing;
        SelectBadCell();
        return;
    }
    PasswordNote->setVisible(model_->PasswordMissing);
    // Draws the tables again from the model, which also brings the Save button up to date.
    FillTables();
}

void TPrefForm::SelectBadCell()
{
    const cGLOBALMODEL::cCELL bad = model_->BadCell;
    // A negative row means that the failure wasn't tied to a cell, so the selection stays where it
    // is.
    if (bad.Row < 0)
        return;
    desktop::ValueListEditor* table = bad.Table == cPREFTABLE::Global ? ValueListEditor1
                                      : bad.Table == cPREFTABLE::Smtp ? ValueListEditorEmail
                                                                      : ValueListEditorRpt;
    QWidget* page = table;
    // Climbs from the table to the widget that is the tab page. QTabWidget keeps its pages in an
    // inner stack, so a page is the widget whose grandparent is PageControlMa. The report table is
    // a page itself and the loop ends at once; the Properties table needs one step up, to the
    // plain widget around it.
    while (page->parentWidget() && page->parentWidget()->parentWidget() != PageControlMa)
        page = page->parentWidget();
    PageControlMa->setCurrentWidget(page);
    table->setCurrentCell(bad.Row, 1);
    if (QTableWidgetItem* item = table->item(bad.Row, 1))
        table->scrollToItem(item);
    // Pick and password rows have a widget lying over the cell, and the focus must go there for
    // the operator to type.
    if (QWidget* cell = table->cellWidget(bad.Row, 1))
        cell->setFocus();
    else
        table->setFocus();
}

void TPrefForm::TestMailClick(const std::string& recipient)
{
    QApplication::setOverrideCursor(Qt::WaitCursor);
    const std::string result = SendTestMail(*model_, *env_.Settings(), recipient);
    // The normal cursor is back before the message box opens, since the box waits for the
    // operator.
    QApplication::restoreOverrideCursor();
    Warn(this, result);
}

// Runs the row as the model holds it, so an edited row can be tried before it is saved. The check
// covers -1, the current row of a grid with nothing selected.
void TPrefForm::Run1Click(int row)
{
    if (row < 0 || static_cast<std::size_t>(row) >= model_->Schedule.size())
        return;
    Warn(this, RunScheduleRow(model_->Schedule[static_cast<std::size_t>(row)]));
}

void TPrefForm::AddEafdss1Click(const std::string& typed)
{
    std::string text = typed;
    // Asks until the model accepts the serial or the operator cancels. The refused text is offered
    // again, so that a slip can be corrected without typing it all anew.
    for (;;) {
        const std::string message = model_->AddEafdss(text);
        if (message.empty())
            break;
        Warn(this, message);
        bool ok = false;
        const QString again = QInputDialog::getText(this, QApplication::applicationName(),
                                                    QStringLiteral("EAFDSS serial (11 chars.)"), QLineEdit::Normal,
                                                    desktop::QFrom1253(text), &ok);
        if (!ok)
            break;
        text = desktop::QTo1253(again);
    }
    FillTables();
}

// Redraws all six tables from the model. Call it after anything that changes rows other than
// through a cell the operator has just edited.
void TPrefForm::FillTables()
{
    FillValueList(ValueListEditor1, cPREFTABLE::Global);
    FillValueList(ValueListEditorEmail, cPREFTABLE::Smtp);
    FillValueList(ValueListEditorRpt, cPREFTABLE::Report);
    FillSchedule();
    FillNeglected();
    FillSubstitutes();
    PasswordNote->setVisible(model_->PasswordMissing);
    UpdateSaveButton();
}

void TPrefForm::FillValueList(desktop::ValueListEditor* table, cPREFTABLE which)
{
    // A plain flag, not a counter: each Fill function clears it at its end, so one must not be
    // called in the middle of another.
    filling_ = true;
    const std::vector<cPREFROW>& rows = model_->Table(which);
    table->clearContents();
    table->setRowCount(0);
    // The handlers below keep the index i and look the row up again when they run, instead of
    // holding a reference into the vector. The table must therefore be filled again whenever rows
    // are added to or removed from the model.
    for (std::size_t i = 0; i < rows.size(); ++i) {
        const cPREFROW& r = rows[i];
        const int row = table->InsertRow(desktop::QFrom1253(r.Caption), desktop::QFrom1253(r.Value));
        // Flags without ItemIsEditable, so captions can be selected but not typed over.
        table->item(row, 0)->setFlags(Qt::ItemIsEnabled | Qt::ItemIsSelectable);
        if (which == cPREFTABLE::Global && IsOpenableRow(row) && row != 26)
            table->item(row, 0)->setToolTip(QStringLiteral("Ctrl-Click on label to open folder"));
        if (r.Editor == cROWEDITOR::ReadOnly)
            table->item(row, 1)->setFlags(Qt::ItemIsEnabled | Qt::ItemIsSelectable);
        if (r.Editor == cROWEDITOR::Folder || r.Editor == cROWEDITOR::File)
            table->item(row, 1)->setToolTip(QStringLiteral("Double-click to choose"));
        const bool pick = r.Editor == cROWEDITOR::Pick || r.Editor == cROWEDITOR::PickTyped;
        // These two rows choose among the database aliases when they bring no pick list of their
        // own.
        const bool alias = r.Def == &settingstree::ScanEmailDbms || r.Def == &settingstree::ScanHRDbms;
        if (pick && (r.PickList || alias)) {
            auto* combo = new QComboBox;
            // The row's own list wins. Otherwise the aliases are offered without the first entry
            // of Databases, which needs that list to hold at least one.
            cPICKLIST entries = r.PickList ? *r.PickList : cPICKLIST(lists_.Databases.begin() + 1, lists_.Databases.end());
            combo->addItems(ToQList(entries));
            combo->setEditable(r.Editor == cROWEDITOR::PickTyped);
            // A value that isn't in the list gives -1, so nothing is selected. An editable box
            // still shows such a value, through setEditText below.
            combo->setCurrentIndex(combo->findText(desktop::QFrom1253(r.Value)));
            if (combo->isEditable() || combo->currentIndex() < 0)
                combo->setEditText(desktop::QFrom1253(r.Value));
            table->setCellWidget(row, 1, combo);
            // The activated signal comes only from the operator's choice, not from
            // setCurrentIndex, so this handler needs no check of filling_.
            connect(combo, &QComboBox::activated, this, [this, which, i, combo](int index) {
                // The third row of the report table is known by its position and goes to
                // PickReportSource instead of SetText, so that row must keep its place in the
                // model.
                if (which == cPREFTABLE::Report && i == 2)
                    model_->PickReportSource(desktop::QTo1253(combo->itemText(index)));
                else
                    model_->SetText(which, i, desktop::QTo1253(combo->itemText(index)));
                // The model may have stored something other than the entry chosen, so the box is
                // set to what the model now holds.
                if (combo->isEditable())
                    combo->setEditText(desktop::QFrom1253(model_->Table(which)[i].Value));
                UpdateSaveButton();
            });
            if (combo->isEditable())
                connect(combo->lineEdit(), &QLineEdit::textEdited, this, [this, which, i](const QString& text) {
                    model_->SetText(which, i, desktop::QTo1253(text));
                    UpdateSaveButton();
                });
        } else if (r.Editor == cROWEDITOR::Password) {
            auto* edit = new QLineEdit;
            edit->setEchoMode(QLineEdit::Password);
            edit->setFrame(false);
            edit->setText(desktop::QFrom1253(r.Value));
            table->setCellWidget(row, 1, edit);
            // textEdited fires for typing but not for setText, and each keystroke reaches the
            // model. The cell beneath isn't changed by it, so cellChanged plays no part for these
            // rows.
            connect(edit, &QLineEdit::textEdited, this, [this, which, i](const QString& text) {
                model_->SetText(which, i, desktop::QTo1253(text));
                UpdateSaveButton();
            });
        }
    }
    filling_ = false;
}

void TPrefForm::FillSchedule()
{
    filling_ = true;
    StringGridSch->setRowCount(static_cast<int>(model_->Schedule.size()));
    for (std::size_t r = 0; r < model_->Schedule.size(); ++r) {
        // Numbers count from 1 for the operator, while the index in the model counts from 0.
        // Without ItemIsEditable the number can't be changed.
        auto* number = new QTableWidgetItem(QString::number(r + 1));
        number->setFlags(Qt::ItemIsEnabled);
        StringGridSch->setItem(static_cast<int>(r), 0, number);
        for (int c = 0; c < 8; ++c)
            StringGridSch->setItem(static_cast<int>(r), c + 1,
                                   new QTableWidgetItem(desktop::QFrom1253(model_->Schedule[r][c])));
    }
    filling_ = false;
}

// Reads the list widget rather than the model, so the result is in the order and wording on the
// screen.
std::vector<std::string> TPrefForm::NeglectedCaptions() const
{
    std::vector<std::string> captions;
    for (int i = 0; i < ListViewNegl->count(); ++i)
        captions.push_back(desktop::QTo1253(ListViewNegl->item(i)->text()));
    return captions;
}

void TPrefForm::FillNeglected()
{
    filling_ = true;
    ListViewNegl->clear();
    for (const std::string& name : model_->Neglected) {
        auto* item = new QListWidgetItem(desktop::QFrom1253(name));
        // Items of a QListWidget can't be edited by default; without this flag a name added with
        // "+" could not be typed in.
        item->setFlags(item->flags() | Qt::ItemIsEditable);
        ListViewNegl->addItem(item);
    }
    filling_ = false;
}

// Setting an item raises cellChanged, so filling_ has to be up here, or each cell drawn would be
// handed back to the model as an edit.
void TPrefForm::FillSubstitutes()
{
    filling_ = true;
    StringGridAlias->setRowCount(static_cast<int>(model_->Substitutes.size()));
    for (std::size_t r = 0; r < model_->Substitutes.size(); ++r)
        for (int c = 0; c < 3; ++c)
            StringGridAlias->setItem(static_cast<int>(r), c,
                                     new QTableWidgetItem(desktop::QFrom1253(model_->Substitutes[r][c])));
    filling_ = false;
}

void TPrefForm::UpdateSaveButton()
{
    BitBtnSave->setEnabled(model_->SaveEnabled);
}

// Offers a folder or file dialog according to the row's editor. Other kinds of row return without
// a change, and so do a cancelled dialog and a folder that fails its check.
void TPrefForm::BrowseRow(cPREFTABLE which, int row)
{
    std::vector<cPREFROW>& rows = model_->Table(which);
    if (row < 0 || static_cast<std::size_t>(row) >= rows.size())
        return;
    const cPREFROW& r = rows[static_cast<std::size_t>(row)];
    if (which == cPREFTABLE::Smtp && r.Def == &settingstree::SmtpHostPort)
        return; // typed; the test mail has its own button
    std::string chosen;
    if (r.Editor == cROWEDITOR::Folder) {
        const bool device = which == cPREFTABLE::Global && model_->IsDeviceRow(static_cast<std::size_t>(row));
        const bool scan = which == cPREFTABLE::Global && model_->IsScanRow(static_cast<std::size_t>(row));
        const std::string title = device ? "Userdata catalog for " + r.Caption
                                  : scan ? "Scan catalog for " + r.Caption
                                         : r.Caption;
        // Goes in with the row's present value and comes back holding the choice.
        std::u16string folder = platform::WideFrom1253(r.Value);
        if (!desktop::BrowseForFolder(this, platform::WideFrom1253(title), folder))
            return;
        chosen = platform::WideTo1253(folder);
        // A device row stores the parent folder, but the subfolder named by its caption must
        // exist. With caption ABC and the choice C:/data, C:/data/ABC is looked for and C:/data is
        // stored. A scan row needs only the chosen folder itself.
        if (device && !QDir(desktop::QFrom1253(chosen + "/" + r.Caption)).exists()) {
            Warn(this, "Error, directory does not exist: " + chosen + "/" + r.Caption);
            return;
        }
        if (scan && !QDir(desktop::QFrom1253(chosen)).exists()) {
            Warn(this, "Error, directory does not exist: " + chosen);
            return;
        }
    } else if (r.Editor == cROWEDITOR::File) {
        const QString file = QFileDialog::getOpenFileName(this, desktop::QFrom1253(r.Caption), desktop::QFrom1253(r.Value));
        if (file.isEmpty())
            return;
        chosen = desktop::QTo1253(file);
        // The operator points at the file but the row keeps only its folder, with the closing
        // slash: C:/bar/reader.dll has its last slash at 6, so the first 7 characters, C:/bar/,
        // remain.
        if (r.Def == &settingstree::BarcDllPath)
            chosen = chosen.substr(0, chosen.find_last_of('/') + 1);
    } else {
        return;
    }
    model_->SetText(which, static_cast<std::size_t>(row), chosen);
    FillTables();
}

// The rows are known by position, counted from 0 here and from 1 in the comment below. If the
// order of the Global table changes, this list must follow, as must the 26 in FillValueList.
bool TPrefForm::IsOpenableRow(int row)
{
    // Rows 2-6, 8, 24 and 27 of the table: the folders of this machine.
    static const int rows[] = {1, 2, 3, 4, 5, 7, 23, 26};
    return std::find(std::begin(rows), std::end(rows), row) != std::end(rows);
}

void TPrefForm::OpenRowFolder(int row)
{
    if (!IsOpenableRow(row))
        return;
    const std::string folder = model_->Global[static_cast<std::size_t>(row)].Value;
    if (folder.empty())
        return;
    // The value comes from the model, so an edit not yet saved counts. The folder is made first so
    // that the desktop has something to open.
    platform::ForceDirectories(folder);
    platform::ShellExecute(folder, "", "");
}

// Restores the window size and the three switches. A missing key or an exception isn't reported:
// whatever wasn't read by then keeps its present state.
void TPrefForm::ReadUserState()
{
    platform::TRegistry reg(platform::KEY_READ);
    try {
        if (!reg.OpenKeyReadOnly("\\" + std::string(settingstree::BaseKey)))
            return;
        const std::string size = reg.ValueExists("EditPrefSize") ? reg.ReadString("EditPrefSize") : std::string();
        // The switches in this order; the first missing one ends the reading.
        for (QAction* item : {GotonewTab, AutosaveTab, MultilineTabs}) {
            const std::string name = desktop::QTo1253(item->objectName());
            // Ends only this loop; the size was read before it and is still applied below.
            if (!reg.ValueExists(name))
                break;
            item->setChecked(reg.ReadBool(name));
        }
        const std::size_t semi = size.find(';');
        // The size is stored as width;height: "791;590" splits at position 3 into 791 and 590.
        // Without a semicolon the size is left alone, and a part that isn't above zero keeps the
        // present width or height.
        if (semi != std::string::npos) {
            const int w = SettingWholeNumber(size.substr(0, semi));
            const int h = SettingWholeNumber(size.substr(semi + 1));
            resize(w > 0 ? w : width(), h > 0 ? h : height());
        }
    } catch (const std::exception&) {
    }
}

// The counterpart of ReadUserState, with the same value names and the same width;height form. An
// exception is swallowed, so the window closes even when the registry can't be written.
void TPrefForm::WriteUserState()
{
    platform::TRegistry reg;
    try {
        if (!reg.OpenKey("\\" + std::string(settingstree::BaseKey), true))
            return;
        reg.WriteString("EditPrefSize", std::to_string(width()) + ";" + std::to_string(height()));
        // All three are written, because the reading stops at the first one missing.
        for (QAction* item : {GotonewTab, AutosaveTab, MultilineTabs})
            reg.WriteBool(desktop::QTo1253(item->objectName()), item->isChecked());
    } catch (const std::exception&) {
    }
}
