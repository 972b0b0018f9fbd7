// FileHandle: dispositions, share modes and byte-range locks between
// handles, threads and processes (the second process is helper_file).
#include "platform/fs/file.h"
#include "platform/tests/scratch.h"

#include <gtest/gtest.h>

#include <atomic>
#include <csignal>
#include <cstring>
#include <fcntl.h>
#include <fstream>
#include <latch>
#include <poll.h>
#include <spawn.h>
#include <sstream>
#include <sys/wait.h>
#include <thread>
#include <unistd.h>
#include <vector>

// Handed to posix_spawn, so that the helper runs in the same environment as the test.
extern char** environ;

using namespace platform;

namespace {

constexpr DWORD R = GENERIC_READ;
constexpr DWORD W = GENERIC_WRITE;
constexpr DWORD RW = GENERIC_READ | GENERIC_WRITE;
constexpr DWORD SR = FILE_SHARE_READ;
constexpr DWORD SRW = FILE_SHARE_READ | FILE_SHARE_WRITE;
// Does not wait: a range held by another handle is answered with ERROR_LOCK_VIOLATION at once, so
// a contended attempt cannot hang the test.
constexpr DWORD XLOCK = LOCKFILE_EXCLUSIVE_LOCK | LOCKFILE_FAIL_IMMEDIATELY;
// Differs from every result the tests expect of a call, so silence is never taken for an answer.
constexpr DWORD NO_REPLY = 0xFFFFFFFFu;

// helper_file as a child process, spoken to through its stdin and stdout.
class Helper {
public:
    Helper()
    {
        const std::string program = TestHelperProgram("platform_helper_file");
        int in[2], out[2];
        // O_CLOEXEC keeps the test's pipe ends out of its children. A second helper would
        // otherwise inherit the write end of the first one's stdin, and the first would not see
        // the end of its input when the test closes its own copy.
        if (pipe2(in, O_CLOEXEC) != 0 || pipe2(out, O_CLOEXEC) != 0)
            throw std::runtime_error("pipe");
        posix_spawn_file_actions_t actions;
        posix_spawn_file_actions_init(&actions);
        // The duplicates made at 0 and 1 do not carry the close-on-exec flag, so these two ends
        // alone reach the helper.
        posix_spawn_file_actions_adddup2(&actions, in[0], 0);
        posix_spawn_file_actions_adddup2(&actions, out[1], 1);
        char* argv[] = {const_cast<char*>(program.c_str()), nullptr};
        const int rc = posix_spawn(&pid_, program.c_str(), &actions, nullptr, argv, environ);
        posix_spawn_file_actions_destroy(&actions);
        ::close(in[0]);
        ::close(out[1]);
        to_child_ = in[1];
        from_child_ = out[0];
        // posix_spawn returns the error number itself, so the message is made from rc and not from
        // errno.
        if (rc != 0)
            throw std::runtime_error("cannot start " + program + ": " + std::strerror(rc));
    }
    // Closing the pipe to the child ends its command loop, so it exits by itself. The close has to
    // come before waitpid, which would otherwise wait for a process that is still reading.
    ~Helper()
    {
        ::close(to_child_);
        ::close(from_child_);
        // After Kill the process is reaped already and pid_ is -1; waitpid(-1) would wait for any
        // child, another Helper's included.
        if (pid_ > 0) {
            int status = 0;
            waitpid(pid_, &status, 0);
        }
    }
    Helper(const Helper&) = delete;
    Helper& operator=(const Helper&) = delete;

