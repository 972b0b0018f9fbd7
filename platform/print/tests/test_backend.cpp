// The backend convention as the scheduler uses it: the calls told apart by
// their arguments, the device URI from the environment, job options with
// the quoting lp gives them, message lines the scheduler can parse, and a
// job that arrives on the standard input kept whole in a private file.
#include "platform/print/backend.h"
#include "platform/tests/scratch.h"

#include <gtest/gtest.h>

#include <sys/stat.h>
#include <unistd.h>

#include <filesystem>
#include <string>
#include <thread>
#include <vector>

using namespace platform;

TEST(BackendCall, TheArgumentCountTellsTheCallsApart)
{
    EnvVar uri("DEVICE_URI", "orviktcpw://127.0.0.1:20004/INVOICES");
    struct Case {
        std::vector<const char*> argv;
        BackendCall call;
    };
    const Case cases[] = {
        {{"orviktcpw"}, BackendCall::ListDevices},
        {{"orviktcpw", "12"}, BackendCall::Usage},
        {{"orviktcpw", "12", "anna", "t", "1"}, BackendCall::Usage},
        {{"orviktcpw", "12", "anna", "t", "1", "", "/f", "extra"}, BackendCall::Usage},
        {{"orviktcpw", "12", "anna", "t", "1", ""}, BackendCall::SendJob},
        {{"orviktcpw", "12", "anna", "t", "1", "", "/f"}, BackendCall::SendJob},
    };
    for (const auto& c : cases) {
        TBackendJob job;
        EXPECT_EQ(ReadBackendCall(static_cast<int>(c.argv.size()), c.argv.data(), job), c.call) << c.argv.size();
    }
}

TEST(BackendCall, AJobCarriesItsArgumentsAndTheDeviceUri)
{
    EnvVar uri("DEVICE_URI", "orviktcpw://127.0.0.1:20004/INVOICES#Copy");
    const char* argv[] = {"/usr/lib/cups/backend/orviktcpw", "42", "anna", "Τιμολόγιο 5", "3",
                          "orvik-note=INV-5.pdf", "/var/spool/cups/d00042-001"};
    TBackendJob job;
    ASSERT_EQ(ReadBackendCall(7, argv, job), BackendCall::SendJob);
    EXPECT_EQ(job.JobId, "42");
    EXPECT_EQ(job.JobNumber, 42);
    EXPECT_EQ(job.User, "anna");
    EXPECT_EQ(job.Title, "Τιμολόγιο 5");
    EXPECT_EQ(job.Copies, 3);
    EXPECT_EQ(job.File, "/var/spool/cups/d00042-001");
    EXPECT_EQ(job.DeviceUri, "orviktcpw://127.0.0.1:20004/INVOICES#Copy");

    // Numbers that are none: no job number, one copy; no file: standard input.
    const char* odd[] = {"orviktcpw", "x7", "anna", "t", "-2", ""};
    ASSERT_EQ(ReadBackendCall(6, odd, job), BackendCall::SendJob);
    EXPECT_EQ(job.JobNumber, 0);
    EXPECT_EQ(job.Copies, 1);
    EXPECT_EQ(job.File, "");

    // Without DEVICE_URI the scheduler's first argument may carry the URI.
    EnvVar none("DEVICE_URI", nullptr);
    const char* by_name[] = {"orviktcpw://10.0.0.7/INVOICES", "1", "anna", "t", "1", ""};
    ASSERT_EQ(ReadBackendCall(6, by_name, job), BackendCall::SendJob);
    EXPECT_EQ(job.DeviceUri, "orviktcpw://10.0.0.7/INVOICES");
    ASSERT_EQ(ReadBackendCall(6, odd, job), BackendCall::SendJob);
    EXPECT_EQ(job.DeviceUri, "");
}

