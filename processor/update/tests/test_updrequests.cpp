// The update requests' own steps driven in this process: the request list
// read from the registry, local copies that cannot be made, and remote
// fetches against a scripted stand-in for the spooler client's _maicomm3,
// for the replies a real listener cannot be made to give on cue (a file
// that grows between two requests, an empty reply for a file that looked
// newer, a disk that fills while the file is written).
#include "processor/tests/processor_fixture.h"
#include "processor/update/updrequests.h"

#include <cstring>
#include <filesystem>

namespace {

// --- A scripted _maicomm3 --------------------------------------------------------

struct Answer {
    // Whatever FetchUpdateFile should see as the return value; with anything but 0 the buffer is
    // left alone, though the size argument is still set.
    int result = 0;
    std::string payload; // copied into the buffer when result is 0
    // An explicit size plays the reply that does not fit: result -10 with size 300 and no payload
    // tells the caller to ask again with 300 bytes.
    int size = -1;       // what the size argument becomes; -1: the payload's size
};
// The arguments of one request, compared whole, so that a test checks number, order, buffer sizes
// and commands in a single EXPECT_EQ.
struct Call {
    std::string id, host;
    int size_in = 0, seconds = 0, command = 0;
    bool operator==(const Call&) const = default;
};
// The script and its record are globals because _maicomm3 is passed as a plain function, which has
// no way to reach the fixture.
std::vector<Answer> answers;
std::vector<Call> calls;

int ScriptedMaiComm3(const char* id, const char* host, const char*, int length, char* reply, int* size, int seconds,
                     int command)
{
    EXPECT_EQ(length, 1);
    // Recorded before anything is answered: *size still holds the caller's buffer size here, and a
    // request the script did not foresee shows up in calls too.
    calls.push_back({id, host, *size, seconds, command});
    // An exhausted script answers with an error, so one request too many fails like a remote one
    // instead of reading the front of an empty vector.
    if (answers.empty())
        return -8;
    const Answer a = answers.front();
    answers.erase(answers.begin());
    if (a.result == 0) {
        EXPECT_LE(a.payload.size(), static_cast<std::size_t>(*size)) << "the script overfills the buffer";
        // EXPECT_LE lets the test go on after a failure, so the copy is cut to the buffer as well.
        std::memcpy(reply, a.payload.data(), std::min(a.payload.size(), static_cast<std::size_t>(*size)));
    }
    *size = a.size >= 0 ? a.size : static_cast<int>(a.payload.size());
    return a.result;
}

std::string Be32Text(std::uint32_t v)
{
    // High byte first, as BigEndianAt reads it: 0x01020304 becomes the bytes 01 02 03 04.
    return std::string{static_cast<char>(v >> 24), static_cast<char>(v >> 16), static_cast<char>(v >> 8),
                       static_cast<char>(v)};
}

// A file-time reply: now moved by the seconds, low word first.
Answer TimeReply(long long seconds_from_now)
{
    // File times count units of 100 ns, 10,000,000 to the second. Negative seconds wrap in the
    // unsigned type and the sum wraps back, so -3600 gives the time one hour ago.
    const std::uint64_t t = platform::FileTimeToU64(platform::GetSystemTimeAsFileTime()) +
                            static_cast<std::uint64_t>(seconds_from_now * 10000000LL);
    // FetchUpdateFile takes the low word from offset 0 and the high word from offset 4. The eight
    // bytes fit its first buffer of 128.
    return {0, Be32Text(static_cast<std::uint32_t>(t)) + Be32Text(static_cast<std::uint32_t>(t >> 32))};
}

class UpdateRequests : public ProcessorTest {
protected:
    void SetUp() override
    {
        // The globals outlive a test, so answers or calls left by the one before must go before
        // the next script is set.
        ProcessorTest::SetUp();
        answers.clear();
        calls.clear();
    }

    cUPDATERUN Run(std::function<bool()> stopped = {})
    {
        // The 7 is StepSeconds, an arbitrary value that Asked expects back in the recorded calls.
        return cUPDATERUN{Env(), Env().Settings(), ScriptedMaiComm3, 7, std::move(stopped)};
    }

    // A file in a folder of its own, last written now.
    std::string Local(const std::string& name, const std::string& content)
    {
        // Temporary files are made in the destination's folder; with a folder apart from the rest
        // of scratch_, FolderNames shows one that was left behind.
        const std::string folder = scratch_ / "local";
        std::filesystem::create_directories(folder);
        WriteFileText(folder + "/" + name, content);
        return folder + "/" + name;
    }
    std::string LocalFolder() const { return scratch_ / "local"; }