    // Sends a command without waiting for its answer, so that several helpers can be busy at once
    // or one can be left blocked in a lock. Every command sent has one answer to be fetched with
    // Reply, in the order of sending.
    void Send(const std::string& line)
    {
        const std::string text = line + "\n";
        ASSERT_EQ(::write(to_child_, text.data(), text.size()), static_cast<ssize_t>(text.size()));
    }
    // The next answer, or NO_REPLY when none came within timeout_ms (a limit
    // that only keeps a broken helper from hanging the test).
    DWORD Reply(int timeout_ms = 30000)
    {
        // A read may bring part of a line or several lines, so bytes collect in buffer_ until a
        // newline is there. With "0\n32\n" read at once, this call returns 0 and the next returns
        // 32 without reading. The timeout starts afresh with each poll.
        for (;;) {
            const auto eol = buffer_.find('\n');
            if (eol != std::string::npos) {
                const DWORD value = static_cast<DWORD>(std::stoul(buffer_.substr(0, eol)));
                buffer_.erase(0, eol + 1);
                return value;
            }
            pollfd p{from_child_, POLLIN, 0};
            if (poll(&p, 1, timeout_ms) <= 0)
                return NO_REPLY;
            char chunk[256];
            const ssize_t n = ::read(from_child_, chunk, sizeof chunk);
            // A read of 0 bytes means that the helper has ended and closed its stdout.
            if (n <= 0)
                return NO_REPLY;
            buffer_.append(chunk, static_cast<std::size_t>(n));
        }
    }
    // Must not be used while an earlier answer is outstanding: Reply would return that one
    // instead.
    DWORD Call(const std::string& line)
    {
        Send(line);
        return Reply();
    }
    // With the default OPEN_ALWAYS the helper can be the first to open a file, creating it when it
    // is missing.
    DWORD Open(const std::string& path, DWORD access, DWORD share, DWORD disposition = OPEN_ALWAYS)
    {
        return Call(OpenCommand(path, access, share, disposition));
    }
    static std::string OpenCommand(const std::string& path, DWORD access, DWORD share, DWORD disposition)
    {
        std::ostringstream s;
        // The path goes last because the helper takes the rest of the line for it, blanks
        // included.
        s << "open " << access << ' ' << share << ' ' << disposition << ' ' << path;
        return s.str();
    }
    // Ends the helper without letting it close its handle. Waiting for it here means that the
    // process is gone, and its open files with it, when the caller tests what became of its locks.
    void Kill()
    {
        ::kill(pid_, SIGKILL);
        int status = 0;
        waitpid(pid_, &status, 0);
        pid_ = -1;
    }

private:
    pid_t pid_ = -1;
    int to_child_ = -1;
    int from_child_ = -1;
    std::string buffer_;
};

// Lets threads threads call attempt(i) at the same moment while the helper
// processes carry out the command sent to them before; exactly one of them
// all may succeed, the others must fail with loser_error.
template <class Attempt, std::size_t N>
void ExpectOneWinner(int threads, Attempt attempt, Helper* (&processes)[N], DWORD loser_error, int round)
{
    // Each thread writes only its own element, and the elements are read after the joins, so no
    // mutex is needed.
    std::vector<DWORD> results(threads);
    std::latch start(threads);
    std::vector<std::thread> workers;
    for (int i = 0; i < threads; ++i)
        workers.emplace_back([&, i] {
            // No thread goes on before all have arrived, which brings the attempts as close
            // together as possible.
            start.arrive_and_wait();
            results[i] = attempt(i);
        });
    for (auto& t : workers)
        t.join();
    // Each helper must have been sent exactly one command. One that stays silent adds NO_REPLY,
    // which is neither a win nor loser_error and so fails the test.
    for (Helper* p : processes)
        results.push_back(p->Reply());
    // With 4 threads and 2 helpers there are six results: one 0 and five times loser_error. This
    // holds only if the winner keeps what it got until all have tried, so attempt must not release
    // it.
    int winners = 0;
    for (DWORD r : results) {
        if (r == 0)
            ++winners;
        else
            EXPECT_EQ(r, loser_error) << "round " << round;
    }
    EXPECT_EQ(winners, 1) << "round " << round;
}

std::uint64_t SizeOf(const std::string& path)
{
    // The error_code form turns a missing file into ~0 instead of an exception, the value the
    // cases use for "no file".
    std::error_code ec;
    const auto size = std::filesystem::file_size(path, ec);
    return ec ? ~0ull : size;
}

} // namespace

// --- Dispositions ----------------------------------------------------------

