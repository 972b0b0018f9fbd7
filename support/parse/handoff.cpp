/*
 * Puts a group of files in place together, and does so on a worker thread if wanted. In a
 * cHANDOFFSET, Add hands out a temporary path, Write or Copy fills it, and Commit flushes all
 * members and then renames them; the destructor deletes what was never committed. cHANDOFFQUEUE
 * passes one set at a time to its thread. Writer and worker share waiting_, busy_ and ending_
 * under lock_, and wait on changed_ for their turn.
 */
#include "support/parse/handoff.h"

#include "platform/fs/file.h"
#include "platform/fs/filefind.h"
#include "platform/fs/fileops.h"

using namespace platform;

namespace {

constexpr const char* kTempSuffix = ".tmp";

// Leaves err as the thread's last error, as the file calls do.
DWORD Result(DWORD err)
{
    SetLastError(err);
    return err;
}

} // namespace

cHANDOFFSET::~cHANDOFFSET()
{
    if (!committed_)
        Discard();
}

cHANDOFFSET::cHANDOFFSET(cHANDOFFSET&& other) noexcept
    : members_(std::move(other.members_)), committed_(other.committed_)
{
    // An emptied source has no temporary files left for its destructor to delete from under the
    // new owner.
    other.members_.clear();
}

std::string cHANDOFFSET::Add(const std::string& final_path, bool replace)
{
    // Adding to a committed set opens it again; otherwise the destructor would leave the new
    // temporary file behind.
    committed_ = false;
    members_.push_back(Member{final_path, final_path + kTempSuffix, replace});
    return members_.back().Temp;
}

// The pointer leads into members_ and is good only until the set is next changed.
const cHANDOFFSET::Member* cHANDOFFSET::Find(const std::string& temp_path) const
{
    for (const Member& m : members_)
        if (m.Temp == temp_path)
            return &m;
    return nullptr;
}

std::string cHANDOFFSET::FinalPath(const std::string& temp_path) const
{
    const Member* m = Find(temp_path);
    return m ? m->Final : temp_path;
}

DWORD cHANDOFFSET::Write(const std::string& temp_path, const std::string& bytes, bool* created)
{
    if (created)
        *created = false;
    const Member* m = Find(temp_path);
    // An early answer before any work is done. A name taken later is still caught, because Commit
    // moves such a member without the replace flag.
    if (m && !m->Replace && FileExists(m->Final))
        return Result(ERROR_FILE_EXISTS);
    FileHandle file;
    DWORD err = file.Open(temp_path, GENERIC_WRITE, 0, CREATE_ALWAYS);
    if (err != ERROR_SUCCESS)
        return err;
    if (created)
        *created = true;
    err = file.Write(bytes.data(), bytes.size());
    // Closed before the deletion below, and so that Commit can open the file again.
    file.Close();
    if (err != ERROR_SUCCESS)
        DeleteFile(temp_path);
    // The deletion may have changed the thread's last error; this puts the write's result back.
    return Result(err);
}

DWORD cHANDOFFSET::Copy(const std::string& source, const std::string& temp_path)
{
    const Member* m = Find(temp_path);
    if (m && !m->Replace && FileExists(m->Final))
        return Result(ERROR_FILE_EXISTS);
    return CopyFile(source, temp_path, false);
}

DWORD cHANDOFFSET::Commit(std::string& failed_path)
{
    failed_path.clear();
    // Every member reaches the disk before any of them shows.
    for (const Member& m : members_) {
        FileHandle file;
        // A member that was added but never written fails here, before any rename has made a part
        // of the set visible.
        DWORD err = file.Open(m.Temp, GENERIC_WRITE, 0, OPEN_EXISTING);
        if (err == ERROR_SUCCESS)
            err = file.Flush();
        if (err != ERROR_SUCCESS) {
            failed_path = m.Final;
            return err;
        }
    }
    std::size_t placed = 0;
    DWORD err = ERROR_SUCCESS;
    // A failing move breaks out before placed is raised, so it counts only the successes. With A,
    // B and C added, C and B move first; if A then fails, placed is 2.
    for (auto it = members_.rbegin(); it != members_.rend(); ++it, ++placed) {
        const DWORD flags = MOVEFILE_WRITE_THROUGH | (it->Replace ? DWORD{MOVEFILE_REPLACE_EXISTING} : DWORD{0});
        err = MoveFileEx(it->Temp, it->Final, flags);
        if (err != ERROR_SUCCESS) {
            failed_path = it->Final;
            break;
        }
    }
    if (err == ERROR_SUCCESS) {
        committed_ = true;
        members_.clear();
        return Result(ERROR_SUCCESS);
    }
    // Takes back what went into place, so that no part of the set stays.
    for (std::size_t i = 0; i < placed; ++i) {
        // Walks the same order as the moves: with three members and placed 2, indexes 2 and 1.
        const Member& m = members_[members_.size() - 1 - i];
        // Back under their temporary names, the members can be committed again or removed by
        // Discard.
        MoveFileEx(m.Final, m.Temp, MOVEFILE_REPLACE_EXISTING);
    }
    return Result(err);
}

void cHANDOFFSET::Discard()
{
    for (const Member& m : members_)
        DeleteFile(m.Temp);
    members_.clear();
}

// Run starts at once and uses the other members, so thread_ has to remain the last one declared.
cHANDOFFQUEUE::cHANDOFFQUEUE() : thread_([this] { Run(); }) {}

cHANDOFFQUEUE::~cHANDOFFQUEUE()
{
    {
        // Set under the lock, so the worker can't miss it between testing its condition and going
        // to sleep.
        std::lock_guard<std::mutex> hold(lock_);
        ending_ = true;
    }
    changed_.notify_all();
    thread_.join();
}

// A follow-up must not call this or Drain: it runs while busy_ is true, on the one thread that
// clears it, and would wait forever.
void cHANDOFFQUEUE::Commit(cHANDOFFSET set, cDONE done)
{
    std::unique_lock<std::mutex> hold(lock_);
    changed_.wait(hold, [this] { return !waiting_ && !busy_; });
    waiting_.emplace(cENTRY{std::move(set), std::move(done)});
    // Wakes all, because writers and the worker wait on the same variable and a single wake-up
    // could reach the wrong one.
    changed_.notify_all();
}

void cHANDOFFQUEUE::Drain()
{
    std::unique_lock<std::mutex> hold(lock_);
    changed_.wait(hold, [this] { return !waiting_ && !busy_; });
}

void cHANDOFFQUEUE::Run()
{
    std::unique_lock<std::mutex> hold(lock_);
    for (;;) {
        changed_.wait(hold, [this] { return waiting_ || ending_; });
        // A waiting set is taken even when ending_ is set, so the destructor's join covers it.
        if (!waiting_)
            return; // ending, and nothing is left
        {
            cENTRY entry = std::move(*waiting_);
            waiting_.reset();
            // Changed under the same lock as waiting_, so Drain never finds both clear while a set
            // is in hand.
            busy_ = true;
            hold.unlock();
            std::string failed;
            const DWORD err = entry.Set.Commit(failed);
            // An exception leaving the thread's function would end the whole process.
            try {
                if (entry.Done)
                    entry.Done(err, failed);
            } catch (...) {
                // The sets behind it are committed all the same.
            }
        } // an uncommitted set's temporary files go with it
        // The entry is destroyed by now, so leftover temporary files have been dealt with before
        // Drain returns.
        hold.lock();
        busy_ = false;
        changed_.notify_all();
    }
}