    // request_ names no port, so the expected host carries 20004, the port a cREQUESTID has in
    // that case.
    static Call Asked(int command, int size_in) { return {"FORMS", "example.test:20004", size_in, 7, command}; }

    const cREQUESTID request_{"FORMS@example.test"};
};

} // namespace

TEST_F(UpdateRequests, TheListIsReadFromFileAndKeyValuesOfOneSuffix)
{
    Seed({Key("UpdRequest"),
          Sz("file_a", "/srv/a.xml"),
          Sz("key_a", "FORMS@10.0.0.5:20010"),
          Sz("FILE_B", "/srv/b.xml"),
          Sz("KEY_b", "ESC@LocalHost"),
          // Read last for /srv/same.xml: the later name wins.
          Sz("file_c1", "/srv/same.xml"),
          Sz("key_c1", "ONE@"),
          Sz("file_c2", "/srv/same.xml"),
          Sz("key_c2", "TWO@"),
          // 33 characters of suffix: the key's name takes 32 of them.
          Sz("file_0123456789abcdef0123456789abcdefX", "/srv/long.xml"),
          Sz("key_0123456789abcdef0123456789abcdef", "LONG@host"),
          Sz("key_0123456789abcdef0123456789abcdefX", "WRONG@host"),
          Sz("file_nokey", "/srv/nokey.xml"),
          Sz("file_empty", "/srv/empty.xml"),
          Sz("key_empty", ""),
          Sz("file_noat", "/srv/noat.xml"),
          Sz("key_noat", "FORMS"),
          Sz("xfile_d", "/srv/d.xml"),
          Sz("key_d", "D@host"),
          Dw("file_e", 5),
          Sz("key_e", "E@host")});
    cUPDREQUESTLIST list;
    ReadUpdateRequests(Env(), list);

    struct Want {
        std::string destination, id, host;
        int port;
    };
    // In order of destination, as the list is walked. file_nokey, file_empty, xfile_d and file_e
    // give no entry. file_noat does, with an empty Id and Host, and RunUpdateRequests passes over
    // it later.
    const std::vector<Want> want = {
        {"/srv/a.xml", "FORMS", "10.0.0.5", 20010}, {"/srv/b.xml", "ESC", "LocalHost", 20004},
        {"/srv/long.xml", "LONG", "host", 20004},   {"/srv/noat.xml", "", "", 20004},
        {"/srv/same.xml", "TWO", "", 20004},
    };
    // Must be an ASSERT: with a shorter list the loop below would move the iterator past the end.
    ASSERT_EQ(list.size(), want.size());
    auto it = list.begin();
    for (const Want& w : want) {
        SCOPED_TRACE(w.destination);
        EXPECT_EQ(it->first, w.destination);
        EXPECT_EQ(it->second.Id, w.id);
        EXPECT_EQ(it->second.Host, w.host);
        EXPECT_EQ(it->second.Port, w.port);
        ++it;
    }
    // The number where a text belongs is told, and costs that value only.
    EXPECT_EQ(CountLog("file_e"), 1) << DayLog();
}

TEST_F(UpdateRequests, WithoutTheSubkeyThereIsNothingToDo)
{
    cUPDREQUESTLIST list;
    ReadUpdateRequests(Env(), list);
    EXPECT_TRUE(list.empty());
    // ReadUpdateRequests asks KeyExists first, so a missing subkey does not reach the open whose
    // failure is logged.
    EXPECT_EQ(CountLog("UpdRequest"), 0);
}

