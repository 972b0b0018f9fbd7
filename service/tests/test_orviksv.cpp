// The service manager as the process it is, with stand-ins for the four
// worker programs in a folder of its own.
#include "platform/ipc/presence.h"
#include "platform/ipc/window.h"
#include "platform/proc/process.h"
#include "platform/proc/sysaccount.h"
#include "platform/proc/sysservice.h"
#include "platform/registry/registry.h"
#include "platform/tests/scratch.h"
#include "service/install.h"
#include "platform/tests/childlines.h"
#include "support/tests/program_fixture.h"

#include <gtest/gtest.h>

#include <chrono>
#include <csignal>
#include <filesystem>
#include <map>
#include <thread>
#include <sys/stat.h>
#include <unistd.h>

namespace {

namespace fs = std::filesystem;

const char* const kNames[4] = {"Orviklis.Exe", "Orvikex.Exe", "Orvikdb.Exe", "Orvikcpy.Exe"};
const char* const kBinaries[4] = {"orviklis", "orvikex", "orvikdb", "orvikcpy"};

class ServiceManager : public WorkerTest {
protected:
    void SetUp() override
    {
        WorkerTest::SetUp();
        // The service finds the workers in its own folder: a copy of the
        // service program (a link would lead back to the build's folder)
        // beside copies of the stand-in under the workers' names.
        fs::create_directories(Folder());
        fs::copy_file(ProgramFile("orviksv"), Folder() + "/orviksv");
        for (const char* binary : kBinaries)
            fs::copy_file(TestHelperProgram("service_helper_standin"), Folder() + "/" + binary);
    }
    void TearDown() override
    {
        if (service_.Started() && !service_.HasEnded())
            service_.Terminate(2000);
        // Stand-ins still running are ended by their program files.
        for (int i = 0; i < 4; ++i) {
            platform::DWORD pid = 0;
            platform::GetNamedMutexOwner(std::string("Global\\") + kNames[i], pid);
            if (pid && platform::ProcessRunsProgram(pid, Folder() + "/" + kBinaries[i]))
                kill(static_cast<pid_t>(pid), SIGKILL);
        }
    }

    std::string Folder() const { return scratch_ / "orvik"; }

    void StartService(const std::vector<std::pair<std::string, std::string>>& environment = {})
    {
        platform::ProcessOptions options;
        options.Environment = environment;
        options.Stdout = platform::StdStream::Pipe;
        options.Stderr = platform::StdStream::Stdout;
        ASSERT_EQ(service_.Start({Folder() + "/orviksv"}, options), 0u);
    }

    // The pid of the worker that runs from the folder, waiting up to
    // limit_ms; 0 when none does by then.
    platform::DWORD WaitWorker(int index, platform::DWORD other_than = 0, int limit_ms = 15000)
    {
        const auto deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds(limit_ms);
        for (;;) {
            platform::DWORD pid = 0;
            platform::GetNamedMutexOwner(std::string("Global\\") + kNames[index], pid);
            if (pid && pid != other_than && platform::ProcessRunsProgram(pid, Folder() + "/" + kBinaries[index]) &&
                platform::FindWindowByPropOfProcess(kNames[index], pid))
                return pid;
            if (std::chrono::steady_clock::now() > deadline)
                return 0;
            std::this_thread::sleep_for(std::chrono::milliseconds(20));
        }
    }

    // Every line of the service's output (its event log entries and the
    // stand-ins' lines) so far.
    std::string Output()
    {
        service_.ReadAvailable(&output_, nullptr);
        return output_;
    }
    // Waits until the output holds the text `times` times; false when the
    // time ran out.
    bool WaitText(const std::string& text, int times = 1, int limit_ms = 15000)
    {
        const auto deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds(limit_ms);
        while (Count(text) < times) {
            if (std::chrono::steady_clock::now() > deadline)
                return false;
            std::this_thread::sleep_for(std::chrono::milliseconds(20));
        }
        return true;
    }
    int Count(const std::string& text)
    {
        return CountOf(Output(), text);
    }