TEST(FileOpen, DispositionsGiveWindowsResults)
{
    ScratchFolder dir;
    enum Setup { Missing, Existing, NoFolder, Folder };
    struct Case {
        const char* what;
        Setup setup;
        DWORD disposition;
        DWORD result;
        // Kept apart from result because a successful open can still report something:
        // CREATE_ALWAYS and OPEN_ALWAYS return 0 on an existing file but leave
        // ERROR_ALREADY_EXISTS.
        DWORD last_error;
        std::uint64_t size_after; // ~0: no file
    };
    // An existing file starts as the 3 bytes "abc", so a size of 3 afterwards means untouched and
    // 0 means newly made or emptied.
    const Case cases[] = {
        {"create new, exists", Existing, CREATE_NEW, ERROR_FILE_EXISTS, ERROR_FILE_EXISTS, 3},
        {"create new, missing", Missing, CREATE_NEW, 0, 0, 0},
        {"create always, exists", Existing, CREATE_ALWAYS, 0, ERROR_ALREADY_EXISTS, 0},
        {"create always, missing", Missing, CREATE_ALWAYS, 0, 0, 0},
        {"open existing, exists", Existing, OPEN_EXISTING, 0, 0, 3},
        {"open existing, missing", Missing, OPEN_EXISTING, ERROR_FILE_NOT_FOUND, ERROR_FILE_NOT_FOUND, ~0ull},
        {"open always, exists", Existing, OPEN_ALWAYS, 0, ERROR_ALREADY_EXISTS, 3},
        {"open always, missing", Missing, OPEN_ALWAYS, 0, 0, 0},
        {"truncate, exists", Existing, TRUNCATE_EXISTING, 0, 0, 0},
        {"truncate, missing", Missing, TRUNCATE_EXISTING, ERROR_FILE_NOT_FOUND, ERROR_FILE_NOT_FOUND, ~0ull},
        {"open existing, no folder", NoFolder, OPEN_EXISTING, ERROR_PATH_NOT_FOUND, ERROR_PATH_NOT_FOUND, ~0ull},
        {"open always, no folder", NoFolder, OPEN_ALWAYS, ERROR_PATH_NOT_FOUND, ERROR_PATH_NOT_FOUND, ~0ull},
        {"create new, no folder", NoFolder, CREATE_NEW, ERROR_PATH_NOT_FOUND, ERROR_PATH_NOT_FOUND, ~0ull},
        {"a folder", Folder, OPEN_EXISTING, ERROR_ACCESS_DENIED, ERROR_ACCESS_DENIED, ~0ull},
        {"bad disposition", Existing, 6, ERROR_INVALID_PARAMETER, ERROR_INVALID_PARAMETER, 3},
    };
    int n = 0;
    for (const auto& c : cases) {
        // Every case gets a name of its own, so what one leaves behind cannot change the next.
        std::string path = dir / ("f" + std::to_string(++n));
        if (c.setup == Existing)
            WriteFileText(path, "abc");
        if (c.setup == NoFolder)
            path = dir / "missing/f";
        if (c.setup == Folder)
            std::filesystem::create_directory(path);
        FileHandle f;
        // A value no case expects: an open that succeeds without setting the last error to 0 is
        // noticed.
        SetLastError(12345);
        EXPECT_EQ(f.Open(path, RW, SRW, c.disposition), c.result) << c.what;
        EXPECT_EQ(GetLastError(), c.last_error) << c.what;
        EXPECT_EQ(f.IsOpen(), c.result == 0) << c.what;
        f.Close();
        // file_size gives no dependable value for a folder, so that case is checked by its results
        // alone.
        if (c.setup != Folder) {
            EXPECT_EQ(SizeOf(path), c.size_after) << c.what;
        }
    }
}

TEST(FileOpen, TruncateNeedsWriteAccess)
{
    ScratchFolder dir;
    WriteFileText(dir / "f", "abc");
    FileHandle f;
    EXPECT_EQ(f.Open(dir / "f", R, SRW, TRUNCATE_EXISTING), ERROR_INVALID_PARAMETER);
    // The refusal must come before anything is cut.
    EXPECT_EQ(SizeOf(dir / "f"), 3u);
}

TEST(FileOpen, RefusedCreateAlwaysLeavesTheFileWhole)
{
    ScratchFolder dir;
    WriteFileText(dir / "f", "keep me");
    FileHandle holder;
    // Shares nothing, so both opens below must be refused. Each of them would empty the file if it
    // cut the content before checking the share mode, as a plain open with O_TRUNC does.
    ASSERT_EQ(holder.Open(dir / "f", R, 0, OPEN_EXISTING), 0u);
    FileHandle f;
    EXPECT_EQ(f.Open(dir / "f", RW, SRW, CREATE_ALWAYS), ERROR_SHARING_VIOLATION);
    EXPECT_EQ(f.Open(dir / "f", W, SRW, TRUNCATE_EXISTING), ERROR_SHARING_VIOLATION);
    EXPECT_EQ(ReadFileText(dir / "f"), "keep me");
}

// --- Share modes -------------------------------------------------------------

struct SharePair {
    const char* what;
    DWORD first_access, first_share;
    DWORD second_access, second_share;
    // What the second open returns while the first is still held.
    DWORD second_result;
};

