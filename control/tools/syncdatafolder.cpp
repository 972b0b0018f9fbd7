/*
 * Moves dated document folders between a database's four catalog folders, so that each lies in the
 * catalog its date calls for. cSYNCDATAFOLDERS does the work in repeated sweeps, TSyncDataFoThread
 * runs it on a thread of its own, and TSyncDataFolderForm starts and stops that thread. The worker
 * never touches a widget: progress and the end notice are queued to the window thread. Stopping is
 * cooperative, through an atomic flag that the loops test, and whoever stops the worker waits for
 * it.
 */
#include "control/tools/syncdatafolder.h"

#include "desktop/qtext.h"
#include "platform/base/text.h"
#include "platform/fs/filefind.h"
#include "platform/fs/fileops.h"
#include "support/environ/environ.h"
#include "support/environ/msgbox.h"

#include <QApplication>
#include <QCloseEvent>
#include <QComboBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QPlainTextEdit>
#include <QPointer>
#include <QPushButton>
#include <QVBoxLayout>

#include <cstdio>

namespace {

// Adds a slash only where the folder does not end in one: "/a/" and "/a" with "b" both give
// "/a/b".
std::string Join(const std::string& folder, const std::string& name)
{
    if (!folder.empty() && folder.back() == '/')
        return folder + name;
    return folder + "/" + name;
}

} // namespace

// Separates names that are no date, which the caller passes over silently, from eight-character
// names that read as numbers but form no date, which it logs. "unknown" is NotDate by its length,
// "20241301" is Invalid by its month. The range check lets day 31 through for every month and
// leaves the calendar to the conversion. The date is meaningful only with Valid.
cDATENAME ReadDateFolderName(const std::string& name, platform::TDateTime& date)
{
    if (name.size() != 8)
        return cDATENAME::NotDate;
    int year = 0, month = 0, day = 0;
    if (std::sscanf(name.c_str(), "%4d%2d%2d", &year, &month, &day) != 3)
        return cDATENAME::NotDate;
    platform::SYSTEMTIME st;
    if (year < 1 || month < 1 || month > 12 || day < 1 || day > 31)
        return cDATENAME::Invalid;
    st.wYear = static_cast<platform::WORD>(year);
    st.wMonth = static_cast<platform::WORD>(month);
    st.wDay = static_cast<platform::WORD>(day);
    if (!platform::SystemTimeToDateTime(st, date))
        return cDATENAME::Invalid;
    return cDATENAME::Valid;
}

// Index 0, like any index outside 1 to 3, is the main catalog.
const std::string& CatalogFolder(const cPDFINDEX& source, int index)
{
    switch (index) {
    case 1:
        return source.PdfDbCatalog1;
    case 2:
        return source.PdfDbCatalog2;
    case 3:
        return source.PdfDbCatalog3;
    default:
        return source.PdfDbCatalog;
    }
}

// Tries the catalogs from 3 down to 0 and passes over those with a blank path. With limits 2010,
// 2015 and 2020 for catalogs 3, 2 and 1, a folder from 2012 goes to catalog 2, or to 1 when 2 is
// blank. It never falls through to 0, which takes only dates after the first limit; -1 means that
// the folder stays where it is.
int TargetCatalog(const cPDFINDEX& source, platform::TDateTime date)
{
    auto set = [&source](int index) { return !platform::Trim(CatalogFolder(source, index)).empty(); };
    if (date <= source.PdfSaveDate3 && set(3))
        return 3;
    if (date <= source.PdfSaveDate2 && set(2))
        return 2;
    if (date <= source.PdfSaveDate1 && set(1))
        return 1;
    if (date > source.PdfSaveDate1 && set(0))
        return 0;
    return -1;
}

// The source is the object's own copy, so a change of settings during the run does not reach it.
// The stop flag is only referenced and must outlive the object.
cSYNCDATAFOLDERS::cSYNCDATAFOLDERS(cPDFINDEX source, std::function<void(const std::string&)> log,
                                   std::function<void(const std::string&)> show, const std::atomic<bool>& stop)
    : source_(std::move(source)), log_(std::move(log)), show_(std::move(show)), stop_(stop)
{
}

// More than one sweep matters because MoveFolders() empties a folder but does not remove it; a
// later sweep finds it empty and does that.
void cSYNCDATAFOLDERS::Run()
{
    for (int sweep = 0; sweep < kSweeps && !Stopped(); ++sweep)
        Sweep();
}

void cSYNCDATAFOLDERS::Sweep()
{
    for (int index = 0; index < 4; ++index)
        CatalogPass(CatalogFolder(source_, index));
}

