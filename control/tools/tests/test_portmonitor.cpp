// The print capture installed and removed as the control program's "Port
// monitor" commands do it, against the private CUPS scheduler of the test
// services and a real listener: the install links the backend into the
// scheduler's programs, writes "PortCommand" and makes the capture queue,
// whose jobs reach the listener; the uninstall moves every queue off the
// capture port and leaves the others alone.
#include "support/portmon/deviceuri.h"
#include "capture/tests/capture_fixture.h"
#include "capture/tests/capture_queues.h"
#include "control/tools/portmoncmds.h"
#include "platform/tests/cupstest.h"
#include "platform/tests/runtool.h"
#include "support/environ/environ.h"
#include "support/portmon/portmonitor.h"
#include "support/portmon/portmonkey.h"

#include <filesystem>
#include <memory>

namespace fs = std::filesystem;

class PortMonitorTest : public CaptureTest {
protected:
    void SetUp() override
    {
        CaptureTest::SetUp();
        serverbin_ = CupsServiceEnv("ORVIK_TEST_CUPS_SERVERBIN");
        ASSERT_FALSE(serverbin_.empty());
        // The build's programs as an installation holds them: the kit
        // files in the program folder, the port monitor folder beside it.
        bin_ = scratch_ / "orvik/bin";
        fs::create_directories(bin_);
        const fs::path program_bin = fs::path(ProgramFile("orviktcpw")).parent_path();
        for (const std::string& name : cPORTMONITOR::KitFiles())
            fs::copy_file(program_bin / name, fs::path(bin_) / name, fs::copy_options::overwrite_existing);
    }

    void TearDown() override
    {
        for (const std::string& queue : queues_)
            RunTool({"lpadmin", "-x", queue});
        // The other capture tests find the backend where the test services
        // put it.
        const fs::path program_bin = fs::path(ProgramFile("orviktcpw")).parent_path();
        std::string out;
        EXPECT_EQ(RunTool({"bash", std::string(ORVIK_SOURCE_DIR) + "/scripts/install-capture.sh", program_bin.string(),
                           CupsServiceEnv("ORVIK_TEST_CUPS_CAPTURE_DIR"), serverbin_},
                          &out),
                  0)
            << out;
        env_.reset();
        TheEnviron = nullptr;
        CaptureTest::TearDown();
    }

    cENVIRON& Env()
    {
        if (!env_) {
            env_ = std::make_unique<cENVIRON>();
            TheEnviron = env_.get();
        }
        return *env_;
    }

    std::string DeviceOf(const std::string& queue) { return CupsPrinterAttributes(queue)["device-uri"]; }

    std::string serverbin_;
    std::string bin_;
    std::vector<std::string> queues_{kCaptureQueue};
    std::unique_ptr<cENVIRON> env_;
};

TEST_F(PortMonitorTest, TheInstalledQueueCapturesJobsForTheListenerAndUninstallMovesItOff)
{
    StartListening();
    const EnvVar serverbin("CUPS_SERVERBIN", serverbin_.c_str());

    EXPECT_EQ(PortMonitorInstall(Env(), bin_, false),
              std::vector<std::string>{"Only the privileged Administrator can run this option!"});
    ASSERT_EQ(PortMonitorInstall(Env(), bin_, true), std::vector<std::string>{"Done!"});

    // The backend runs from the port monitor folder beside the programs.
    const std::string kit = scratch_ / "orvik/spoolkit";
    EXPECT_EQ(fs::read_symlink(serverbin_ + "/backend/orviktcpw").string(), kit + "/orviktcpw");
    std::string address, why;
    ASSERT_TRUE(cPORTMONITOR::LocalIpAddress(address, why)) << why;
    cPORTMONSETTINGS settings;
    ASSERT_TRUE(LoadPortMonitorSettings(settings));
    EXPECT_EQ(settings.PortCommand, "orviktcpw.exe " + address + " \"-i%2\" -d \"%1\"");
    EXPECT_EQ(DeviceOf(kCaptureQueue), "orviktcpw://" + address + ":" + std::to_string(port_) + "/INVOICES");

    const std::string bytes = JobBytes("captured");
    const int job = LpPrint(kCaptureQueue, JobFile("job.prn", bytes), {"raw"});
    ASSERT_TRUE(WaitCupsJobs({job}, "completed")) << CupsJobState(job) << "\n" << CupsSchedulerLog();
    ASSERT_TRUE(WaitSpool(1, 1));
    EXPECT_EQ(ReadFileText(SpoolFile(1, SpoolNames(1).front())), bytes);

    // Another capture queue, and a queue on another device.
    const std::string other = "orvik_pm_other_" + std::to_string(getpid());
    const std::string second = "orvik_pm_second_" + std::to_string(getpid());
    queues_.push_back(other);
    queues_.push_back(second);
    std::string out;
    ASSERT_EQ(RunTool({"lpadmin", "-p", other, "-E", "-v", "socket://127.0.0.1:9/"}, &out), 0) << out;
    ASSERT_EQ(RunTool({"lpadmin", "-p", second, "-E", "-v", Uri("INVOICES")}, &out), 0) << out;

    EXPECT_EQ(PortMonitorUninstall(bin_, false),
              std::vector<std::string>{"Only the privileged Administrator can run this option!"});
    EXPECT_EQ(PortMonitorUninstall(bin_, true), std::vector<std::string>{"Done!"});
    EXPECT_EQ(DeviceOf(kCaptureQueue), "parallel:/dev/lp0");
    EXPECT_EQ(DeviceOf(second), "parallel:/dev/lp0");
    EXPECT_EQ(DeviceOf(other), "socket://127.0.0.1:9/");
    EXPECT_FALSE(fs::is_symlink(serverbin_ + "/backend/orviktcpw"));
    // The settings stay for the next install.
    ASSERT_TRUE(LoadPortMonitorSettings(settings));
    EXPECT_EQ(settings.PortCommand, "orviktcpw.exe " + address + " \"-i%2\" -d \"%1\"");
}