// Pairs whose outcome is Windows's; the file layer's comment on share modes
// names the two pairs that one flock level per open cannot refuse.
const SharePair share_pairs[] = {
    {"reader sharing read, reader sharing read", R, SR, R, SR, 0},
    {"writer sharing read, reader sharing read", W, SR, R, SR, ERROR_SHARING_VIOLATION},
    {"writer sharing read, writer sharing read", W, SR, W, SR, ERROR_SHARING_VIOLATION},
    {"writer sharing read, reader sharing all", W, SR, R, SRW, 0},
    {"writer sharing all, writer sharing all", RW, SRW, RW, SRW, 0},
    {"writer sharing all, writer sharing read", RW, SRW, W, SR, ERROR_SHARING_VIOLATION},
    {"writer sharing all, exclusive probe", RW, SRW, RW, 0, ERROR_SHARING_VIOLATION},
    {"writer sharing read, exclusive probe", W, SR, R, 0, ERROR_SHARING_VIOLATION},
    {"reader sharing read, exclusive probe", R, SR, RW, 0, ERROR_SHARING_VIOLATION},
    {"exclusive, reader sharing read", RW, 0, R, SR, ERROR_SHARING_VIOLATION},
    {"exclusive, writer sharing all", R, 0, RW, SRW, ERROR_SHARING_VIOLATION},
    {"exclusive, exclusive", R, 0, R, 0, ERROR_SHARING_VIOLATION},
    {"reader sharing all, reader sharing read", R, SRW, R, SR, 0},
    {"reader sharing all, writer sharing read", R, SRW, W, SR, 0},
    {"exclusive, attributes only", RW, 0, FILE_WRITE_ATTRIBUTES, 0, 0},
};

// A file made to be shared with nobody was made first and locked after: a
// program that takes whatever it can open alone (the processor a captured
// job, the database processor a hand-off file) took the empty file between
// the two, and its maker was refused with 32. The name now shows only once
// the lock is held.
TEST(FileShare, ANewFileIsNeverOpenedByAnotherBeforeItsMakerHasIt)
{
    ScratchFolder dir;
    // The gap between making and locking a file is short, so the race is repeated over many names
    // to give the taker a chance to hit it.
    constexpr int kFiles = 3000;
    std::atomic<int> made{0};
    std::atomic<bool> done{false};
    std::atomic<int> taken_empty{0};
    std::thread taker([&] {
        // Spins on the name that comes next, as a poller would find it.
        for (int next = 0; next < kFiles && !done;) {
            FileHandle probe;
            // Asks for the file alone, as the programs described above do. Success on an empty
            // file means that the taker got in before its maker had written the one byte.
            if (probe.Open(dir / ("f" + std::to_string(next)), R, 0, OPEN_EXISTING) == ERROR_SUCCESS) {
                // Starts as 1 so that a failed GetSize is not counted as an empty file.
                std::uint64_t size = 1;
                probe.GetSize(size);
                if (size == 0)
                    ++taken_empty;
                ++next;
            } else if (made > next) {
                // The maker has finished with this file although the probe failed, so the taker
                // moves on instead of falling behind the names being made.
                ++next;
            }
        }
    });
    int refused = 0;
    for (int i = 0; i < kFiles; ++i) {
        FileHandle maker;
        // Odd files use CREATE_NEW and even ones CREATE_ALWAYS, since both can bring a new name
        // into being.
        const DWORD disposition = i % 2 ? CREATE_NEW : CREATE_ALWAYS;
        if (maker.Open(dir / ("f" + std::to_string(i)), W, 0, disposition) != ERROR_SUCCESS)
            ++refused;
        else
            maker.Write("x", 1);
        maker.Close();
        // Set after the close, so that made > next tells the taker that file next is finished.
        made = i + 1;
    }
    // Releases a taker that is still behind; without it the join would wait until it had gone
    // through the remaining names.
    done = true;
    taker.join();
    EXPECT_EQ(refused, 0);
    EXPECT_EQ(taken_empty, 0);
}

TEST(FileShare, PairsWithinOneProcess)
{
    ScratchFolder dir;
    for (const auto& c : share_pairs) {
        FileHandle first, second;
        ASSERT_EQ(first.Open(dir / "f", c.first_access, c.first_share, OPEN_ALWAYS), 0u) << c.what;
        // The first handle is still open here, and its access and share mode decide the result
        // together with the second's.
        EXPECT_EQ(second.Open(dir / "f", c.second_access, c.second_share, OPEN_EXISTING), c.second_result)
            << c.what;
        second.Close();
        first.Close();
        // The same open succeeds once the first handle is closed, which shows that a refusal came
        // from that handle and not from the file or the arguments.
        EXPECT_EQ(second.Open(dir / "f", c.second_access, c.second_share, OPEN_EXISTING), 0u)
            << c.what << ", after the first closed";
    }
}