    platform::Process service_;
    std::string output_;
};

TEST_F(ServiceManager, StartsEachWorkerOnceAndClosesThemOnStop)
{
    StartService();
    std::map<int, platform::DWORD> pids;
    for (int i = 0; i < 4; ++i) {
        pids[i] = WaitWorker(i);
        ASSERT_NE(pids[i], 0u) << kNames[i] << "\n" << Output();
    }
    const std::string out = Output();
    std::size_t at = out.find("Orvik ServiceCreate");
    EXPECT_NE(at, std::string::npos) << out;
    at = out.find("Orvik ServiceStart", at);
    EXPECT_NE(at, std::string::npos) << out;
    for (const char* binary : kBinaries) {
        at = out.find("Starting " + Folder() + "/" + binary + "\n", at);
        EXPECT_NE(at, std::string::npos) << binary << " (in order)\n" << out;
    }

    // With every worker running, the next checks start nothing.
    std::this_thread::sleep_for(std::chrono::milliseconds(3500));
    EXPECT_EQ(Count("Starting "), 4) << Output();
    for (int i = 0; i < 4; ++i)
        EXPECT_EQ(WaitWorker(i), pids[i]) << kNames[i];

    // Stopping asks every worker to close, and each ends.
    kill(static_cast<pid_t>(service_.Pid()), SIGTERM);
    ASSERT_EQ(service_.Wait(30000), platform::WAIT_OBJECT_0);
    EXPECT_EQ(service_.ExitCode(), 0u);
    for (int i = 0; i < 4; ++i) {
        bool ended = false;
        for (int t = 0; t < 500 && !ended; ++t) {
            ended = kill(static_cast<pid_t>(pids[i]), 0) != 0;
            if (!ended)
                std::this_thread::sleep_for(std::chrono::milliseconds(20));
        }
        EXPECT_TRUE(ended) << kNames[i];
        EXPECT_TRUE(WaitText("close " + std::string(kNames[i]) + " " + std::to_string(pids[i]))) << Output();
    }
}

// Workers started a moment before the service stops have no window yet
// to close: the service waits for each to show it, and none runs on.
TEST_F(ServiceManager, WorkersStillStartingWhenTheServiceStopsAreClosedToo)
{
    StartService({{"ORVIK_STANDIN_DELAY_MS", "3000"}});
    ASSERT_TRUE(WaitText("Starting " + Folder() + "/orvikcpy\n")) << Output();
    kill(static_cast<pid_t>(service_.Pid()), SIGTERM);
    ASSERT_EQ(service_.Wait(60000), platform::WAIT_OBJECT_0);
    EXPECT_EQ(service_.ExitCode(), 0u);
    for (const char* name : kNames) {
        EXPECT_TRUE(WaitText("ready " + std::string(name))) << Output();
        EXPECT_TRUE(WaitText("close " + std::string(name))) << Output();
    }
    // Each has ended and let its names go.
    for (const char* name : kNames) {
        bool free = false;
        for (int t = 0; t < 500 && !free; ++t) {
            platform::DWORD pid = 0;
            platform::GetNamedMutexOwner(std::string("Global\\") + name, pid);
            free = pid == 0;
            if (!free)
                std::this_thread::sleep_for(std::chrono::milliseconds(20));
        }
        EXPECT_TRUE(free) << name;
    }
}

TEST_F(ServiceManager, RestartsAWorkerThatWasKilled)
{
    StartService();
    platform::DWORD pids[4];
    for (int i = 0; i < 4; ++i)
        ASSERT_NE(pids[i] = WaitWorker(i), 0u) << kNames[i];
    kill(static_cast<pid_t>(pids[2]), SIGKILL);
    // The next check (within 3 seconds) starts it again.
    const platform::DWORD again = WaitWorker(2, pids[2], 10000);
    EXPECT_NE(again, 0u) << Output();
    EXPECT_EQ(Count("Starting " + Folder() + "/orvikdb"), 2);
    for (int i : {0, 1, 3})
        EXPECT_EQ(WaitWorker(i), pids[i]) << kNames[i];
}

TEST_F(ServiceManager, MissingProgramIsReportedAtEveryCheck)
{
    fs::remove(Folder() + "/orvikdb");
    StartService();
    for (int i : {0, 1, 3})
        EXPECT_NE(WaitWorker(i), 0u) << kNames[i];
    EXPECT_TRUE(WaitText("Error 2 starting " + Folder() + "/orvikdb\n", 1)) << Output();
    EXPECT_GE(Count("Starting " + Folder() + "/orvikdb\n"), 1);
    EXPECT_TRUE(WaitText("Error 2 starting " + Folder() + "/orvikdb", 2, 10000)) << "again at the next check";
}

// Any program of the system's group can publish a window with a worker's
// property; that alone does not count as the worker running, nor does it
// hide the worker once that runs.
TEST_F(ServiceManager, ForgedWindowIsNotTakenForTheWorker)
{
    ChildLines forger;
    ASSERT_EQ(forger.Start({TestHelperProgram("platform_helper_objects"), "window", "Orvikex.Exe"}), 0u);
    ASSERT_NE(forger.WaitLine("ready"), "");
    StartService();
    const platform::DWORD pid = WaitWorker(1);
    ASSERT_NE(pid, 0u) << Output();
    EXPECT_NE(pid, static_cast<platform::DWORD>(forger.Pid()));
    std::this_thread::sleep_for(std::chrono::milliseconds(3500));
    EXPECT_EQ(Count("Starting " + Folder() + "/orvikex"), 1) << Output();
    EXPECT_EQ(Count("taken Orvikex.Exe"), 0) << "no second copy was started";
    EXPECT_EQ(WaitWorker(1), pid);
}

#ifdef ORVIKSRV_UNIT_FILE
TEST(ServiceUnit, TheShippedUnitIsWhatInstallingWrites)
{
    const std::string text = platform::ServiceUnitText(OrviksrvUnit("/usr/lib/orvik/orviksv"));
    EXPECT_EQ(text, ReadFileText(ORVIKSRV_UNIT_FILE));
    // Never root: the system's own account, and nothing for others.
    EXPECT_NE(text.find("\nUser=orvik\nGroup=orvik\nUMask=0027\n"), std::string::npos) << text;
}
#endif

// "orviksv /INSTALL" as root: the unit runs the service as its account and
// the folders it hands over are that account's, closed to others. The
// account here is one every Debian system has; systemctl and useradd are
// stand-ins that write down how they were called.
class ServiceInstall : public ::testing::Test {
protected:
    void SetUp() override
    {
        if (geteuid() != 0)
            GTEST_SKIP() << "handing folders to another account takes root";
        ASSERT_EQ(platform::LookupAccount("daemon", account_), 0u);
        fs::create_directories(scratch_ / "bin");
        for (const char* tool : {"systemctl", "useradd"}) {
            const std::string path = scratch_ / ("bin/" + std::string(tool));
            WriteFileText(path, "#!/bin/sh\necho \"" + std::string(tool) + " $*\" >>'" + Calls() +
                                    "'\n[ " + tool + " = useradd ] && exit 9\nexit 0\n");
            fs::permissions(path, fs::perms::owner_all);
        }
        vars_.push_back(std::make_unique<EnvVar>("PATH", (scratch_ / "bin:/usr/sbin:/usr/bin:/sbin:/bin").c_str()));
        vars_.push_back(std::make_unique<EnvVar>("ORVIK_ROOT", (scratch_ / "root").c_str()));
        vars_.push_back(std::make_unique<EnvVar>("TESKLOGD", (scratch_ / "log").c_str()));
        vars_.push_back(std::make_unique<EnvVar>("TAXEXEWAIT", nullptr));
        install_.ProgramPath = "/opt/orvik/orviksv";
        install_.Account = "daemon";
        install_.UnitFolder = scratch_ / "units";
        fs::create_directories(install_.UnitFolder);
    }

