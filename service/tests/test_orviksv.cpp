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
#include <functional>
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
    // The settings: the hand-off root inside the root folder, an archive
    // in the data folder, one outside that does not exist yet and one that
    // exists outside (someone else's).
    {
        platform::TRegistry reg(platform::KEY_ALL_ACCESS);
        reg.SetRootKey(platform::HKEY_LOCAL_MACHINE);
        ASSERT_TRUE(reg.OpenKey("\\Software\\Tesk Marlov\\Orvik", true));
        reg.WriteString("RdbmsTempDir", scratch_ / "root/handoff");
        ASSERT_TRUE(reg.OpenKey("\\Software\\Tesk Marlov\\Orvik\\ADO\\1", true));
        reg.WriteString("PdfDbCatalog", scratch_ / "log/archive/");
        ASSERT_TRUE(reg.OpenKey("\\Software\\Tesk Marlov\\Orvik\\ADO\\2", true));
        reg.WriteString("PdfDbCatalog", scratch_ / "theirs");
        ASSERT_TRUE(reg.OpenKey("\\Software\\Tesk Marlov\\Orvik\\ADO\\3", true));
        reg.WriteString("PdfDbCatalog", scratch_ / "archive");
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
        {scratch_ / "root/handoff", 02750}, {scratch_ / "log/archive", 02750},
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
    // Someone else's folder is named, not taken; one outside that is not
    // there is named, not made.
    ASSERT_EQ(stat((scratch_ / "theirs").c_str(), &st), 0);
    EXPECT_EQ(st.st_uid, 0u);
    EXPECT_NE(report.find(scratch_ / "theirs" + " is left as it is"), std::string::npos) << report;
    EXPECT_FALSE(fs::exists(scratch_ / "archive"));
    EXPECT_NE(report.find(scratch_ / "archive" + " is not made"), std::string::npos) << report;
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

// Run through an authorisation, the install gets none of the caller's
// variables: where the system lies comes from the unit installed before.
TEST_F(ServiceInstall, WithoutVariablesTheInstalledUnitSaysWhereTheSystemLies)
{
    platform::ServiceUnit before = OrviksrvUnit("/opt/orvik/orviksv", "daemon");
    before.Environment = {{"ORVIK_ROOT", scratch_ / "sys root"}, {"TESKLOGD", scratch_ / "sys%log"}};
    WriteFileText(scratch_ / "units/orviksrv.service", platform::ServiceUnitText(before));
    EnvVar root("ORVIK_ROOT", nullptr);
    EnvVar logd("TESKLOGD", "");
    std::string message, report;
    ASSERT_EQ(InstallOrviksrv(install_, message, report), 0u) << message;
    EXPECT_TRUE(OwnedWithMode(scratch_ / "sys root", 02750));
    EXPECT_TRUE(OwnedWithMode(scratch_ / "sys root/registry", 02770));
    EXPECT_TRUE(OwnedWithMode(scratch_ / "sys%log", 02770));
    const std::string unit = ReadFileText(scratch_ / "units/orviksrv.service");
    EXPECT_NE(unit.find("\nEnvironment=\"ORVIK_ROOT=" + scratch_ / "sys root" + "\"\nEnvironment=\"TESKLOGD=" +
                        scratch_ / "sys%%log" + "\"\n"),
              std::string::npos)
        << unit;
}

// A member of the operators' group may write the settings and the data
// folder; no folder value of theirs, nor what they plant on its way, makes
// the install (run as root) hand over or make anything outside the root
// and the data folder. Each value is named in the report and left alone.
TEST_F(ServiceInstall, HostileSettingsFoldersOutsideTheRootAreNeitherTakenNorMade)
{
    // Root's own folders outside: one with a file in it.
    const std::string sys = scratch_ / "sys";
    fs::create_directories(sys + "/etc/cron.d");
    WriteFileText(sys + "/etc/cron.d/job", "* * * * * root true\n");
    fs::permissions(sys + "/etc/cron.d", fs::perms(0755));
    fs::permissions(sys + "/etc/cron.d/job", fs::perms(0644));
    fs::create_directories(scratch_ / "log");
    fs::create_directories(scratch_ / "cwd");
    const std::string way = scratch_ / "log/way"; // a link the operator planted
    const std::string deep = scratch_ / "root/registry/deep";
    struct Case {
        const char* what;
        const char* key;   // below the settings' base key
        const char* name;
        std::string value;
        std::string untouched; // must stay root's, as it was, or stay missing
        bool missing;
        std::function<void()> plant;
    } cases[] = {
        {"'..' out of the root", "", "RdbmsTempDir", scratch_ / "root/../sys/etc/cron.d", sys + "/etc/cron.d", false, {}},
        {"'..' out of the data folder, to a folder not there yet", "", "TempAscii", scratch_ / "log/../sys/new.d",
         sys + "/new.d", true, {}},
        {"a link on the way in the data folder", "\\ADO\\1", "PdfDbCatalog", way + "/cron.d", sys + "/etc/cron.d",
         false, [&] { fs::create_directory_symlink(sys + "/etc", way); }},
        {"a link on the way to a folder not there yet", "", "RdbmsTempDir", way + "/made", sys + "/etc/made", true,
         [&] { fs::create_directory_symlink(sys + "/etc", way); }},
        {"the folder itself a link", "", "RdbmsTempDir", way, sys + "/etc/cron.d", false,
         [&] { fs::create_directory_symlink(sys + "/etc/cron.d", way); }},
        {"a link in a folder of the root", "", "RdbmsTempDir", deep + "/cron.d", sys + "/etc/cron.d", false,
         [&] {
             fs::create_directories(scratch_ / "root/registry");
             fs::create_directory_symlink(sys + "/etc", deep);
         }},
        {"outside, not there yet", "\\ADO\\1", "PdfDbCatalog", sys + "/etc/systemd/x.service.d",
         sys + "/etc/systemd", true, {}},
        {"a relative path", "", "RdbmsTempDir", "relative/handoff", scratch_ / "cwd/relative", true, {}},
    };
    const std::string old_cwd = fs::current_path();
    fs::current_path(scratch_ / "cwd");
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        fs::remove(way);
        fs::remove(deep);
        if (c.plant)
            c.plant();
        {
            platform::TRegistry reg(platform::KEY_ALL_ACCESS);
            reg.SetRootKey(platform::HKEY_LOCAL_MACHINE);
            reg.DeleteKey("\\Software\\Tesk Marlov\\Orvik");
            ASSERT_TRUE(reg.OpenKey("\\Software\\Tesk Marlov\\Orvik" + std::string(c.key), true));
            reg.WriteString(c.name, c.value);
        }
        std::string message, report;
        EXPECT_EQ(InstallOrviksrv(install_, message, report), 0u) << message;
        EXPECT_NE(report.find(c.value + " is "), std::string::npos) << report;
        struct stat st;
        if (c.missing) {
            EXPECT_NE(lstat(c.untouched.c_str(), &st), 0) << c.untouched << " was made";
            continue;
        }
        ASSERT_EQ(lstat(c.untouched.c_str(), &st), 0);
        EXPECT_EQ(st.st_uid, 0u);
        EXPECT_EQ(st.st_gid, 0u);
        EXPECT_EQ(st.st_mode & 07777, 0755u);
        ASSERT_EQ(lstat((sys + "/etc/cron.d/job").c_str(), &st), 0);
        EXPECT_EQ(st.st_uid, 0u);
        EXPECT_EQ(st.st_mode & 07777, 0644u);
    }
    fs::current_path(old_cwd);
}