TEST(FileShare, PairsBetweenTwoProcesses)
{
    ScratchFolder dir;
    // One helper serves all pairs. It holds a single handle, so it has to close it at the end of
    // each turn before the next pair can start from a free file.
    Helper other;
    for (const auto& c : share_pairs) {
        ASSERT_EQ(other.Open(dir / "f", c.first_access, c.first_share), 0u) << c.what;
        FileHandle second;
        EXPECT_EQ(second.Open(dir / "f", c.second_access, c.second_share, OPEN_EXISTING), c.second_result)
            << c.what;
        // OPEN_EXISTING has no success with a note, so the last error equals the result in both
        // outcomes.
        EXPECT_EQ(GetLastError(), c.second_result) << c.what;
        second.Close();
        ASSERT_EQ(other.Call("close"), 0u);
    }
}

TEST(FileShare, WriterInAnotherProcessFailsTheExclusiveProbeUntilItCloses)
{
    ScratchFolder dir;
    const std::string path = dir / "job.txt";
    struct Writer { DWORD access, share; };
    // The writers range from sharing nothing to sharing everything; a probe that shares nothing
    // must be refused by each of them. The probe of one turn is closed when its scope ends, which
    // lets the next writer open the same path.
    for (const Writer w : {Writer{W, 0}, Writer{W, SR}, Writer{RW, SRW}}) {
        Helper writer;
        ASSERT_EQ(writer.Open(path, w.access, w.share, CREATE_ALWAYS), 0u);
        FileHandle probe;
        EXPECT_EQ(probe.Open(path, RW, 0, OPEN_EXISTING), ERROR_SHARING_VIOLATION) << w.share;
        ASSERT_EQ(writer.Call("close"), 0u);
        EXPECT_EQ(probe.Open(path, RW, 0, OPEN_EXISTING), 0u) << w.share;
    }
}

TEST(FileShare, ProbeSucceedsOnceTheWriterProcessIsGone)
{
    ScratchFolder dir;
    Helper writer;
    ASSERT_EQ(writer.Open(dir / "f", W, SR), 0u);
    writer.Kill();
    FileHandle probe;
    // No retry is needed: Kill has already waited for the process to end.
    EXPECT_EQ(probe.Open(dir / "f", RW, 0, OPEN_EXISTING), 0u);
}

TEST(FileShare, ShareNothingContendedByThreadsAndProcesses)
{
    ScratchFolder dir;
    const std::string path = dir / "contended";
    constexpr int threads = 4;
    Helper p1, p2;
    Helper* processes[] = {&p1, &p2};
    for (int round = 0; round < 8; ++round) {
        // The commands go out before the threads start, so the helpers are opening the file while
        // the threads try.
        for (Helper* p : processes)
            p->Send(Helper::OpenCommand(path, RW, 0, OPEN_ALWAYS));
        std::vector<FileHandle> handles(threads);
        ExpectOneWinner(
            threads, [&](int i) { return handles[i].Open(path, RW, 0, OPEN_ALWAYS); }, processes,
            ERROR_SHARING_VIOLATION, round);
        // Destroying the handles closes the winner's, if a thread won; the helpers are closed
        // next, whether they won or not. All must have let go before the next round, or nobody
        // could win it.
        handles.clear();
        for (Helper* p : processes)
            ASSERT_EQ(p->Call("close"), 0u);
    }
}

// --- Handle operations ---------------------------------------------------------

TEST(FileHandleOps, ReadWriteSeekSizeAndEnd)
{
    ScratchFolder dir;
    FileHandle f;
    ASSERT_EQ(f.Open(dir / "f", RW, 0, CREATE_NEW, FILE_FLAG_WRITE_THROUGH | FILE_FLAG_SEQUENTIAL_SCAN), 0u);
    std::size_t n = 0;
    ASSERT_EQ(f.Write("hello world", 11, &n), 0u);
    EXPECT_EQ(n, 11u);

    std::uint64_t pos = 0;
    // Five bytes back from the end of 11 is offset 6, where "world" begins.
    ASSERT_EQ(f.Seek(-5, FILE_END, &pos), 0u);
    EXPECT_EQ(pos, 6u);
    char buf[16] = {};
    ASSERT_EQ(f.Read(buf, sizeof buf, &n), 0u);
    EXPECT_EQ(std::string(buf, n), "world");
    ASSERT_EQ(f.Read(buf, sizeof buf, &n), 0u) << "reading at the end is no error";
    EXPECT_EQ(n, 0u);

    ASSERT_EQ(f.Seek(2, FILE_BEGIN), 0u);
    // 2 from the beginning and 3 more from there make 5, the offset at which SetEndOfFile then
    // cuts the file, leaving "hello".
    ASSERT_EQ(f.Seek(3, FILE_CURRENT, &pos), 0u);
    EXPECT_EQ(pos, 5u);
    ASSERT_EQ(f.SetEndOfFile(), 0u);
    std::uint64_t size = 0;
    ASSERT_EQ(f.GetSize(size), 0u);
    EXPECT_EQ(size, 5u);
    EXPECT_EQ(f.Flush(), 0u);

    // Refused because the target would lie before the start of the file; the next call names a
    // move method that does not exist.
    EXPECT_EQ(f.Seek(-1, FILE_BEGIN), ERROR_INVALID_PARAMETER);
    EXPECT_EQ(f.Seek(0, 7), ERROR_INVALID_PARAMETER);
    f.Close();
    EXPECT_EQ(ReadFileText(dir / "f"), "hello");
    // A closed handle must answer with an error, both returned and as the last error.
    EXPECT_EQ(f.Read(buf, 1, &n), ERROR_INVALID_HANDLE);
    EXPECT_EQ(GetLastError(), ERROR_INVALID_HANDLE);
}