TEST_F(PortMonitorTest, WithoutADocumentDefinitionNoQueueIsMade)
{
    ImportWorkerSettings();
    const EnvVar serverbin("CUPS_SERVERBIN", serverbin_.c_str());
    const std::string link = serverbin_ + "/backend/orviktcpw";
    const fs::path backend_before = fs::read_symlink(link);
    EXPECT_EQ(PortMonitorInstall(Env(), bin_, true), std::vector<std::string>{"No document definition to capture for!"});
    EXPECT_EQ(DeviceOf(kCaptureQueue), "");
    // Nothing half done: the scheduler's backend and the monitor's command
    // are as they were.
    EXPECT_EQ(fs::read_symlink(link), backend_before);
    cPORTMONSETTINGS settings;
    EXPECT_TRUE(!LoadPortMonitorSettings(settings) || settings.PortCommand.empty()) << settings.PortCommand;
}

TEST_F(PortMonitorTest, AnAliasWithShellCharactersAndDotsIsCapturedAsItIs)
{
    // The alias reaches lpadmin, the scheduler and the backend as data: no
    // shell ever reads it, and "../" is a part of a name, not a path.
    const std::string planted = "/tmp/opm" + std::to_string(getpid());
    const std::string alias = "a;$(touch " + planted + ")&`id`|../b";
    ASSERT_LE(alias.size(), kJobTextLimit);
    StartListening("", "\r\n[" + std::string(kBase) + "\\maps\\1]\r\n\"Alias\"=" + RegText(alias) + "\r\n");
    const EnvVar serverbin("CUPS_SERVERBIN", serverbin_.c_str());
    ASSERT_EQ(PortMonitorInstall(Env(), bin_, true), std::vector<std::string>{"Done!"});
    TCaptureUri parsed;
    std::string why;
    ASSERT_TRUE(ParseCaptureUri(DeviceOf(kCaptureQueue), parsed, why)) << why;
    EXPECT_EQ(parsed.Alias, alias);

    const std::string bytes = JobBytes("odd alias");
    const int job = LpPrint(kCaptureQueue, JobFile("job.prn", bytes), {"raw"});
    ASSERT_TRUE(WaitCupsJobs({job}, "completed")) << CupsJobState(job) << "\n" << CupsSchedulerLog();
    ASSERT_TRUE(WaitSpool(1, 1));
    EXPECT_EQ(ReadFileText(SpoolFile(1, SpoolNames(1).front())), bytes);
    EXPECT_FALSE(fs::exists(planted));
}

TEST_F(PortMonitorTest, AnAliasTheBackendCannotCarryMakesNoQueue)
{
    // Each of these would make a queue that stops at its first job.
    const EnvVar serverbin("CUPS_SERVERBIN", serverbin_.c_str());
    for (const std::string& alias : {std::string(60, 'L'), std::string("PART:2"), std::string("A#B"),
                                     std::string("!NOW")}) {
        ImportWorkerSettings("\r\n[" + std::string(kBase) + "\\maps\\1]\r\n\"Alias\"=" + RegText(alias) + "\r\n");
        env_.reset();
        const std::vector<std::string> messages = PortMonitorInstall(Env(), bin_, true);
        ASSERT_EQ(messages.size(), 1u) << alias;
        EXPECT_EQ(messages[0].rfind("The document definition " + alias + " cannot be captured: ", 0), 0u)
            << messages[0];
        EXPECT_EQ(DeviceOf(kCaptureQueue), "") << alias;
    }
}

TEST_F(PortMonitorTest, UninstallLeavesEveryOtherQueueAsItIsWhateverItsDeviceHolds)
{
    // A device URI is one port, whatever it holds: a comma and the capture
    // port's name, shell characters, "../", a long path.
    const EnvVar serverbin("CUPS_SERVERBIN", serverbin_.c_str());
    const std::vector<std::string> devices{
        "socket://127.0.0.1:9/a,VPRT1:",
        "socket://127.0.0.1:9/a;$(id)&`id`|/../../etc",
        "socket://127.0.0.1:9/" + std::string(900, 'p'),
    };
    std::vector<std::string> names;
    for (std::size_t i = 0; i < devices.size(); ++i) {
        names.push_back("orvik_pm_odd" + std::to_string(i) + "_" + std::to_string(getpid()));
        queues_.push_back(names.back());
        std::string out;
        ASSERT_EQ(RunTool({"lpadmin", "-p", names.back(), "-E", "-v", devices[i]}, &out), 0) << out;
        ASSERT_EQ(DeviceOf(names.back()), devices[i]);
    }
    // A capture queue whose alias holds the same: it leaves the capture.
    const std::string capture = "orvik_pm_oddcapture_" + std::to_string(getpid());
    queues_.push_back(capture);
    std::string out;
    ASSERT_EQ(RunTool({"lpadmin", "-p", capture, "-E", "-v", Uri("a%2F..%2F;$(id)%2CVPRT1:")}, &out), 0) << out;

    EXPECT_EQ(PortMonitorUninstall(bin_, true), std::vector<std::string>{"Done!"});
    for (std::size_t i = 0; i < devices.size(); ++i)
        EXPECT_EQ(DeviceOf(names[i]), devices[i]);
    EXPECT_EQ(DeviceOf(capture), "parallel:/dev/lp0");
}