// A settings value that names one of the system's own folders does not
// change what that folder is: the operators' group keeps writing the
// settings and the named objects, and the data folder.
TEST_F(ServiceInstall, ASettingsFolderThatIsOneOfTheSystemsOwnKeepsItsMode)
{
    {
        platform::TRegistry reg(platform::KEY_ALL_ACCESS);
        reg.SetRootKey(platform::HKEY_LOCAL_MACHINE);
        ASSERT_TRUE(reg.OpenKey("\\Software\\Tesk Marlov\\Orvik", true));
        reg.WriteString("TempAscii", scratch_ / "root/run/");
        reg.WriteString("RdbmsTempDir", scratch_ / "root//registry");
        ASSERT_TRUE(reg.OpenKey("\\Software\\Tesk Marlov\\Orvik\\ADO\\1", true));
        reg.WriteString("PdfDbCatalog", scratch_ / "log");
    }
    std::string message, report;
    ASSERT_EQ(InstallOrviksrv(install_, message, report), 0u) << message;
    EXPECT_TRUE(OwnedWithMode(scratch_ / "root/registry", 02770));
    EXPECT_TRUE(OwnedWithMode(scratch_ / "root/run", 02770));
    EXPECT_TRUE(OwnedWithMode(scratch_ / "log", 02770));
}

// A second name of a file outside, made in the data folder (which the
// operators' group writes), is not a way to hand that file over.
TEST_F(ServiceInstall, AHardLinkInTheDataFolderDoesNotHandOverTheFileOutside)
{
    WriteFileText(scratch_ / "secret", "root's alone");
    fs::permissions(scratch_ / "secret", fs::perms(0640));
    fs::create_directories(scratch_ / "log/old");
    fs::create_hard_link(scratch_ / "secret", scratch_ / "log/old/link");
    std::string message, report;
    ASSERT_EQ(InstallOrviksrv(install_, message, report), 0u) << message;
    struct stat st;
    ASSERT_EQ(stat((scratch_ / "secret").c_str(), &st), 0);
    EXPECT_EQ(st.st_uid, 0u);
    EXPECT_EQ(st.st_gid, 0u);
    EXPECT_EQ(st.st_mode & 07777, 0640u);
    EXPECT_TRUE(OwnedWithMode(scratch_ / "log/old", 0750)) << "the folder beside it is handed over";
}

// A value too long for the system makes the install fail and say which
// folder, before anything is made for it.
TEST_F(ServiceInstall, AFolderNameTooLongFailsTheInstallBeforeMakingAnything)
{
    std::string deep;
    for (int i = 0; i < 2100; ++i)
        deep += "/b";
    const struct {
        const char* what;
        std::string value;
    } cases[] = {
        {"one name longer than a name may be", scratch_ / "log/" + std::string(300, 'a')},
        {"a path longer than a path may be", scratch_ / "log" + deep},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        {
            platform::TRegistry reg(platform::KEY_ALL_ACCESS);
            reg.SetRootKey(platform::HKEY_LOCAL_MACHINE);
            ASSERT_TRUE(reg.OpenKey("\\Software\\Tesk Marlov\\Orvik", true));
            reg.WriteString("RdbmsTempDir", c.value);
        }
        std::string message, report;
        EXPECT_EQ(InstallOrviksrv(install_, message, report), platform::ERROR_FILENAME_EXCED_RANGE);
        EXPECT_EQ(message, "cannot hand " + c.value + " to daemon");
        EXPECT_FALSE(fs::exists(scratch_ / "log/b"));
        EXPECT_FALSE(fs::exists(scratch_ / "units/orviksrv.service"));
    }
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
