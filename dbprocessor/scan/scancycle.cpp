/*
 * Moves hand-off files from the spool and source folders into the databases, one timer call at a
 * time. doOnTimer1 runs the imports that are due, then processTimerEvent over the "delay" folders
 * when their interval is up, and last over the intake folders. A pass lists a folder and leaves
 * the filing to routines_: a filed file is deleted, and one refused in a normal pass goes through
 * MoveToDelay. The text and properties passes gather files into groups with WalkTextFiles; files
 * answered Filed are deleted once the group commits, or else filed one by one. These two passes
 * share texts_listed_, so processTxtDir must run them in that order.
 */
#include "dbprocessor/scan/scancycle.h"

#include "dbprocessor/scan/debugtrace.h"
#include "dbprocessor/scan/filekey.h"
#include "dbprocessor/scan/readahead.h"
#include "platform/base/text.h"
#include "platform/base/time.h"
#include "platform/fs/file.h"
#include "platform/fs/fileops.h"
#include "support/decode/gzipfile.h"
#include "support/documents/unzip.h"
#include "support/environ/fileage.h"
#include "support/environ/logstream.h"
#include "support/text/pathnames.h"

#include <algorithm>
#include <exception>
#include <map>
#include <sstream>

namespace {

// Cuts at the last "/", so "/spool/12/a.dbt" gives "/spool/12"; a path without "/" gives an empty
// string.
std::string FolderOf(const std::string& path)
{
    const std::size_t slash = path.rfind('/');
    return slash == std::string::npos ? std::string() : path.substr(0, slash);
}

// How long properties without their row wait for a text that is not in
// place beside them yet before they go to "delay".
constexpr std::int32_t kTextOnItsWaySeconds = 2;

// Normal and delay passes run the same code and differ in the folder chosen here and in what they
// do with a file that fails.
std::string WithDelay(const std::string& folder, bool delay)
{
    return delay ? folder + "/delay" : folder;
}

// The spool root as a 1253 path without a trailing "/".
std::string SpoolRoot(const cSETTINGS& s)
{
    std::string root = platform::WideTo1253(s.TempAscii);
    // Strips a run of separators, so "/spool//" becomes "/spool"; the size test keeps a root that
    // is just "/" from becoming empty.
    while (root.size() > 1 && root.back() == '/')
        root.pop_back();
    return root;
}

// Whether a listed hand-off or document file has rested DbtWaitTime, so
// that its writer is done with it.
bool Rested(const cSETTINGS& s, const platform::FileInfo& entry)
{
    // A DbtWaitTime of zero or less switches the wait off, and the file's age is then not looked
    // at.
    return s.DbtWaitTime < 1 || IsFileOldEnough(entry.LastWriteTime, s.DbtWaitTime);
}

// Lends the routines the read-ahead of one pass, for as long as the pass
// runs.
class cLENTREADAHEAD {
public:
    cLENTREADAHEAD(cFILINGROUTINES& routines, std::vector<std::vector<std::string>> documents, std::size_t budget)
        : routines_(routines), ahead_(std::move(documents), budget)
    {
        // The pointer is lent in the body, when ahead_ is already built. The destructor takes it
        // back before ahead_ is destroyed, so routines_ is not left pointing at a dead object,
        // even when a pass ends by an exception.
        routines_.ReadAhead = &ahead_;
    }
    ~cLENTREADAHEAD() { routines_.ReadAhead = nullptr; }
    // A copy going out of scope would clear ReadAhead while the first object was still lending it.
    cLENTREADAHEAD(const cLENTREADAHEAD&) = delete;
    cLENTREADAHEAD& operator=(const cLENTREADAHEAD&) = delete;

private:
    cFILINGROUTINES& routines_;
    cREADAHEAD ahead_;
};

} // namespace

// Decides by the leading bytes alone, except for "PK", where the file itself is opened to tell an
// XPS package from a ZIP file. Fewer bytes than a mark needs simply do not match, so an empty
// string gives Unknown.
TImgType ImgTypeOf(const std::string& path, const std::string& first_bytes)
{
    if (first_bytes.compare(0, 4, "%PDF") == 0)
        return TImgType::Pdf;
    if (first_bytes.compare(0, 2, "PK") == 0)
        return IsXpsPackage(path) ? TImgType::Xps : TImgType::Zip;
    if (first_bytes.compare(0, 4, "%!PS") == 0)
        return TImgType::PostScript;
    return TImgType::Unknown;
}

