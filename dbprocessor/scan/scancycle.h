// The scan cycle of the database processor: what runs every second on its
// main thread.
//
// Each cycle exports the price list once (the first cycle), runs the e-mail
// address and HR imports at their intervals, passes over the "delay"
// folders at the retry interval, and passes over every intake folder:
//
//   {TempAscii}/{definition}       *.dbt, *.dbi, *.dbe   -> the definition's TxtDbPref
//   {source folder}                *.dbt, *.dbi, *.dbe   -> the source's number
//   {source folder}                *_*.* document files   -> the source's number
//   {source folder}                *_*.ps PostScript      -> the source's number
//   {TempAscii}/{definition}/tax   *_?.txt tax files      -> the definition's TxtDbPref
//
// A pass lists its folder once, hands each due file to its filing routine
// (filingroutines.h) and, by the answer, deletes the file or moves it into
// the folder's "delay" subfolder; a file that fails in the delay pass stays
// there. Between files the pass lets the main window handle its messages,
// and ends after the current file once the stop flag is set. The files of
// the ".dbt" and ".dbi" passes are read on a thread of their own ahead of
// the pass (readahead.h).
//
// A pass reads the settings through the snapshot it takes at its start, so
// a reload in the middle of a pass (a message handled between files)
// changes nothing under it; the next pass sees the new settings.
#pragma once

#include "dbprocessor/scan/filingroutines.h"
#include "platform/base/winerror.h"
#include "platform/fs/filefind.h"
#include "support/environ/dailynote.h"
#include "support/environ/environ.h"

#include <atomic>
#include <cstdint>
#include <functional>
#include <initializer_list>
#include <memory>
#include <optional>
#include <set>
#include <string>
#include <vector>

// What a ".img" document file holds, by its first bytes.
enum class TImgType { Pdf, Xps, Zip, PostScript, Unknown };
// "%PDF" a PDF, "%!PS" PostScript, "PK" an XPS package or else a ZIP file
// (looked at with IsXpsPackage).
TImgType ImgTypeOf(const std::string& path, const std::string& first_bytes);

// True when the ZIP-format file is an XPS package: among its entries, the
// first parts of the names (split at "/" and "\") give "[Content_Types].xml"
// (a file) and "_rels" twice between them. The reasons it is not are logged.
bool IsXpsPackage(const std::string& path);

class cSCANCYCLE {
public:
    // stop is the main window's stop flag; pump lets the main window handle
    // its pending messages (a pass calls it before each file).
    cSCANCYCLE(cENVIRON& env, cFILINGROUTINES& routines, const std::atomic<bool>& stop,
               std::function<void()> pump);

    // One cycle (TMainForm::doOnTimer1).
    void doOnTimer1();
    // One pass over every folder, or over their "delay" subfolders.
    void processTimerEvent(bool delay);

    // The imports, when the program has them.
    cIMPORTS* Imports = nullptr;
    // Milliseconds between two passes over the "delay" folders
    // (DbRetryTimeout x 1000).
    std::atomic<std::uint32_t> RetryIntervalMs{600000};
    // The Windows error of the last failed folder or file call of a pass.
    platform::DWORD LastError = 0;

    // The passes, with the settings snapshot of the pass.
    void processTxtDir(const cSETTINGS& s, const std::string& folder, std::int32_t db, bool delay);
    void processDbTDir(const cSETTINGS& s, const std::string& folder, std::int32_t db, bool delay);
    void processDbiDir(const cSETTINGS& s, const std::string& folder, std::int32_t db, bool delay);
    void processDbeDir(const cSETTINGS& s, const std::string& folder, std::int32_t db, bool delay);
    void processTaxDir(const cSETTINGS& s, const std::string& folder, std::int32_t db, bool delay);
    void processPdfDir(const cSETTINGS& s, std::int32_t db, bool delay);
    void processPdfDirPS(const cSETTINGS& s, std::int32_t db, bool delay);

    // Moves the file into the "delay" subfolder of its folder (made when
    // missing), replacing a file of that name there. A move that fails
    // leaves the file where it is, for the next normal pass.
    void MoveToDelay(const std::string& path);

private:
    // Files of one group at most: a commit for so many documents, and a
    // run that a lost transaction sends back to be filed one by one.
    static constexpr std::size_t kGroupFiles = 500;
    // Bytes of one group's hand-off files at most, unless a single file is
    // longer: the group's texts go to the server in one statement, and the
    // server refuses (and drops the connection of) one longer than its
    // max_allowed_packet, 16 MB unless set otherwise.
    static constexpr std::uint64_t kGroupBytes = 4u << 20;
    // What a pass holds read ahead at most: small hand-off files are
    // read as far ahead as they go. A window of two groups, the thread
    // woken as the pass went on, saved far less of the filing time.
    static constexpr std::size_t kReadAheadBytes = 32u << 20;