TEST(FileHandleOps, FileTimesRoundTrip)
{
    ScratchFolder dir;
    WriteFileText(dir / "f", "x");
    // Attribute access alone sets the time while another handle holds the
    // file without sharing.
    FileHandle holder;
    ASSERT_EQ(holder.Open(dir / "f", RW, 0, OPEN_EXISTING), 0u);
    FileHandle f;
    ASSERT_EQ(f.Open(dir / "f", FILE_WRITE_ATTRIBUTES, 0, OPEN_EXISTING), 0u);
    // File times count units of 100 ns, so this is 1234567890.1234567 seconds after the Unix
    // epoch. The odd last digits show whether the time survives without being rounded to
    // microseconds or seconds.
    const FILETIME write = FileTimeFromU64(FILETIME_UNIX_EPOCH + 12345678901234567ull);
    const FILETIME access = FileTimeFromU64(FILETIME_UNIX_EPOCH + 22345678901234567ull);
    ASSERT_EQ(f.SetFileTime(nullptr, &access, &write), 0u);
    FILETIME got_creation, got_access, got_write;
    // Read through the other handle, which shows that the times were set on the file and not just
    // remembered by f.
    ASSERT_EQ(holder.GetFileTime(&got_creation, &got_access, &got_write), 0u);
    EXPECT_EQ(FileTimeToU64(got_write), FileTimeToU64(write));
    EXPECT_EQ(FileTimeToU64(got_access), FileTimeToU64(access));
    // The creation time was not set, so no exact value can be expected of it.
    EXPECT_NE(FileTimeToU64(got_creation), 0u);

    // A null time stays as it is.
    const FILETIME later = FileTimeFromU64(FileTimeToU64(write) + 10000000);
    // 10000000 units are one second, enough to tell the new write time from the old one.
    ASSERT_EQ(f.SetFileTime(nullptr, nullptr, &later), 0u);
    ASSERT_EQ(holder.GetFileTime(nullptr, &got_access, &got_write), 0u);
    EXPECT_EQ(FileTimeToU64(got_write), FileTimeToU64(later));
    EXPECT_EQ(FileTimeToU64(got_access), FileTimeToU64(access));
}

TEST(FileHandleOps, MovedHandleKeepsItsShareLock)
{
    ScratchFolder dir;
    FileHandle kept;
    {
        FileHandle first;
        ASSERT_EQ(first.Open(dir / "f", RW, 0, OPEN_ALWAYS), 0u);
        // The lock must pass to kept with the handle. first is destroyed at the end of this scope,
        // and if it still owned anything the probe below would get in.
        kept = std::move(first);
        EXPECT_FALSE(first.IsOpen());
    }
    FileHandle probe;
    EXPECT_EQ(probe.Open(dir / "f", R, SR, OPEN_EXISTING), ERROR_SHARING_VIOLATION);
    // The same check for the move constructor, where the assignment above covered the other way of
    // moving.
    FileHandle moved(std::move(kept));
    EXPECT_EQ(probe.Open(dir / "f", R, SR, OPEN_EXISTING), ERROR_SHARING_VIOLATION);
    moved.Close();
    EXPECT_EQ(probe.Open(dir / "f", R, SR, OPEN_EXISTING), 0u);
}

// --- Byte ranges ---------------------------------------------------------------