TEST_F(UpdateRequests, RemoteRepliesAndWhatTheyLeave)
{
    const std::string big(300, 'N');
    struct Case {
        const char* what;
        std::vector<Answer> script;
        std::vector<Call> calls;
        std::string content; // of the destination afterwards
        std::string line;    // logged, when not empty
    };
    // The time request always comes first. A reply of -10 announcing 300 bytes, more than the 128
    // offered, brings one more content request with a buffer of 300. A second -10 is not followed
    // by another try: it is logged as a failure, so a fetch makes at most three calls.
    const std::vector<Case> cases = {
        {"the remote file is older", {TimeReply(-3600)}, {Asked(1040, 128)}, "mine", ""},
        {"the time request fails",
         {{-8, ""}},
         {Asked(1040, 128)},
         "mine",
         "_maicomm2(example.test:20004) returned with error -8"},
        {"a newer file larger than the first buffer",
         {TimeReply(3600), {-10, "", 300}, {0, big}},
         {Asked(1040, 128), Asked(1041, 128), Asked(1041, 300)},
         big,
         ""},
        {"a newer file that grew between the two content requests",
         {TimeReply(3600), {-10, "", 300}, {-10, "", 900}},
         {Asked(1040, 128), Asked(1041, 128), Asked(1041, 300)},
         "mine",
         "maicomm2(example.test:20004) failed, error -10"},
        {"the content request breaks off",
         {TimeReply(3600), {-9, ""}},
         {Asked(1040, 128), Asked(1041, 128)},
         "mine",
         "maicomm2(example.test:20004) failed, error -9"},
        {"a newer file that the remote cannot open any more answers no bytes",
         {TimeReply(3600), {0, ""}},
         {Asked(1040, 128), Asked(1041, 128)},
         "mine",
         "maicomm2(example.test:20004) sent no bytes for FORMS, " + LocalFolder() + "/form.xml left as it was"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        // Written afresh for each case, which undoes the content a former case fetched and sets
        // the time to now, so that TimeReply's hour either way is clearly older or newer.
        const std::string destination = Local("form.xml", "mine");
        answers = c.script;
        calls.clear();
        // The day log grows over all the cases, so the line is checked by how much its count
        // rises.
        const int before = c.line.empty() ? 0 : CountLog(c.line);
        FetchUpdateFile(Run(), request_, destination);
        EXPECT_EQ(calls, c.calls);
        // An answer left over means that the fetch gave up earlier than the script expects.
        EXPECT_TRUE(answers.empty());
        EXPECT_EQ(ReadFileText(destination), c.content);
        EXPECT_EQ(FolderNames(LocalFolder()), std::vector<std::string>{"form.xml"});
        if (!c.line.empty()) {
            EXPECT_EQ(CountLog(c.line), before + 1) << DayLog();
        }
    }
    // Covers both "Could not open file" and "Could not write-open file": none of these cases may
    // fail on the local side.
    EXPECT_EQ(CountLog("Could not"), 0);
}

TEST_F(UpdateRequests, AMissingDestinationIsMadeWithItsFoldersButNeverEmpty)
{
    const std::string destination = scratch_ / "made/on/demand/form.xml";
    // Without a local file there is no time to compare, so even a remote time one hour back leads
    // on to the content request.
    answers = {TimeReply(-3600), {0, ""}};
    FetchUpdateFile(Run(), request_, destination);
    // The check for no bytes comes before WriteUpdateFile, so no replacement is begun.
    EXPECT_FALSE(Exists(destination));

    answers = {TimeReply(-3600), {0, "<form/>"}};
    FetchUpdateFile(Run(), request_, destination);
    EXPECT_EQ(ReadFileText(destination), "<form/>");
    EXPECT_EQ(FolderNames(scratch_ / "made/on/demand"), std::vector<std::string>{"form.xml"});
}

TEST_F(UpdateRequests, AFullDiskLeavesTheOldFileWholeAndNoTemporaryFile)
{
    const std::string destination = Local("form.xml", "mine");
    Env().LogMessage("the day log exists before the limit");
    const std::string reply(200 * 1024, 'x');
    // The announced 204,800 bytes exceed the first buffer, so the whole reply arrives with the
    // third answer and then meets the limit of 102,400 bytes while it is written.
    answers = {TimeReply(3600), {-10, "", static_cast<int>(reply.size())}, {0, reply}};
    {
        FileSizeLimit full(100 * 1024);
        FetchUpdateFile(Run(), request_, destination);
    }
    EXPECT_EQ(ReadFileText(destination), "mine");
    // Commit is not reached after a failed write; the destructor of cREPLACEMENT deletes the
    // partial file.
    EXPECT_EQ(FolderNames(LocalFolder()), std::vector<std::string>{"form.xml"});
    // The spelling is that of the logged text. This line comes from the write or flush; a failure
    // to create or rename logs "Could not write-open file" instead.
    EXPECT_EQ(CountLog("WritFile error "), 1) << DayLog();
}

TEST_F(UpdateRequests, AStoppedRunAsksForNothingMore)
{
    const std::string destination = Local("form.xml", "mine");
    answers = {TimeReply(3600), {0, "new"}};
    // The run counts as stopped once a call is recorded. FetchUpdateFile first asks after
    // comparing the times, so the time request goes out, the content request does not, and the
    // answer "new" stays unused.
    FetchUpdateFile(Run([] { return !calls.empty(); }), request_, destination);
    EXPECT_EQ(calls, std::vector<Call>{Asked(1040, 128)});
    EXPECT_EQ(ReadFileText(destination), "mine");
}

TEST_F(UpdateRequests, WithoutTheSpoolerClientRemoteRequestsAreSkipped)
{
    const std::string destination = Local("form.xml", "mine");
    cUPDATERUN run = Run();
    run.MaiComm3 = nullptr;
    FetchUpdateFile(run, request_, destination);
    EXPECT_EQ(ReadFileText(destination), "mine");
    // Matches the log lines of the time request and of the content request alike: skipping is
    // silent.
    EXPECT_EQ(CountLog("maicomm"), 0);
}

TEST_F(UpdateRequests, ALocalCopyThatCannotBeMadeLeavesTheDestinationAsItWas)
{
    const std::string source = Local("source.xml", "new");
    // stuck.xml is written after the source and would be the newer one; without the shift
    // CopyUpdateFile would return before trying to copy.
    std::filesystem::last_write_time(source, std::filesystem::file_time_type::clock::now() + std::chrono::hours(1));

    // A destination that may not be replaced: the copy is made beside it
    // and cannot take its place.
    const std::string stuck = Local("stuck.xml", "mine");
    {
        ImmutableFile keep(stuck);
        CopyUpdateFile(Env(), source, stuck);
    }
    EXPECT_EQ(ReadFileText(stuck), "mine");
    // The copy succeeded and the rename failed, so the temporary file was there and had to be
    // removed.
    EXPECT_EQ(FolderNames(LocalFolder()), (std::vector<std::string>{"source.xml", "stuck.xml"}));
    EXPECT_EQ(CountLog("Failed to copy " + source + " to " + stuck + ", error 5"), 1) << DayLog();

    // A file where the destination's folder should be.
    const std::string blocked = LocalFolder() + "/source.xml/form.xml";
    // The destination does not exist, so no times are compared and the failure comes from making
    // the folder. Its error number is left open in the check.
    CopyUpdateFile(Env(), source, blocked);
    EXPECT_EQ(CountLog("Failed to copy " + source + " to " + blocked + ", error "), 1) << DayLog();

    // A request without a destination (an empty setting) makes nothing.
    CopyUpdateFile(Env(), source, "");
    // Error 3 is ERROR_PATH_NOT_FOUND, which Create returns for a destination without a slash
    // before it touches the disk.
    EXPECT_EQ(CountLog("Failed to copy " + source + " to , error 3"), 1) << DayLog();

    // A source that is not there.
    CopyUpdateFile(Env(), source + ".gone", stuck);
    // The source's time is read first, so the destination is not looked at.
    EXPECT_EQ(CountLog("Could not open file " + source + ".gone, error 2"), 1);
    EXPECT_EQ(ReadFileText(stuck), "mine");
}

TEST_F(UpdateRequests, BelowOneSecondARunDoesNothing)
{
    // One local and one remote request, so that a run that did start would show either way: by a
    // log line for the missing source or by a recorded call.
    Seed({Dw("file_upd_ms", 999), Key("UpdService"), Sz("FORMS", scratch_ / "missing.xml"), Key("UpdRequest"),
          Sz("file_1", scratch_ / "local.xml"), Sz("key_1", "FORMS@localhost"), Sz("file_2", scratch_ / "remote.xml"),
          Sz("key_2", "FORMS@example.test")});
    RunUpdateRequests(Run());
    EXPECT_TRUE(calls.empty());
    EXPECT_EQ(CountLog("Could not open file"), 0);

    ResetEnv();
    // Changes this one value; the requests seeded above must still be there for the checks below.
    Seed({Dw("file_upd_ms", 1000)});
    WriteFileText(scratch_ / "remote.xml", "mine");
    // The remote file is older than the one just written, so the fetch ends after its time request
    // and one answer is enough.
    answers = {TimeReply(-3600)};
    RunUpdateRequests(Run());
    // local.xml comes before remote.xml in the list, so this call also shows that the failed local
    // copy did not end the run.
    EXPECT_EQ(calls.size(), 1u);
    EXPECT_EQ(CountLog("Could not open file " + scratch_ / "missing.xml" + ", error 2"), 1);
}