bool IsXpsPackage(const std::string& path)
{
    HZIP hz = OpenZipFile(path, nullptr);
    if (!hz) {
        LogToEnviron("Failed to open ZIP file " + path);
        return false;
    }
    sZIPENTRY count;
    // Index -1 asks for the archive as a whole: count.Index then holds the number of entries,
    // which bounds the loop below.
    if (GetZipItem(hz, -1, &count) != ZR_OK) {
        LogToEnviron("GetZipItem failed!");
        CloseZip(hz);
        return false;
    }
    int found = 0;
    // Stopping at the second hit spares the rest of a large archive and keeps found from passing
    // 2, so the test for exactly 2 at the end is enough.
    for (int i = 0; i < count.Index && found < 2; ++i) {
        sZIPENTRY e;
        if (GetZipItem(hz, i, &e) != ZR_OK) {
            LogToEnviron("GetZipItem failed!");
            break;
        }
        // The first part of the stored name, separators in a run counting
        // as one and leading ones skipped.
        const std::string& name = e.StoredName.empty() ? e.Name : e.StoredName;
        // A name made only of separators has no first part and is passed over.
        const std::size_t start = name.find_first_not_of("/\\");
        if (start == std::string::npos)
            continue;
        const std::size_t end = name.find_first_of("/\\", start);
        // For "/_rels/.rels", start is 1 and end is 6, which gives "_rels". A name with no further
        // separator is taken to its end.
        const std::string first = name.substr(start, end == std::string::npos ? std::string::npos : end - start);
        if (platform::AnsiCompareText(first, "[Content_Types].xml") == 0 && !(e.Attributes & ZIP_ATTR_FOLDER))
            ++found;
        else if (platform::AnsiCompareText(first, "_rels") == 0)
            ++found;
    }
    // An entry that could not be read leaves the loop by break, so the handle is closed here on
    // that way too; the answer then rests on the entries counted so far.
    CloseZip(hz);
    return found == 2;
}

cSCANCYCLE::cSCANCYCLE(cENVIRON& env, cFILINGROUTINES& routines, const std::atomic<bool>& stop,
                       std::function<void()> pump)
    : env_(env), routines_(routines), stop_(stop), pump_(std::move(pump))
{
}

// The delay pass comes before the normal one, so a file that the normal pass puts into "delay" is
// not tried again within the same call. Each import and each pass has its own try block: a failure
// in one is logged and the next still runs.
void cSCANCYCLE::doOnTimer1()
{
    routines_.NewCycle();
    const std::shared_ptr<const cSETTINGS> s = env_.Settings();
    // The flag is set after the export returns, so an export that throws does not count as done.
    if (Imports && !price_list_done_) {
        Imports->DoReadPos();
        price_list_done_ = true;
    }

    auto logged = [this](const char* text, const std::exception& e) {
        std::ostringstream line;
        line << CLR("TMainForm::doOnTimer1") << text << e.what();
        env_.LogMessage(line);
    };

    if (Imports) {
        const platform::DWORD tick = platform::GetTickCount();
        // GetTickCount starts again from zero after about 49.7 days; a tick below the stored one
        // means that happened, and the import runs at once. Otherwise whole seconds must exceed
        // the interval: with 60, a difference of 60999 ms gives 60 and waits, while 61000 ms gives
        // 61 and runs.
        if (tick < email_tick_ || (tick - email_tick_) / 1000 > static_cast<platform::DWORD>(s->EmailScanInterval)) {
            try {
                Imports->processEmailScan();
                // Set only when the import returns normally, so one that throws is tried again in
                // the next cycle and not after a full interval.
                email_tick_ = tick;
            } catch (const std::exception& e) {
                logged("processEmailScan(0 error: ", e);
            }
        }
        if (tick < hr_tick_ || (tick - hr_tick_) / 1000 > static_cast<platform::DWORD>(s->HRScanInterval)) {
            try {
                Imports->processHRScan();
                // As with the e-mail import, a failed run leaves the old tick and so is due again
                // in the next cycle.
                hr_tick_ = tick;
            } catch (const std::exception& e) {
                logged("processHRScan(0 error: ", e);
            }
        }
    }

    const platform::DWORD tick = platform::GetTickCount();
    // delay_pass_done_ makes the first cycle run a delay pass whatever the tick count, so files
    // left in "delay" by an earlier run of the program are tried at the start. The unsigned
    // subtraction is used only when tick is not below delay_tick_.
    if (!delay_pass_done_ || tick < delay_tick_ || tick - delay_tick_ > RetryIntervalMs.load()) {
        try {
            processTimerEvent(true);
        } catch (const std::exception& e) {
            logged("processTimerEvent(true) error: ", e);
        }
        // Unlike the import ticks, this one is set after a failure as well, so a delay pass that
        // throws waits out the whole interval. The value was read before the pass, so the interval
        // counts from its start.
        delay_tick_ = tick;
        delay_pass_done_ = true;
    }
    try {
        processTimerEvent(false);
    } catch (const std::exception& e) {
        logged("processTimerEvent(false) error: ", e);
    }
}

