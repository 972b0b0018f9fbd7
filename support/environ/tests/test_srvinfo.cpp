/*
 * Checks how a program records in a shared text file whether the service started it, how folder
 * access is granted to a group, how the parent process is identified, and how a working memory
 * limit closes the main window. The file tests either drive an environment object inside the test
 * process or run the worker helper as a child, since the recorded flag depends on who the parent
 * is. Both routes end in the same scratch file, which is then compared byte for byte.
 */
#include "support/environ/environ.h"
#include "support/environ/sysprobe.h"

#include "platform/base/stringlist.h"
#include "platform/ipc/window.h"

#include "support/tests/worker_testutil.h"

#include <climits>
#include <sys/stat.h>
#include <unistd.h>

using namespace platform;

namespace {

class ServiceInfo : public WorkerTest {
protected:
    std::string SrvDir() const { return DataDir() + "/srvdata"; }
    std::string InfoFile() const { return SrvDir() + "/ServiceInfo.dat"; }

    std::string InfoText() const { return ReadFileText(InfoFile()); }

    // An environment whose service data folder is the scratch one.
    std::unique_ptr<cENVIRON> MakeEnviron()
    {
        auto env = std::make_unique<cENVIRON>();
        env->UpdateSettings([&](cSETTINGS& s) { s.SrvDataDir = SrvDir(); });
        std::filesystem::create_directories(SrvDir());
        // The global is a plain pointer while the caller owns the object, so a test must hold the
        // returned pointer for as long as it uses the environment.
        TheEnviron = env.get();
        return env;
    }

    void TearDown() override { TheEnviron = nullptr; }

    // Runs the worker helper's service-information job under argv and
    // returns its two lines.
    std::pair<std::string, std::string> RunServiceInfo(std::vector<std::string> argv)
    {
        ChildLines child;
        EXPECT_EQ(child.Start(argv), 0u);
        std::string parent = child.WaitLine("parent ");
        std::string service = child.WaitLine("service ");
        // Waiting for the exit last means the child has finished its writes before a test reads
        // the file.
        EXPECT_EQ(child.WaitExit(), 0);
        return {parent, service};
    }
};

std::string ProcLink(pid_t pid)
{
    char buf[4096];
    ssize_t n = readlink(("/proc/" + std::to_string(pid) + "/exe").c_str(), buf, sizeof buf);
    // readlink adds no terminating zero, so the string is built from the returned length. A
    // failure gives -1 and so an empty string.
    return n > 0 ? std::string(buf, static_cast<std::size_t>(n)) : std::string();
}

} // namespace

TEST_F(ServiceInfo, EachProgramHasOneLineThatASecondWriteReplaces)
{
    auto env = MakeEnviron();
    WriteFileText(InfoFile(), "Orviklis.Exe=1\r\nOrvikdb.Exe=0\r\n");

    env->StartedByService = true;
    env->WriteServiceInfo("Orvikex.Exe");
    // A program without a line is appended at the end, and the flag true is written as 1.
    EXPECT_EQ(InfoText(), "Orviklis.Exe=1\r\nOrvikdb.Exe=0\r\nOrvikex.Exe=1\r\n");

    env->StartedByService = false;
    env->WriteServiceInfo("ORVIKLIS.EXE");
    // The name matches without regard to case. The line keeps its place but takes the new spelling
    // and the new flag, so Orviklis.Exe=1 becomes ORVIKLIS.EXE=0.
    EXPECT_EQ(InfoText(), "ORVIKLIS.EXE=0\r\nOrvikdb.Exe=0\r\nOrvikex.Exe=1\r\n");

    TStringList list;
    // An old entry shows that reading replaces the list's content instead of adding to it.
    list.Add("stale");
    env->ReadServiceInfo(list);
    EXPECT_EQ(list.Items(), (std::vector<std::string>{"ORVIKLIS.EXE=0", "Orvikdb.Exe=0", "Orvikex.Exe=1"}));
}

TEST_F(ServiceInfo, MissingFileReadsAsNothingAndIsLogged)
{
    auto env = MakeEnviron();
    TStringList list;
    list.Add("stale");
    env->ReadServiceInfo(list);
    EXPECT_EQ(list.Count(), 0);
    EXPECT_TRUE(LogHasInOrder({"Error 2 while opening file " + InfoFile()}));
}