void cSYNCDATAFOLDERS::CatalogPass(const std::string& scanned)
{
    if (platform::Trim(scanned).empty())
        return;
    const std::string pattern = Join(scanned, "*.*");
    std::vector<platform::FileInfo> entries;
    const platform::DWORD error = platform::FindFiles(pattern, entries);
    // A catalog that is missing or has no entries is normal and passed over without a log line.
    if (error != 0) {
        if (error != platform::ERROR_FILE_NOT_FOUND && error != platform::ERROR_PATH_NOT_FOUND)
            log_("FindFirstFile(" + pattern + ") error " + std::to_string(error));
        return;
    }
    // Names are first sorted by target and moved only after the whole listing has been judged.
    std::vector<std::string> lists[4];
    for (const platform::FileInfo& entry : entries) {
        if (Stopped())
            return;
        // Links are left alone, so nothing is moved out of a folder that lies elsewhere.
        if (!entry.IsFolder() || entry.SymbolicLink)
            continue;
        platform::TDateTime date = 0;
        switch (ReadDateFolderName(entry.Name, date)) {
        case cDATENAME::NotDate:
            continue;
        case cDATENAME::Invalid:
            log_("Time convertion failed for " + scanned + "/" + entry.Name);
            continue;
        case cDATENAME::Valid:
            break;
        }
        const int target = TargetCatalog(source_, date);
        // The folder is already in the right place, or no catalog takes it. Paths are compared
        // without regard to case; two indexes that share one path therefore count as the same
        // catalog.
        if (target < 0 || platform::AnsiSameText(CatalogFolder(source_, target), scanned))
            continue;
        lists[target].push_back(entry.Name);
    }
    for (int target = 0; target < 4 && !Stopped(); ++target)
        if (!lists[target].empty())
            MoveFolders(scanned, CatalogFolder(source_, target), lists[target]);
}

// Moves the plain files of each named folder into a folder of the same name under target;
// subfolders are not moved. A source folder that cannot be listed ends the whole call, so the
// names after it wait for another sweep.
void cSYNCDATAFOLDERS::MoveFolders(const std::string& source, const std::string& target,
                                   const std::vector<std::string>& names)
{
    for (const std::string& name : names) {
        if (Stopped())
            return;
        const std::string from = Join(source, name);
        const std::string pattern = Join(from, "*.*");
        std::vector<platform::FileInfo> entries;
        const platform::DWORD error = platform::FindFiles(pattern, entries);
        // An empty folder lists nothing, and is no error.
        if (error != 0 && error != platform::ERROR_FILE_NOT_FOUND) {
            if (error != platform::ERROR_PATH_NOT_FOUND)
                log_("FindFirstFile(" + pattern + ") error " + std::to_string(error));
            return;
        }
        std::vector<std::string> files;
        for (const platform::FileInfo& entry : entries) {
            if (Stopped())
                break;
            if (!entry.IsFolder())
                files.push_back(entry.Name);
        }
        // The listing may have been cut short by a stop; without this test an empty partial list
        // would pass for an empty folder.
        if (Stopped())
            return;
        // No files left: the folder itself goes. One that still holds subfolders also gets here,
        // and its failed removal is logged.
        if (files.empty()) {
            if (platform::RemoveDirectory(from) != 0)
                log_("Could not remove path: " + from);
            continue;
        }
        const std::string to = Join(target, name);
        if (!platform::DirectoryExists(to))
            platform::ForceDirectories(to);
        show_("Send " + from + " -> " + to);
        for (const std::string& file : files) {
            if (Stopped())
                return;
            // Without a replace flag an existing target makes the move fail; that is logged and
            // the next file is tried. The copy flag allows moves to another volume.
            const std::string a = Join(from, file), b = Join(to, file);
            // Never over a file the target has: that one stays where it is.
            if (const platform::DWORD moved =
                    platform::MoveFileEx(a, b, platform::MOVEFILE_COPY_ALLOWED | platform::MOVEFILE_WRITE_THROUGH))
                log_("Could not move " + a + " into " + b + ", error " + std::to_string(moved));
        }
    }
}

TSyncDataFoThread::TSyncDataFoThread(cPDFINDEX source, std::function<void(const std::string&)> log,
                                     std::function<void(const std::string&)> show, std::function<void()> finished)
    : pass_(std::move(source), std::move(log), std::move(show), stop_)
{
    // Started in the body, when the pass and the flag it refers to already exist. The finished
    // callback runs on this thread, so it must not destroy the object directly: the thread would
    // then join itself.
    thread_ = std::thread([this, finished = std::move(finished)] {
        pass_.Run();
        if (finished)
            finished();
    });
}

TSyncDataFoThread::~TSyncDataFoThread()
{
    Stop();
}

void TSyncDataFoThread::Stop()
{
    // The flag must be set before the join, or the caller would wait for all sweeps. The joinable
    // test makes a second call harmless, as when the destructor follows an explicit Stop().
    stop_ = true;
    if (thread_.joinable())
        thread_.join();
}