    // The open group of a pass: opened at its first file, committed by
    // Commit, rolled back when the pass leaves without committing it.
    class cFILINGGROUP {
    public:
        cFILINGGROUP(cFILINGROUTINES& routines, std::int32_t db) : routines_(routines), db_(db) {}
        ~cFILINGGROUP()
        {
            if (open_)
                routines_.AbandonGroup();
        }
        cFILINGGROUP(const cFILINGGROUP&) = delete;
        cFILINGGROUP& operator=(const cFILINGGROUP&) = delete;
        // True when the next file goes into the group (opened now when
        // needed); false when the routines file one at a time.
        bool Open()
        {
            if (!open_ && !refused_) {
                open_ = routines_.BeginGroup(db_);
                refused_ = !open_;
            }
            return open_;
        }
        // True when what the group filed is lasting; the next file opens
        // a new group.
        bool Commit()
        {
            if (!open_)
                return false;
            open_ = false;
            refused_ = false;
            return routines_.CommitGroup();
        }

    private:
        cFILINGROUTINES& routines_;
        std::int32_t db_;
        bool open_ = false;
        bool refused_ = false;
    };

    // Whether a listed hand-off file is to be filed now: it has rested
    // DbtWaitTime and is still there, and its definition files into a
    // database (otherwise it is deleted, said when say_deleted).
    bool TakeHandOff(const cSETTINGS& s, const platform::FileInfo& entry, const std::string& path, std::int32_t db,
                     bool say_deleted);
    // The files of the listed hand-offs that the pass will take, a list for
    // each (its name with each of exts), in listing order: what a pass
    // reads ahead.
    static std::vector<std::vector<std::string>> DueFiles(const cSETTINGS& s, const std::string& folder,
                                                          const std::vector<platform::FileInfo>& entries,
                                                          std::int32_t db, std::initializer_list<const char*> exts);
    // The due files of a ".dbt" or ".dbi" pass (rested, still there) in
    // listing order until the stop flag: of a negative database number
    // deleted (logged when log_deleted), else filed alone when the
    // routines have no groups, or gathered into run, which file_run files
    // in the open group when it is full and at the end.
    void WalkTextFiles(const cSETTINGS& s, const std::string& folder, const std::vector<platform::FileInfo>& entries,
                       std::int32_t db, bool log_deleted, cFILINGGROUP& group, std::vector<std::string>& run,
                       const std::function<void(const std::string&)>& file_alone,
                       const std::function<void()>& file_run);
    // Lists folder/pattern; false (after logging what is not "no such
    // file" or "no such path") when there is nothing to walk.
    bool List(const std::string& folder, const char* pattern, const char* label, std::vector<platform::FileInfo>& out);
    // Pumps messages; true when the pass goes on.
    bool NextFile();
    // The first 4 bytes of a document file, opened without sharing: false
    // when another program holds it (silently) or it cannot be read or is
    // shorter (logged); LastError keeps the read's error.
    bool ReadHead(const std::string& path, std::string& head);
    void FileDocument(const cSETTINGS& s, const cPDFINDEX& source, std::string path, std::int32_t db, bool delay);
    // Deletes the notes that send the later files of a document printed
    // again to its row (filekey.h) once they are a day old and no file of
    // their document waits in the hand-off folder or its "delay" (the
    // delay passes look).
    void ExpireReprintNotes(const cSETTINGS& s, const std::string& handoff_folder);
    void DeleteLogged(const std::string& path);

    cENVIRON& env_;
    cFILINGROUTINES& routines_;
    const std::atomic<bool>& stop_;
    std::function<void()> pump_;

    bool price_list_done_ = false;
    platform::DWORD email_tick_ = 0;
    platform::DWORD hr_tick_ = 0;
    platform::DWORD delay_tick_ = 0;
    bool delay_pass_done_ = false;
    // While processTxtDir runs: the ".dbt" names its text pass listed. The
    // writers put a document's ".dbi" in place just before its ".dbt", so a
    // set can arrive between the text pass and the properties pass, or show
    // its ".dbi" alone for a moment; such a ".dbi" finds no row yet and, with
    // its text, waits for the next cycle instead of the retry interval of
    // "delay" (and its text is never filed without its document id).
    std::optional<std::set<std::string>> texts_listed_;
    // Files kept on purpose (fiscal files of a definition that files into
    // no database), told once a day.
    cDAILYNOTE kept_;
};