// Walks the definitions' text folders, then for each source its texts, documents and PostScript
// files, and last the definitions' tax folders. The stop flag is tested between folders here and
// between files inside the passes.
void cSCANCYCLE::processTimerEvent(bool delay)
{
    // Every pass below works through the reference s, so this shared pointer has to live until the
    // last of them returns.
    const std::shared_ptr<const cSETTINGS> snapshot = env_.Settings();
    const cSETTINGS& s = *snapshot;
    // The bit of value 2 in DebugFlags turns the traces on; the other bits have no say here.
    const bool trace = (s.DebugFlags & 2) != 0;
    const std::string root = SpoolRoot(s);

    for (const cIFKEYMAP& map : s.Maps) {
        if (stop_)
            return;
        // The folder is named by the definition's Id, but the rows go to TxtDbPref: with root
        // "/spool" and Id 12 this is "/spool/12", or "/spool/12/delay" in a delay pass.
        const std::string folder = WithDelay(root + "/" + std::to_string(map.Id), delay);
        cDEBUG debug(trace, "processTxtDir(temp) " + std::to_string(map.TxtDbPref));
        processTxtDir(s, folder, map.TxtDbPref, delay);
    }
    for (const auto& [number, source] : s.AdoMap) {
        if (stop_)
            return;
        {
            cDEBUG debug(trace, "processTxtDir(rdbms) " + std::to_string(number));
            processTxtDir(s, WithDelay(source.SourceTempDir, delay), number, delay);
        }
        if (stop_)
            return;
        {
            cDEBUG debug(trace, "processPdfDir " + std::to_string(number));
            processPdfDir(s, number, delay);
        }
        // Comes after processPdfDir has tried the waiting documents again, so a note whose last
        // document was filed just now can go in the same pass.
        if (delay)
            ExpireReprintNotes(s, source.SourceTempDir);
        if (stop_)
            return;
        {
            cDEBUG debug(trace, "processPdfDirPS " + std::to_string(number));
            processPdfDirPS(s, number, delay);
        }
    }
    for (const cIFKEYMAP& map : s.Maps) {
        if (stop_)
            return;
        // The tax files have a "delay" folder of their own, "/spool/12/tax/delay" for Id 12, apart
        // from the one for the texts.
        const std::string folder = WithDelay(root + "/" + std::to_string(map.Id) + "/tax", delay);
        cDEBUG debug(trace, "processTaxDir " + std::to_string(map.TxtDbPref));
        processTaxDir(s, folder, map.TxtDbPref, delay);
    }
}

bool cSCANCYCLE::List(const std::string& folder, const char* pattern, const char* label,
                      std::vector<platform::FileInfo>& out)
{
    const std::string full = folder + "/" + pattern;
    const platform::DWORD err = platform::FindFiles(full, out);
    if (err == 0)
        return true;
    // A definition whose folder is missing or holds no matching file is an ordinary case, so these
    // two errors are neither logged nor kept in LastError.
    if (err != platform::ERROR_FILE_NOT_FOUND && err != platform::ERROR_PATH_NOT_FOUND) {
        LastError = err;
        std::ostringstream line;
        line << CLR(label) << "FindFirstFile(" << full << ") error " << static_cast<std::uint32_t>(err);
        env_.LogMessage(line);
    }
    return false;
}

// Messages are handled before the flag is read, so a stop that comes in with one of them takes
// effect before the next file is touched.
bool cSCANCYCLE::NextFile()
{
    if (pump_)
        pump_();
    return !stop_;
}

// Texts go first, then properties, then the ".dbe" files: processDbiDir compares its files with
// what the text pass listed.
void cSCANCYCLE::processTxtDir(const cSETTINGS& s, const std::string& folder, std::int32_t db, bool delay)
{
    // Gives texts_listed_ an empty set now and takes it away on every way out, including an early
    // return or an exception. Outside this function it has no value, which tells processDbiDir
    // that no text pass came before it.
    struct cLISTED {
        std::optional<std::set<std::string>>& listed;
        explicit cLISTED(std::optional<std::set<std::string>>& l) : listed(l) { listed.emplace(); }
        ~cLISTED() { listed.reset(); }
    } listed(texts_listed_);
    processDbTDir(s, folder, db, delay);
    if (stop_)
        return;
    processDbiDir(s, folder, db, delay);
    if (stop_)
        return;
    processDbeDir(s, folder, db, delay);
}