TSyncDataFolderForm::TSyncDataFolderForm(cENVIRON& env, QWidget* parent) : QDialog(parent), env_(env)
{
    setWindowTitle(QStringLiteral("Resync data folders"));
    ComboBoxDb = new QComboBox(this);
    Memo1 = new QPlainTextEdit(this);
    Memo1->setReadOnly(true);
    Memo1->setLineWrapMode(QPlainTextEdit::NoWrap);
    BitBtnOk = new QPushButton(QStringLiteral("Start"), this);
    BitBtnOk->setDefault(true);
    BitBtnStop = new QPushButton(QStringLiteral("Stop"), this);
    BitBtnCan = new QPushButton(QStringLiteral("Cancel"), this);

    auto* top = new QHBoxLayout;
    top->addWidget(new QLabel(QStringLiteral("Database"), this));
    top->addWidget(ComboBoxDb, 1);
    auto* buttons = new QHBoxLayout;
    buttons->addStretch(1);
    buttons->addWidget(BitBtnOk);
    buttons->addWidget(BitBtnStop);
    buttons->addWidget(BitBtnCan);
    auto* layout = new QVBoxLayout(this);
    layout->addLayout(top);
    layout->addWidget(Memo1, 1);
    layout->addLayout(buttons);
    resize(560, 360);

    connect(BitBtnOk, &QPushButton::clicked, this, [this] { BitBtnOkClick(); });
    connect(BitBtnStop, &QPushButton::clicked, this, [this] { BitBtnStopClick(); });
    connect(BitBtnCan, &QPushButton::clicked, this, [this] { reject(); });
    SetBusy(false);
}

TSyncDataFolderForm::~TSyncDataFolderForm()
{
    thread_.reset();
}

void TSyncDataFolderForm::showEvent(QShowEvent* event)
{
    QDialog::showEvent(event);
    FormShow();
}

// Refills the list from the current settings and keeps the selection by position, falling back to
// the first entry when the list has become shorter.
void TSyncDataFolderForm::FormShow()
{
    const int index = ComboBoxDb->currentIndex();
    ComboBoxDb->clear();
    for (const auto& [number, source] : env_.Settings()->AdoMap)
        ComboBoxDb->addItem(desktop::QFrom1253(source.AdoAlias));
    if (index >= 0 && index < ComboBoxDb->count())
        ComboBoxDb->setCurrentIndex(index);
    else if (ComboBoxDb->count() > 0)
        ComboBoxDb->setCurrentIndex(0);
    SetBusy(thread_ != nullptr);
}

// Clears the text only when a run starts, so the report of a finished run stays readable.
void TSyncDataFolderForm::SetBusy(bool busy)
{
    if (busy)
        Memo1->clear();
    ComboBoxDb->setEnabled(!busy);
    BitBtnOk->setEnabled(!busy);
    BitBtnCan->setEnabled(!busy);
    BitBtnStop->setEnabled(busy);
}

void TSyncDataFolderForm::BitBtnOkClick()
{
    // A worker that exists, even one whose end notice is still queued, blocks a second start.
    if (thread_ || ComboBoxDb->currentIndex() < 0)
        return;
    const std::string alias = desktop::QTo1253(ComboBoxDb->currentText());
    const auto settings = env_.Settings();
    const cPDFINDEX* found = nullptr;
    // The list holds aliases only, so the source is looked up again by name, and the first match
    // wins. It can be gone if the settings changed while the dialog was open.
    for (const auto& [number, source] : settings->AdoMap) {
        if (source.AdoAlias == alias) {
            found = &source;
            break;
        }
    }
    if (!found) {
        ShowMessage("Did not find an entry for " + alias);
        return;
    }
    // Queued calls may arrive after the dialog is gone. The guarded pointer is therefore tested
    // inside them, on the window thread, where the dialog is also destroyed.
    QPointer<TSyncDataFolderForm> self(this);
    cENVIRON* env = &env_;
    SetBusy(true);
    thread_ = std::make_unique<TSyncDataFoThread>(
        *found, [env](const std::string& line) { env->LogMessage(line); },
        [self](const std::string& line) {
            QMetaObject::invokeMethod(qApp, [self, line] {
                if (self)
                    self->Memo1->appendPlainText(desktop::QFrom1253(line));
            }, Qt::QueuedConnection);
        },
        [self] {
            QMetaObject::invokeMethod(qApp, [self] {
                if (self)
                    self->Finished();
            }, Qt::QueuedConnection);
        });
}

void TSyncDataFolderForm::BitBtnStopClick()
{
    // Waits on the window thread until the worker sees the flag; a move in progress is completed
    // first. The worker's callbacks only queue their work, so this wait cannot deadlock with them.
    // The buttons change when the queued Finished() arrives.
    thread_.reset();
}

void TSyncDataFolderForm::Finished()
{
    // Runs on the window thread, so joining the worker here is allowed; the worker has nothing
    // left to do but return.
    thread_.reset();
    SetBusy(false);
}

void TSyncDataFolderForm::closeEvent(QCloseEvent* event)
{
    thread_.reset();
    QDialog::closeEvent(event);
}

void TSyncDataFolderForm::reject()
{
    // Cancel is disabled during a run, but the Escape key also ends up here, so the worker has to
    // be stopped before the dialog closes.
    thread_.reset();
    QDialog::reject();
}