TEST(FileLock, RangeContendedByThreadsAndProcesses)
{
    ScratchFolder dir;
    const std::string path = dir / "day.log";
    constexpr int threads = 4;
    Helper p1, p2;
    Helper* processes[] = {&p1, &p2};
    for (Helper* p : processes)
        ASSERT_EQ(p->Open(path, RW, SRW), 0u);
    // All handles are opened once, sharing read and write, before the rounds begin. The opens thus
    // never conflict, and what is contended is the byte range alone.
    std::vector<FileHandle> handles(threads);
    for (auto& h : handles)
        ASSERT_EQ(h.Open(path, RW, SRW, OPEN_ALWAYS), 0u);

    for (int round = 0; round < 8; ++round) {
        for (Helper* p : processes)
            p->Send("lock 0 10 " + std::to_string(XLOCK));
        ExpectOneWinner(
            threads,
            [&](int i) {
                // The winner keeps the range after returning, so the later attempts of the same
                // round find it taken.
                const DWORD result = handles[i].Lock(0, 10, XLOCK);
                if (result != 0) {
                    EXPECT_EQ(GetLastError(), ERROR_LOCK_VIOLATION); // the thread's own last error
                }
                return result;
            },
            processes, ERROR_LOCK_VIOLATION, round);
        // Which handle won is not known, so every one is unlocked; a handle that holds nothing is
        // expected to answer 0 too.
        for (auto& h : handles)
            ASSERT_EQ(h.Unlock(0, 10), 0u);
        for (Helper* p : processes)
            ASSERT_EQ(p->Call("unlock 0 10"), 0u);
    }
}

TEST(FileLock, SharedRangesCoexistAndKeepOutExclusive)
{
    ScratchFolder dir;
    const std::string path = dir / "ServiceInfo.dat";
    Helper reader;
    ASSERT_EQ(reader.Open(path, RW, SRW), 0u);
    ASSERT_EQ(reader.Call("lock 0 100 0"), 0u); // shared, waiting
    FileHandle a, b;
    ASSERT_EQ(a.Open(path, RW, SRW, OPEN_EXISTING), 0u);
    ASSERT_EQ(b.Open(path, RW, SRW, OPEN_EXISTING), 0u);
    // A second shared lock on the same bytes is granted beside the helper's.
    EXPECT_EQ(a.Lock(0, 100, LOCKFILE_FAIL_IMMEDIATELY), 0u);
    // Byte 50 lies inside the shared range 0 to 99, while the next call starts at byte 100, the
    // first one after it.
    EXPECT_EQ(b.Lock(50, 1, XLOCK), ERROR_LOCK_VIOLATION);
    EXPECT_EQ(b.Lock(100, 10, XLOCK), 0u) << "the bytes after the range are free";
    ASSERT_EQ(reader.Call("unlock 0 100"), 0u);
    EXPECT_EQ(b.Lock(50, 1, XLOCK), ERROR_LOCK_VIOLATION) << "a still holds its shared range";
    ASSERT_EQ(a.Unlock(0, 100), 0u);
    // Granted only now that both shared holders have let go; one of them leaving was not enough.
    EXPECT_EQ(b.Lock(50, 1, XLOCK), 0u);
    // The opposite direction: the one byte that b holds exclusively keeps the helper from sharing
    // the whole range around it.
    EXPECT_EQ(reader.Call("lock 0 100 " + std::to_string(LOCKFILE_FAIL_IMMEDIATELY)), ERROR_LOCK_VIOLATION);
}

TEST(FileLock, WaitingLockInAThreadGetsTheRangeWhenTheOtherProcessReleasesIt)
{
    ScratchFolder dir;
    const std::string path = dir / "counter.dat";
    Helper holder;
    ASSERT_EQ(holder.Open(path, RW, SRW), 0u);
    ASSERT_EQ(holder.Call("lock 0 4 " + std::to_string(XLOCK)), 0u);

    FileHandle f;
    ASSERT_EQ(f.Open(path, RW, SRW, OPEN_EXISTING), 0u);
    std::atomic<bool> released{false};
    bool released_when_granted = false;
    DWORD result = NO_REPLY;
    std::thread waiter([&] {
        // Without LOCKFILE_FAIL_IMMEDIATELY the call waits while the range is held. The flag is
        // read right after it returns, and the plain variables are read by the test only after the
        // join.
        result = f.Lock(0, 4, LOCKFILE_EXCLUSIVE_LOCK);
        released_when_granted = released.load();
    });
    // Must be set before the unlock is sent. The range cannot become free earlier, so a waiter
    // that finds false here was granted the lock while the helper still held it.
    released = true;
    ASSERT_EQ(holder.Call("unlock 0 4"), 0u);
    waiter.join();
    EXPECT_EQ(result, 0u);
    EXPECT_TRUE(released_when_granted);
}