// Files texts in groups where the routines allow it. WalkTextFiles picks the files and calls the
// two lambdas: file_alone for a single text, file_run for a gathered run.
void cSCANCYCLE::processDbTDir(const cSETTINGS& s, const std::string& folder, std::int32_t db, bool delay)
{
    std::vector<platform::FileInfo> entries;
    if (!List(folder, "*.dbt", "TMainForm::processDbTDir", entries))
        return;
    // Taken from the whole listing before anything is filed, because filed texts are deleted: the
    // properties pass could not otherwise tell a text that was here and is gone from one that
    // never came.
    if (texts_listed_)
        for (const platform::FileInfo& entry : entries)
            texts_listed_->insert(entry.Name);
    // Row first, word index second, deletion last: a stop in between leaves the file in place to
    // be taken again, rather than losing it.
    auto file_alone = [&](std::string path) {
        if (routines_.processDbTFile(path, db)) {
            routines_.processDbTLex(path, db);
            platform::DeleteFile(path);
        } else if (!delay) {
            MoveToDelay(path);
        }
    };
    // Each text is read ahead together with the ".dbi" of the same name. Declared before group, so
    // it is destroyed after it, and a rollback still finds the read-ahead lent.
    cLENTREADAHEAD ahead(routines_, DueFiles(s, folder, entries, db, {".dbt", ".dbi"}), kReadAheadBytes);
    // If an exception leaves this function with the group open, its destructor rolls the group
    // back, and the files of the run are still on disk for a later pass.
    cFILINGGROUP group(routines_, db);
    std::vector<std::string> run; // taken into the open group, not yet handed on
    // Sorts the run by the answers: Filed texts wait for the commit, Alone texts are filed singly
    // after it, and the others go to "delay" in a normal pass or stay where they are in a delay
    // pass.
    auto file_run = [&] {
        if (run.empty())
            return;
        std::vector<std::string> paths = run;
        const std::vector<TGroupAnswer> answers = routines_.processDbTGroup(paths, db);
        std::vector<std::string> filed, alone;
        for (std::size_t i = 0; i < paths.size(); ++i) {
            // Should there be fewer answers than files, the files without one count as Wait, so
            // none is deleted without an answer.
            const TGroupAnswer answer = i < answers.size() ? answers[i] : TGroupAnswer::Wait;
            if (answer == TGroupAnswer::Filed)
                filed.push_back(paths[i]);
            else if (answer == TGroupAnswer::Alone)
                alone.push_back(paths[i]);
            else if (!delay)
                MoveToDelay(paths[i]);
        }
        // The word index of the new rows is lasting with them: a group
        // whose index cannot be written goes back whole, and its texts are
        // filed and indexed one by one.
        if (!filed.empty())
            routines_.processDbTLexGroup(filed, db);
        // The files may go only now: deleted before the commit, a text would be lost if the
        // transaction were rolled back.
        if (group.Commit()) {
            for (const std::string& path : filed)
                platform::DeleteFile(path);
        } else {
            for (const std::string& path : filed)
                file_alone(path);
        }
        // Held back until the group is closed, so that these texts are filed outside its
        // transaction.
        for (const std::string& path : alone)
            file_alone(path);
        run.clear();
    };
    // The false keeps the deletion of texts without a database out of the log; the ".dbi" and
    // ".dbe" passes do log theirs.
    WalkTextFiles(s, folder, entries, db, false, group, run, file_alone, file_run);
}