TEST_F(ServiceInfo, WorkerStartedByTheServiceWritesOneOtherwiseZero)
{
    // Started by the test: its parent is this test program.
    auto [parent, service] = RunServiceInfo({Worker(), "serviceinfo", "Orvikex.Exe"});
    EXPECT_EQ(parent, "parent " + ProcLink(getpid()));
    EXPECT_EQ(service, "service 0");
    EXPECT_EQ(InfoText(), "Orvikex.Exe=0\r\n");

    // Started by a program whose binary is the service's.
    std::filesystem::create_directories(scratch_ / "bin");
    std::string service_binary = scratch_ / "bin/orviksv";
    std::filesystem::copy_file(Worker(), service_binary);
    // The copied binary only spawns the real worker, which makes it the worker's parent. The flag
    // follows from that parent's path, and the earlier line changes from 0 to 1 without a second
    // one appearing.
    std::tie(parent, service) = RunServiceInfo({service_binary, "spawn", Worker(), "serviceinfo", "Orvikex.Exe"});
    EXPECT_EQ(parent, "parent " + service_binary);
    EXPECT_EQ(service, "service 1");
    EXPECT_EQ(InfoText(), "Orvikex.Exe=1\r\n");
}

TEST_F(ServiceInfo, GrantHandsTheTreeToTheSystemGroupAndNobodyElse)
{
    const bool root = geteuid() == 0;
    // Only root may assign a group it does not belong to, so other users fall back to their own
    // effective group.
    const gid_t group = root ? 4242 : getegid();
    // The uid -1 leaves the owner alone. The group set here is the one the granted tree must end
    // up with.
    ASSERT_EQ(chown((scratch_ / "root").c_str(), static_cast<uid_t>(-1), group), 0);

    std::string top = SrvDir();
    std::filesystem::create_directories(top + "/sub");
    std::ofstream(top + "/sub/file") << "x";
    std::ofstream(scratch_ / "outside") << "x";
    // Owner-only modes make sure that group access found later came from the grant.
    chmod((top + "/sub").c_str(), 0700);
    chmod((top + "/sub/file").c_str(), 0600);
    chmod((scratch_ / "outside").c_str(), 0600);
    // A grant that followed this link would change the mode or group of the file outside the tree,
    // which the stat before and after would reveal.
    std::filesystem::create_symlink(scratch_ / "outside", top + "/link");
    struct stat before;
    ASSERT_EQ(stat((scratch_ / "outside").c_str(), &before), 0);

    EXPECT_EQ(GrantEveryoneFullAccess(top), 0u);

    struct Expect {
        std::string path;
        mode_t mode;
    };
    // A mode of 0 skips the exact comparison, because the top folder's starting mode depends on
    // the umask. The subfolder goes from 0700 to 02770, with setgid so new entries inherit the
    // group, and the file from 0600 to 0660 without execute.
    for (const auto& e : {Expect{top, 0u}, Expect{top + "/sub", 02770}, Expect{top + "/sub/file", 0660}}) {
        struct stat st;
        ASSERT_EQ(stat(e.path.c_str(), &st), 0) << e.path;
        EXPECT_EQ(st.st_gid, group) << e.path;
        if (e.mode) {
            EXPECT_EQ(st.st_mode & 07777, e.mode) << e.path;
        }
        EXPECT_EQ(st.st_mode & (S_IRGRP | S_IWGRP), static_cast<mode_t>(S_IRGRP | S_IWGRP)) << e.path;
    }
    struct stat after;
    ASSERT_EQ(stat((scratch_ / "outside").c_str(), &after), 0);
    EXPECT_EQ(after.st_mode, before.st_mode) << "a link was followed";
    EXPECT_EQ(after.st_gid, before.st_gid) << "a link was followed";

    EXPECT_EQ(GrantEveryoneFullAccess(scratch_ / "missing"), ERROR_FILE_NOT_FOUND);
}

TEST_F(ServiceInfo, ParentProcessIsFoundWithItsProgramFile)
{
    DWORD id = 1234;
    EXPECT_EQ(GetParentProcessId(id), 0u);
    EXPECT_EQ(id, static_cast<DWORD>(getppid()));
    std::string path;
    EXPECT_EQ(GetParentProcessPath(path), 0u);
    EXPECT_EQ(path, ProcLink(getppid()));
}

TEST_F(ServiceInfo, WorkingMemoryAtTheLimitClosesTheMainWindow)
{
    // The limit is global, and a destructor puts it back even when an ASSERT leaves the test
    // early.
    struct Restore {
        std::uint64_t saved = WorkingSetLimit;
        ~Restore() { WorkingSetLimit = saved; }
    } restore;
    Window window;
    ASSERT_EQ(App().MainWindow, window.Handle());

    std::uint64_t size = 0;
    WorkingSetLimit = ULLONG_MAX;
    EXPECT_EQ(CheckWorkingMemory(&size), 0u);
    EXPECT_GT(size, 0u);
    EXPECT_TRUE(window.ProcessMessages()) << "closed below the limit";

    // The size measured above was greater than 0, so a limit of 1 is certain to be reached.
    WorkingSetLimit = 1;
    std::uint64_t at_limit = 0;
    EXPECT_EQ(CheckWorkingMemory(&at_limit), ERROR_NOT_ENOUGH_MEMORY);
    EXPECT_FALSE(window.ProcessMessages()) << "not closed at the limit";
    EXPECT_TRUE(window.Destroyed());
}