TEST(FileLock, WaitingLockInAnotherProcessAnswersOnlyAfterTheRelease)
{
    ScratchFolder dir;
    const std::string path = dir / "counter.dat";
    FileHandle f;
    ASSERT_EQ(f.Open(path, RW, SRW, OPEN_ALWAYS), 0u);
    ASSERT_EQ(f.Lock(0, 4, XLOCK), 0u);
    Helper waiter;
    ASSERT_EQ(waiter.Open(path, RW, SRW), 0u);
    waiter.Send("lock 0 4 " + std::to_string(LOCKFILE_EXCLUSIVE_LOCK));
    // Silence for 300 ms is the expected outcome: the helper is blocked in its lock. Its answer is
    // still to come and is fetched by the Reply after the unlock.
    EXPECT_EQ(waiter.Reply(300), NO_REPLY) << "the lock was granted while held";
    ASSERT_EQ(f.Unlock(0, 4), 0u);
    EXPECT_EQ(waiter.Reply(), 0u);
    // The helper really owns the range now, so the handle that gave it up cannot take it back.
    EXPECT_EQ(f.Lock(0, 4, XLOCK), ERROR_LOCK_VIOLATION);
}

TEST(FileLock, RangesEndWithTheHandleAndWithTheProcess)
{
    ScratchFolder dir;
    const std::string path = dir / "f";
    FileHandle f;
    ASSERT_EQ(f.Open(path, RW, SRW, OPEN_ALWAYS), 0u);
    {
        FileHandle g;
        ASSERT_EQ(g.Open(path, RW, SRW, OPEN_EXISTING), 0u);
        // Never unlocked: the range has to be released by the destruction of g at the end of the
        // scope.
        ASSERT_EQ(g.Lock(0, 10, XLOCK), 0u);
        EXPECT_EQ(f.Lock(0, 10, XLOCK), ERROR_LOCK_VIOLATION);
    }
    EXPECT_EQ(f.Lock(0, 10, XLOCK), 0u);
    // Frees the range again so that the helper can take it for the second half of the test.
    ASSERT_EQ(f.Unlock(0, 10), 0u);

    Helper other;
    ASSERT_EQ(other.Open(path, RW, SRW), 0u);
    ASSERT_EQ(other.Call("lock 0 10 " + std::to_string(XLOCK)), 0u);
    EXPECT_EQ(f.Lock(0, 10, XLOCK), ERROR_LOCK_VIOLATION);
    // The helper gets no chance to unlock or close, so the lock has to end with its process.
    other.Kill();
    EXPECT_EQ(f.Lock(0, 10, XLOCK), 0u);
}

TEST(FileLock, LengthZeroAndRangesToTheEnd)
{
    ScratchFolder dir;
    const std::string path = dir / "f";
    FileHandle f, g;
    ASSERT_EQ(f.Open(path, RW, SRW, OPEN_ALWAYS), 0u);
    ASSERT_EQ(g.Open(path, RW, SRW, OPEN_EXISTING), 0u);
    // POSIX record locks read a length of 0 as "up to the end of the file", so passing it on
    // unchanged would make the lock by g fail.
    EXPECT_EQ(f.Lock(0, 0, XLOCK), 0u);
    EXPECT_EQ(g.Lock(0, 10, XLOCK), 0u) << "a length of 0 locks nothing";
    ASSERT_EQ(g.Unlock(0, 10), 0u);
    // The whole-file range of Windows code (all bits set) reaches past any
    // offset a file can have.
    ASSERT_EQ(f.Lock(10, ~0ull, XLOCK), 0u);
    // Offset 2^40 is far beyond the end of this empty file but inside the range that f holds from
    // byte 10 on.
    EXPECT_EQ(g.Lock(1ull << 40, 1, XLOCK), ERROR_LOCK_VIOLATION);
    // Bytes 0 to 9 lie before that range. A start of 10 plus a length of 2^64 - 1 wraps round to 9
    // in 64 bits, and an end computed that way would not describe the range.
    EXPECT_EQ(g.Lock(0, 10, XLOCK), 0u);
    ASSERT_EQ(f.Unlock(10, ~0ull), 0u);
    EXPECT_EQ(g.Lock(1ull << 40, 1, XLOCK), 0u);
    // 2^63 is one more than the largest signed 64-bit file offset, so as a start it is refused
    // instead of being shortened.
    EXPECT_EQ(g.Lock(1ull << 63, 1, XLOCK), ERROR_INVALID_PARAMETER);
}