// Files the properties in groups, much as processDbTDir does the texts. The difference is in the
// lambda wait, which decides whether properties that cannot be filed yet stay for the next cycle
// or go to "delay" with their text.
void cSCANCYCLE::processDbiDir(const cSETTINGS& s, const std::string& folder, std::int32_t db, bool delay)
{
    std::vector<platform::FileInfo> entries;
    if (!List(folder, "*.dbi", "TMainForm::processDbiDir", entries))
        return;
    std::map<std::string, platform::FILETIME> written;
    // Keyed by the same folder + "/" + name that WalkTextFiles builds, so that wait can look up a
    // path's write time.
    for (const platform::FileInfo& entry : entries)
        written[folder + "/" + entry.Name] = entry.LastWriteTime;
    auto wait = [&](const std::string& path) {
        if (delay)
            return;
        // The text waits with its properties, so that both are filed
        // together once the row can be made. A text still on its way
        // makes the row in the next cycle: one that came after this
        // cycle's text pass, or one not yet in place beside properties
        // just put there (the writers put the ".dbi" first).
        const std::string text = ChangeFileExt(path, ".dbt");
        // Three cases. A text that is here but was not listed came after the text pass, so both
        // stay. With no text here or listed, properties younger than 2 seconds stay, and older
        // ones go to "delay". A text that was listed gives no reason to stay, whether it is still
        // here or already filed.
        if (texts_listed_) {
            const bool text_here = platform::FileExists(text);
            const bool text_seen = texts_listed_->count(ExtractFileName(text)) > 0;
            if (text_here && !text_seen)
                return;
            const auto when = written.find(path);
            if (!text_here && !text_seen && when != written.end() &&
                !IsFileOldEnough(when->second, kTextOnItsWaySeconds))
                return;
        }
        // Only a text still beside its properties can move with them; one that was filed or has
        // gone to "delay" already is not here any more.
        if (platform::FileExists(text))
            MoveToDelay(text);
        MoveToDelay(path);
    };
    auto file_alone = [&](const std::string& path) {
        if (routines_.processDbIdxFile(path, db))
            platform::DeleteFile(path);
        else
            wait(path);
    };
    cLENTREADAHEAD ahead(routines_, DueFiles(s, folder, entries, db, {".dbi"}), kReadAheadBytes);
    cFILINGGROUP group(routines_, db);
    std::vector<std::string> run;
    auto file_run = [&] {
        if (run.empty())
            return;
        const std::vector<TGroupAnswer> answers = routines_.processDbIdxGroup(run, db);
        std::vector<std::string> filed;
        for (std::size_t i = 0; i < run.size(); ++i) {
            const TGroupAnswer answer = i < answers.size() ? answers[i] : TGroupAnswer::Wait;
            if (answer == TGroupAnswer::Filed)
                filed.push_back(run[i]);
            else if (answer == TGroupAnswer::Alone)
                file_alone(run[i]);
            else
                wait(run[i]);
        }
        const bool committed = group.Commit();
        // After a lost commit the rows of the whole group are gone, so each file is filed again on
        // its own and goes through wait if that fails too.
        for (const std::string& path : filed) {
            if (committed)
                platform::DeleteFile(path);
            else
                file_alone(path);
        }
        run.clear();
    };
    WalkTextFiles(s, folder, entries, db, true, group, run, file_alone, file_run);
}

// For "a.dbt" with the extensions ".dbt" and ".dbi" the entry is the pair "a.dbt", "a.dbi";
// whether the second exists is not checked here. The choice is made before the walk, so a file
// that comes of age during the walk can be taken without being in these lists.
std::vector<std::vector<std::string>> cSCANCYCLE::DueFiles(const cSETTINGS& s, const std::string& folder,
                                                           const std::vector<platform::FileInfo>& entries,
                                                           std::int32_t db, std::initializer_list<const char*> exts)
{
    std::vector<std::vector<std::string>> due;
    // Files of a negative database number are deleted unread by TakeHandOff, so there is nothing
    // to read ahead.
    if (db < 0)
        return due;
    for (const platform::FileInfo& entry : entries) {
        if (entry.IsFolder() || !Rested(s, entry))
            continue;
        std::vector<std::string> files;
        for (const char* ext : exts)
            files.push_back(ChangeFileExt(folder + "/" + entry.Name, ext));
        due.push_back(std::move(files));
    }
    return due;
}

bool cSCANCYCLE::TakeHandOff(const cSETTINGS& s, const platform::FileInfo& entry, const std::string& path,
                             std::int32_t db, bool say_deleted)
{
    // The rest time is tested before the database number, so even a file that is only to be
    // deleted is left alone until its writer is done.
    if (!Rested(s, entry))
        return false;
    // Taken meanwhile by another hand (an operator, a second pass).
    if (!platform::FileExists(path))
        return false;
    if (db < 0) {
        if (say_deleted)
            env_.LogMessage("dbPref not found, deleting " + path);
        platform::DeleteFile(path);
        return false;
    }
    return true;
}

// Keeps run and the open group in step: a path is added only after Open succeeded, and file_run
// commits the group and empties run together. The next file then opens a new group. Once Open is
// refused it stays refused for this pass, and the files go one by one.
void cSCANCYCLE::WalkTextFiles(const cSETTINGS& s, const std::string& folder,
                               const std::vector<platform::FileInfo>& entries, std::int32_t db, bool log_deleted,
                               cFILINGGROUP& group, std::vector<std::string>& run,
                               const std::function<void(const std::string&)>& file_alone,
                               const std::function<void()>& file_run)
{
    std::uint64_t run_bytes = 0;
    for (const platform::FileInfo& entry : entries) {
        // A break and not a return: files already gathered are still filed and committed below
        // when the stop flag ends the walk.
        if (!NextFile())
            break;
        if (entry.IsFolder())
            continue;
        const std::string path = folder + "/" + entry.Name;
        if (!TakeHandOff(s, entry, path, db, log_deleted))
            continue;
        if (!group.Open()) {
            file_alone(path);
            continue;
        }
        // A file that would take the run over its bytes starts the next
        // one: only a file longer than that on its own makes a longer run.
        if (!run.empty() && run_bytes + entry.Size > kGroupBytes)
            file_run();
        // file_run empties run but cannot reach this local count, so the count is reset here when
        // a new run begins.
        if (run.empty())
            run_bytes = 0;
        run.push_back(path);
        run_bytes += entry.Size;
        if (run.size() >= kGroupFiles)
            file_run();
    }
    // Files the last, partly filled run; with nothing gathered, file_run returns at once.
    file_run();
}

