// Hand-off sets: what one parsed document leaves for the database
// processor in a hand-off folder under one base name: its text (".dbt"),
// its properties (".dbi", name=value lines ended by CR LF) and a copy of
// the document file.
//
// The database processor takes every ".dbt", ".dbi" and document file it
// finds, so a set must never show half-written. Each member is written
// under a temporary name in its own folder (its final name followed by
// ".tmp", which no reader of the folder takes) and the set is renamed into
// place only when every member is complete: the members go last-added
// first, so that the text file, which starts the filing of the document,
// arrives after its properties and its copy. A set that is not committed
// leaves nothing behind.
#pragma once

#include "platform/base/winerror.h"

#include <condition_variable>
#include <functional>
#include <mutex>
#include <optional>
#include <string>
#include <thread>
#include <vector>

class cHANDOFFSET {
public:
    cHANDOFFSET() = default;
    // Removes every temporary file of a set that was not committed.
    ~cHANDOFFSET();
    cHANDOFFSET(const cHANDOFFSET&) = delete;
    cHANDOFFSET& operator=(const cHANDOFFSET&) = delete;
    // The members go with the set; the set moved from is empty.
    cHANDOFFSET(cHANDOFFSET&& other) noexcept;

    // Adds a member whose final path is final_path (1253 text) and returns
    // the temporary path it is written under. A member added with replace
    // false must not exist: writing it and putting it into place fail when
    // its final name is taken.
    std::string Add(const std::string& final_path, bool replace);

    // Writes bytes as the member's temporary file, made anew and shared
    // with nobody while it is written. 0 or the Windows error:
    // ERROR_FILE_EXISTS (80) for a member that may not replace a file whose
    // final name is taken. created (when given) tells whether the file was
    // made, so that a failure to make it and one to fill it can be told apart.
    platform::DWORD Write(const std::string& temp_path, const std::string& bytes, bool* created = nullptr);
    // Copies a file into the member's temporary file. 0 or the Windows error.
    platform::DWORD Copy(const std::string& source, const std::string& temp_path);

    // Flushes every member to the disk and renames it into place, the last
    // added first, with write-through. On a failure the members already in
    // place are taken back and the set stays uncommitted; failed_path names
    // the member whose move failed. 0 or the Windows error.
    platform::DWORD Commit(std::string& failed_path);

    // Removes the temporary files; the set is then empty.
    void Discard();

    // The final path of a member given by its temporary path (the path
    // itself when it is no member).
    std::string FinalPath(const std::string& temp_path) const;

private:
    struct Member {
        std::string Final;
        std::string Temp;
        bool Replace = true;
    };
    const Member* Find(const std::string& temp_path) const;

    std::vector<Member> members_;
    bool committed_ = false;
};

// Commits hand-off sets on a thread of its own, one after the other in the
// order they were given, so that whoever writes them need not wait for the
// disk: each set is flushed and renamed into place there as Commit does
// (every member on the disk before any shows, each rename with
// write-through), and then its follow-up runs there with Commit's result.
// A set is taken once the one before is in place and its follow-up done:
// the sets never pile up, so each follows what its writer did before it
// (a document's PDF, say) as closely as when the writer committed it
// itself, and the writer waits only when the disk is slower than its work
// on the next set.
class cHANDOFFQUEUE {
public:
    // error: Commit's result; failed_path: the member whose move failed.
    using cDONE = std::function<void(platform::DWORD error, const std::string& failed_path)>;

    cHANDOFFQUEUE();
    // Commits what was given, then ends its thread.
    ~cHANDOFFQUEUE();
    cHANDOFFQUEUE(const cHANDOFFQUEUE&) = delete;
    cHANDOFFQUEUE& operator=(const cHANDOFFQUEUE&) = delete;

    // Hands over the set (its members written) and its follow-up, once the
    // set before is done.
    void Commit(cHANDOFFSET set, cDONE done);
    // Returns once every set given so far is committed and its follow-up
    // has run.
    void Drain();

private:
    struct cENTRY {
        cHANDOFFSET Set;
        cDONE Done;
    };
    void Run();

    std::mutex lock_;
    std::condition_variable changed_;
    std::optional<cENTRY> waiting_; // the one set given and not yet taken
    bool busy_ = false; // a set is being committed
    bool ending_ = false;
    std::thread thread_;
};