    std::string Calls() const { return scratch_ / "calls"; }

    ::testing::AssertionResult OwnedWithMode(const std::string& path, mode_t mode) const
    {
        struct stat st;
        if (lstat(path.c_str(), &st) != 0)
            return ::testing::AssertionFailure() << path << " is missing";
        if (st.st_uid != account_.Uid || st.st_gid != account_.Gid || (st.st_mode & 07777) != mode)
            return ::testing::AssertionFailure() << path << ": " << st.st_uid << ":" << st.st_gid << " mode 0"
                                                 << std::oct << (st.st_mode & 07777);
        return ::testing::AssertionSuccess();
    }

    ScratchFolder scratch_;
    std::vector<std::unique_ptr<EnvVar>> vars_;
    platform::SystemAccount account_;
    cSERVICEINSTALL install_;
};

TEST_F(ServiceInstall, TheUnitNamesTheAccountAndItsFoldersAreClosedToOthers)
{
    // The settings: the hand-off root inside the root folder, one archive
    // that does not exist yet and one that exists outside (someone else's).
    {
        platform::TRegistry reg(platform::KEY_ALL_ACCESS);
        reg.SetRootKey(platform::HKEY_LOCAL_MACHINE);
        ASSERT_TRUE(reg.OpenKey("\\Software\\Tesk Marlov\\Orvik", true));
        reg.WriteString("RdbmsTempDir", scratch_ / "root/handoff");
        ASSERT_TRUE(reg.OpenKey("\\Software\\Tesk Marlov\\Orvik\\ADO\\1", true));
        reg.WriteString("PdfDbCatalog", scratch_ / "archive");
        ASSERT_TRUE(reg.OpenKey("\\Software\\Tesk Marlov\\Orvik\\ADO\\2", true));
        reg.WriteString("PdfDbCatalog", scratch_ / "theirs");
    }
    fs::create_directories(scratch_ / "theirs");
    // What root left in the log folder before, and a link out of it.
    fs::create_directories(scratch_ / "log/old");
    WriteFileText(scratch_ / "log/old/20250101.log", "old");
    fs::permissions(scratch_ / "log/old/20250101.log", fs::perms(0666));
    WriteFileText(scratch_ / "outside.txt", "not the service's");
    fs::create_symlink(scratch_ / "outside.txt", scratch_ / "log/old/link");

    std::string message, report;
    ASSERT_EQ(InstallOrviksrv(install_, message, report), 0u) << message;

    const std::string unit = ReadFileText(scratch_ / "units/orviksrv.service");
    EXPECT_NE(unit.find("\nExecStart=\"/opt/orvik/orviksv\"\nUser=daemon\nGroup=" + account_.Group +
                        "\nUMask=0027\n"),
              std::string::npos)
        << unit;
    EXPECT_NE(unit.find("\nEnvironment=\"ORVIK_ROOT=" + scratch_ / "root" + "\"\n"), std::string::npos) << unit;
    EXPECT_EQ(ReadFileText(Calls()), "systemctl daemon-reload\nsystemctl enable orviksrv.service\n");

    const struct {
        std::string path;
        mode_t mode;
    } folders[] = {
        {scratch_ / "root", 02750},         {scratch_ / "root/registry", 02770}, {scratch_ / "root/run", 02770},
        {scratch_ / "root/data", 02770},    {scratch_ / "log", 02770},           {scratch_ / "log/spool", 02750},
        {scratch_ / "root/handoff", 02750}, {scratch_ / "archive", 02750},
    };
    for (const auto& f : folders)
        EXPECT_TRUE(OwnedWithMode(f.path, f.mode));
    // The spool root that was not set is the data folder's, in the settings.
    {
        platform::TRegistry reg(platform::KEY_READ);
        reg.SetRootKey(platform::HKEY_LOCAL_MACHINE);
        ASSERT_TRUE(reg.OpenKeyReadOnly("\\Software\\Tesk Marlov\\Orvik"));
        EXPECT_EQ(reg.ReadString("TempAscii"), scratch_ / "log/spool");
    }
    // The settings' hive is the account's and the group's alone.
    EXPECT_TRUE(OwnedWithMode(scratch_ / "root/registry/hklm.db", 0660));
    // What lay in the folders is the account's, closed to others; the link
    // is left, and so is what it leads to.
    EXPECT_TRUE(OwnedWithMode(scratch_ / "log/old/20250101.log", 0660));
    struct stat st;
    ASSERT_EQ(stat((scratch_ / "outside.txt").c_str(), &st), 0);
    EXPECT_EQ(st.st_uid, 0u);
    // Someone else's folder is named, not taken.
    ASSERT_EQ(stat((scratch_ / "theirs").c_str(), &st), 0);
    EXPECT_EQ(st.st_uid, 0u);
    EXPECT_NE(report.find(scratch_ / "theirs" + " is left as it is"), std::string::npos) << report;
}

TEST_F(ServiceInstall, AMissingAccountIsMadeAsASystemAccount)
{
    install_.Account = "orvik-test-none";
    std::string message, report;
    EXPECT_NE(InstallOrviksrv(install_, message, report), 0u);
    EXPECT_NE(message.find("useradd could not make the account orvik-test-none (exit code 9)"), std::string::npos)
        << message;
    EXPECT_EQ(ReadFileText(Calls()), "useradd --system --user-group --home-dir " + scratch_ / "root" +
                                         " --no-create-home --shell /usr/sbin/nologin --comment Orvik service "
                                         "orvik-test-none\n");
    EXPECT_FALSE(fs::exists(scratch_ / "units/orviksrv.service"));
    EXPECT_FALSE(fs::exists(scratch_ / "root/registry"));
}

TEST(ServiceUnit, ValuesAreQuotedForSystemd)
{
    platform::ServiceUnit unit;
    unit.Name = "orviksrv";
    unit.Description = "Orvik run service";
    unit.ExecStart = "/opt/my orvik/orviksv";
    unit.Environment = {{"ORVIK_ROOT", "/srv/or\"vik%1"}};
    const std::string text = platform::ServiceUnitText(unit);
    EXPECT_NE(text.find("\nType=simple\n"), std::string::npos);
    EXPECT_NE(text.find("\nRestart=on-failure\n"), std::string::npos);
    EXPECT_NE(text.find("\nExecStart=\"/opt/my orvik/orviksv\"\n"), std::string::npos) << text;
    EXPECT_NE(text.find("\nEnvironment=\"ORVIK_ROOT=/srv/or\\\"vik%%1\"\n"), std::string::npos) << text;
}

} // namespace