// These files are filed one at a time, with neither a group nor read-ahead, so each answer is
// final and the file can be deleted at once.
void cSCANCYCLE::processDbeDir(const cSETTINGS& s, const std::string& folder, std::int32_t db, bool delay)
{
    std::vector<platform::FileInfo> entries;
    if (!List(folder, "*.dbe", "TMainForm::processDbeDir", entries))
        return;
    for (const platform::FileInfo& entry : entries) {
        if (!NextFile())
            return;
        if (entry.IsFolder())
            continue;
        const std::string path = folder + "/" + entry.Name;
        if (!TakeHandOff(s, entry, path, db, true))
            continue;
        if (routines_.processDbeFile(path, db))
            platform::DeleteFile(path);
        else if (!delay)
            MoveToDelay(path);
    }
}

void cSCANCYCLE::processTaxDir(const cSETTINGS&, const std::string& folder, std::int32_t db, bool delay)
{
    std::vector<platform::FileInfo> entries;
    if (!List(folder, "*_?.txt", "TMainForm::processTaxDir", entries))
        return;
    for (const platform::FileInfo& entry : entries) {
        if (!NextFile())
            return;
        // The length test protects the index size() - 5 just below.
        if (entry.IsFolder() || entry.Name.size() < 5)
            continue;
        const std::string path = folder + "/" + entry.Name;
        if (!platform::FileExists(path))
            continue;
        // The letter stands right before ".txt": "inv_b.txt" has 9 characters, so index 4 is "b",
        // which becomes "B". The cast to unsigned char keeps letters above 127 from turning
        // negative.
        const char letter = static_cast<char>(platform::AnsiUpperChar(
            static_cast<unsigned char>(entry.Name[entry.Name.size() - 5])));
        // Fiscal signature files are the records of signed documents: a
        // definition that files into no database keeps them where they are,
        // never deletes them unfiled, and says so once a day.
        if (db < 0 && (letter == 'B' || letter == 'C' || letter == 'D' || letter == 'S')) {
            if (kept_.Due(path))
                env_.LogMessage("Fiscal file " + path + " is kept: its document definition files into no database "
                                "(TxtDbPref " + std::to_string(db) + "); give the definition a database to file "
                                "it, or move the file to where the fiscal records are kept");
            continue;
        }
        // The "_b" file stands for a set: its "_a" and "_e" files are filed, deleted or moved with
        // it. Met on their own in the listing, those two match no branch and are left alone.
        if (letter == 'B') {
            // Drops the 6 characters of "_b.txt", so ".../inv_b.txt" leads to ".../inv_a.txt" and
            // ".../inv_e.txt".
            const std::string stem = path.substr(0, path.size() - 6);
            const std::string a = stem + "_a.txt";
            const std::string e = stem + "_e.txt";
            if (routines_.dbSaveABEtaxFile(path, db)) {
                platform::DeleteFile(path);
                platform::DeleteFile(a);
                platform::DeleteFile(e);
            } else if (!delay) {
                if (platform::FileExists(a))
                    MoveToDelay(a);
                if (platform::FileExists(e))
                    MoveToDelay(e);
                MoveToDelay(path);
            }
        } else if (letter == 'C' || letter == 'D' || letter == 'S') {
            if (routines_.dbSaveZtaxFile(path, db))
                platform::DeleteFile(path);
            else if (!delay)
                MoveToDelay(path);
        }
    }
}