TEST(BackendCall, JobOptionsAreReadWithTheirQuoting)
{
    TBackendJob job;
    job.Options = "finishings=3 orvik-note='INV 5.pdf' other=a\\ b empty= job-uuid=urn:uuid:1";
    struct Case {
        const char* name;
        bool found;
        const char* value;
    };
    const Case cases[] = {
        {"orvik-note", true, "INV 5.pdf"},
        {"other", true, "a b"},
        {"empty", true, ""},
        {"ORVIK-NOTE", true, "INV 5.pdf"}, // option names ignore case, as CUPS compares them
        {"missing", false, ""},
        {"note", false, ""},       // part of a name is no name
        {"INV", false, ""},        // nor is a value
        {"finishings=3", false, ""},
    };
    for (const auto& c : cases) {
        std::string value, why;
        EXPECT_EQ(BackendJobOption(job, c.name, value, why), c.found ? BackendOption::Found : BackendOption::Absent)
            << c.name << ": " << why;
        EXPECT_EQ(value, c.value) << c.name;
    }
}

TEST(BackendMessage, LinesThatTheSchedulerParses)
{
    EXPECT_EQ(BackendMessageLine(BackendLevel::Error, "no listener\r\nat\t127.0.0.1"),
              "ERROR: no listener  at 127.0.0.1\n");
    EXPECT_EQ(BackendMessageLine(BackendLevel::Info, "x"), "INFO: x\n");
    EXPECT_EQ(BackendMessageLine(BackendLevel::Warning, "x"), "WARNING: x\n");
    EXPECT_EQ(BackendMessageLine(BackendLevel::Debug, ""), "DEBUG: \n");

    // A long text is cut, never in the middle of a character.
    const std::string greek(1023, 'a');
    const std::string line = BackendMessageLine(BackendLevel::Info, greek + "Δx");
    EXPECT_EQ(line, "INFO: " + greek + "\n");
    EXPECT_EQ(BackendMessageLine(BackendLevel::Info, std::string(2000, 'b')).size(), 6u + 1024u + 1u);
}

// The standard input of this process taken from a pipe for one scope.
class StdinFromPipe {
public:
    explicit StdinFromPipe(std::string bytes)
    {
        int fds[2];
        EXPECT_EQ(pipe(fds), 0);
        saved_ = dup(STDIN_FILENO);
        dup2(fds[0], STDIN_FILENO);
        close(fds[0]);
        writer_ = std::thread([fd = fds[1], bytes = std::move(bytes)] {
            std::size_t at = 0;
            while (at < bytes.size()) {
                const ssize_t n = write(fd, bytes.data() + at, bytes.size() - at);
                if (n <= 0)
                    break;
                at += static_cast<std::size_t>(n);
            }
            close(fd);
        });
    }
    ~StdinFromPipe()
    {
        writer_.join();
        dup2(saved_, STDIN_FILENO);
        close(saved_);
    }

private:
    int saved_ = -1;
    std::thread writer_;
};

TEST(SpoolStandardInput, TheWholeInputInAFileOfItsOwner)
{
    ScratchFolder scratch;
    std::string bytes;
    for (int i = 0; i < 300000; ++i)
        bytes += static_cast<char>(i * 7 % 256);
    std::string file;
    {
        StdinFromPipe input(bytes);
        ASSERT_EQ(SpoolStandardInput(scratch.Path(), file), 0u);
    }
    EXPECT_EQ(std::filesystem::path(file).parent_path(), scratch.Path());
    EXPECT_EQ(ReadFileText(file), bytes);
    struct stat st {};
    ASSERT_EQ(stat(file.c_str(), &st), 0);
    EXPECT_EQ(st.st_mode & 0777, 0600u);

    // An empty input is an empty file.
    StdinFromPipe empty("");
    std::string none;
    ASSERT_EQ(SpoolStandardInput(scratch.Path(), none), 0u);
    EXPECT_EQ(ReadFileText(none), "");
}

TEST(SpoolStandardInput, NoFolderNoFile)
{
    ScratchFolder scratch;
    StdinFromPipe input("job");
    std::string file = "unchanged";
    EXPECT_NE(SpoolStandardInput(scratch / "missing", file), 0u);
    EXPECT_EQ(file, "unchanged");
    EXPECT_TRUE(std::filesystem::is_empty(scratch.Path()));
}