// Files the documents of one source. A ".img" file first gets the extension its content calls for,
// and PostScript among them is turned into a PDF; path follows each renaming, so FileDocument gets
// the file as it is then named.
void cSCANCYCLE::processPdfDir(const cSETTINGS& s, std::int32_t db, bool delay)
{
    const auto source = s.AdoMap.find(db);
    if (source == s.AdoMap.end())
        return;
    const std::string folder = WithDelay(source->second.SourceTempDir, delay);
    std::vector<platform::FileInfo> entries;
    if (!List(folder, "*_*.*", "TMainForm::processPdfDir", entries))
        return;
    for (const platform::FileInfo& entry : entries) {
        if (!NextFile())
            return;
        // An empty file is left in place and looked at again in a later pass.
        if (entry.IsFolder() || entry.Size == 0)
            continue;
        if (!Rested(s, entry))
            continue;
        if (entry.Name.size() < 7 || !IsHandOffName(entry.Name))
            continue;
        std::string path = folder + "/" + entry.Name;
        const std::string ext = platform::AnsiLowerCase(ExtractFileExt(entry.Name));
        // Other extensions are passed over; ".ps" is among them, as processPdfDirPS takes those.
        if (ext != ".img") {
            if (ext != ".pdf" && ext != ".xps" && ext != ".zip" && ext != ".gz" && ext != ".csv")
                continue;
        } else {
            std::string head;
            if (!ReadHead(path, head))
                continue;
            const TImgType type = ImgTypeOf(path, head);
            const char* typed = type == TImgType::Pdf          ? ".pdf"
                                : type == TImgType::Xps        ? ".xps"
                                : type == TImgType::Zip        ? ".zip"
                                : type == TImgType::PostScript ? ".ps"
                                                               : nullptr;
            if (!typed) {
                env_.LogMessage("Unknown file type " + path);
                continue;
            }
            const std::string renamed = ChangeFileExt(path, typed);
            // The flags do not ask for an existing file to be replaced. When the move fails, the
            // file keeps its ".img" name and is met again in a later pass.
            if (env_.MoveFileVerify(path, renamed,
                                    platform::MOVEFILE_WRITE_THROUGH | platform::MOVEFILE_COPY_ALLOWED) != 0)
                continue;
            path = renamed;
            if (type == TImgType::PostScript) {
                const std::string pdf = ChangeFileExt(path, ".pdf");
                // When the conversion fails, path still names the ".ps" file and that is what gets
                // filed. The PostScript is deleted only once the PDF exists and CopyPsIfNeeded has
                // had its turn.
                if (env_.convert_ps2pdf(path, pdf)) {
                    CopyPsIfNeeded(&env_, path, pdf);
                    platform::DeleteFile(path);
                    path = pdf;
                }
            }
        }
        FileDocument(s, source->second, path, db, delay);
    }
}

void cSCANCYCLE::ExpireReprintNotes(const cSETTINGS& s, const std::string& handoff_folder)
{
    const std::string notes = ReprintNoteFolder(handoff_folder);
    std::vector<platform::FileInfo> entries;
    if (platform::FindFiles(notes + "/*.reprint", entries) != 0)
        return;
    for (const platform::FileInfo& note : entries) {
        if (note.IsFolder() || !IsFileOldEnough(note.LastWriteTime, kReprintNoteSeconds))
            continue;
        // The part before the first "_" narrows the search for files below; the station and
        // sequence number read from the names then decide whether a file belongs to the same
        // document.
        const std::string prefix = note.Name.substr(0, note.Name.find('_'));
        std::int32_t station = 0, seq_no = 0;
        GetStationSeqno(note.Name, s.StationId, station, seq_no);
        // A file of the document that still waits (its database was away)
        // needs the note to find its row.
        auto of_document = [&](const platform::FileInfo& entry) {
            std::int32_t st = 0, sn = 0;
            GetStationSeqno(entry.Name, s.StationId, st, sn);
            return !entry.IsFolder() && st == station && sn == seq_no;
        };
        bool waiting = false;
        // Both folders are searched, since a document may be waiting for its first try or for a
        // retry; the second search is skipped once a file is found.
        for (const std::string& folder : {handoff_folder, handoff_folder + "/delay"}) {
            std::vector<platform::FileInfo> files;
            waiting = waiting || (platform::FindFiles(folder + "/" + prefix + "_*", files) == 0 &&
                                  std::any_of(files.begin(), files.end(), of_document));
        }
        if (!waiting)
            platform::DeleteFile(notes + "/" + note.Name);
    }
}

// Works on the ".ps" files that processPdfDir passes over. There is no rest time here; instead,
// ReadHead opens the file without sharing, which fails while another program has it open.
void cSCANCYCLE::processPdfDirPS(const cSETTINGS& s, std::int32_t db, bool delay)
{
    const auto source = s.AdoMap.find(db);
    if (source == s.AdoMap.end())
        return;
    const std::string folder = WithDelay(source->second.SourceTempDir, delay);
    std::vector<platform::FileInfo> entries;
    if (!List(folder, "*_*.ps", "TMainForm::processPdfDirPS", entries))
        return;
    for (const platform::FileInfo& entry : entries) {
        if (!NextFile())
            return;
        if (entry.IsFolder() || entry.Size == 0 || entry.Name.size() <= 6 || !IsHandOffName(entry.Name))
            continue;
        std::string path = folder + "/" + entry.Name;
        std::string head;
        if (!ReadHead(path, head))
            continue;
        if (head != "%!PS") {
            env_.LogMessage("Unknown file type " + path);
            continue;
        }
        // Copied before the conversion, because the ".ps" file is deleted once its PDF is made.
        if (s.keep_ps_for != 0) {
            // The keep folder is "pskeep" inside the spool root, whether or
            // not the setting ends with a separator.
            platform::CopyFile(path, SpoolRoot(s) + "/pskeep/" + entry.Name, false);
        }
        const std::string pdf = ChangeFileExt(path, ".pdf");
        if (env_.convert_ps2pdf(path, pdf)) {
            CopyPsIfNeeded(&env_, path, pdf);
            platform::DeleteFile(path);
            path = pdf;
        }
        // Gets the PDF, or the ".ps" file itself when the conversion failed.
        FileDocument(s, source->second, path, db, delay);
    }
}

bool cSCANCYCLE::ReadHead(const std::string& path, std::string& head)
{
    head.assign(4, '\0');
    {
        // The inner block closes the file before the function returns; the callers go on to
        // rename, convert or delete it, and a handle opened without sharing would stand in their
        // way.
        platform::FileHandle file;
        if (file.Open(path, platform::GENERIC_READ | platform::GENERIC_WRITE, 0, platform::OPEN_EXISTING) != 0)
            return false;
        std::size_t got = 0;
        LastError = file.Read(head.data(), head.size(), &got);
        // Cut to what was really read, so a file of 3 bytes fails the length test below even when
        // the read reports no error.
        head.resize(got);
    }
    if (LastError != 0 || head.size() < 4) {
        std::ostringstream line;
        line << "Error " << static_cast<std::uint32_t>(LastError) << " while reading file " << path;
        env_.LogMessage(line);
        return false;
    }
    return true;
}

// With PdfZip set, a packed copy is filed in place of the document: "x.pdf" goes in as "x.pdf.gz".
// The original stays until that succeeds, so a retry can always pack it afresh.
void cSCANCYCLE::FileDocument(const cSETTINGS&, const cPDFINDEX& source, std::string path, std::int32_t db,
                              bool delay)
{
    if (!source.PdfZip) {
        if (routines_.processPdfFile(path, db))
            platform::DeleteFile(path);
        else if (!delay)
            MoveToDelay(path);
        return;
    }
    const std::string packed = path + ".gz";
    if (GzipFile(platform::WideFrom1253(path), platform::WideFrom1253(packed))) {
        if (routines_.processPdfFile(packed, db)) {
            DeleteLogged(packed);
            DeleteLogged(path);
        } else {
            // The packed copy must not stay behind: ".gz" is one of the extensions processPdfDir
            // takes, so it could be picked up as a document of its own.
            platform::DeleteFile(packed);
            if (!delay)
                MoveToDelay(path);
        }
        return;
    }
    // A document that cannot be packed gets a second chance in the delay pass; if packing fails
    // there as well, it is filed unpacked rather than left waiting.
    if (!delay) {
        MoveToDelay(path);
        return;
    }
    env_.LogMessage("Failed to compress " + path + " into " + packed);
    if (routines_.processPdfFile(path, db))
        DeleteLogged(path);
}

void cSCANCYCLE::DeleteLogged(const std::string& path)
{
    // DeleteFile gives 0 on success, so the branch is entered only with an error code.
    if (const platform::DWORD err = platform::DeleteFile(path)) {
        std::ostringstream line;
        line << "Failed to delete " << path << ", error " << static_cast<std::uint32_t>(err);
        env_.LogMessage(line);
    }
}

void cSCANCYCLE::MoveToDelay(const std::string& path)
{
    // The folder is derived from the file's own path, so a file already in "delay" would land in
    // "delay/delay"; the passes therefore call this only when delay is false.
    const std::string delay = FolderOf(path) + "/delay";
    if (!platform::DirectoryExists(delay))
        platform::ForceDirectories(delay);
    // Looked at again because the folder may not have been made; the file then stays where it is.
    if (!platform::DirectoryExists(delay))
        return;
    env_.MoveFileVerify(path, delay + "/" + ExtractFileName(path),
                        platform::MOVEFILE_WRITE_THROUGH | platform::MOVEFILE_REPLACE_EXISTING);
}
