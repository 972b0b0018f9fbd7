// The service as the control program sees and drives it, against stand-ins
// for systemctl, pkexec and the service program on PATH (no systemd runs
// on the test machines): what it asks, with which arguments, and what it
// tells the operator.
#include "control/service/servicecontrol.h"

#include "platform/fs/searchpath.h"
#include "platform/proc/application.h"
#include "platform/proc/elevate.h"
#include "platform/proc/process.h"
#include "platform/tests/scratch.h"

#include <gtest/gtest.h>

#include <filesystem>

namespace {

namespace fs = std::filesystem;

// A missing variable fails the test but still gives a path, since a function that returns a value
// cannot use the ASSERT macros.
std::string StandIns()
{
    const char* data = std::getenv("ORVIK_TEST_DATA");
    EXPECT_NE(data, nullptr);
    return std::string(data ? data : ".") + "/standin";
}

class ServiceControl : public ::testing::Test {
protected:
    ServiceControl()
        : fixture_(scratch_ / "fixture"), path_("PATH", (StandIns() + ":" + OldPath()).c_str()),
          systemctl_("ORVIK_TEST_SYSTEMCTL", (scratch_ / "fixture").c_str()),
          elevated_("ORVIK_TEST_ELEVATED", nullptr)
    {
        fs::create_directories(fixture_);
    }

    static std::string OldPath()
    {
        const char* path = std::getenv("PATH");
        return path ? path : "/usr/bin:/bin";
    }
    void Fixture(const std::string& name, const std::string& text) { WriteFileText(fixture_ + "/" + name, text); }
    // What `systemctl show` prints, and its exit status (none: 0).
    void Show(const std::string& text, const char* exit_status)
    {
        Fixture("show", text);
        // Without this the exit status of an earlier case in the same test would still apply to a
        // case that gives none.
        fs::remove(fixture_ + "/show.exit");
        if (exit_status)
            Fixture("show.exit", exit_status);
    }
    std::string Calls(const std::string& file = "calls") const { return ReadFileText(fixture_ + "/" + file); }

    // Runs the command to its end: what it told and with which flags.
    std::string Run(cSERVICECOMMAND::Kind kind, const std::string& folder = "", unsigned* flags = nullptr)
    {
        cSERVICECOMMAND command;
        EXPECT_TRUE(command.Begin(kind, folder));
        std::string message;
        unsigned shown = 0;
        // Polling has to stop at the first true: that Poll fills message, and a further one would
        // find nothing in progress and clear it again.
        EXPECT_TRUE(WaitUntil([&] { return command.Poll(message, shown); }, 30000));
        EXPECT_FALSE(command.Busy());
        if (flags)
            *flags = shown;
        return message;
    }

    // The declaration order matters: fixture_ and the variables are built from scratch_, and
    // members are constructed in this order and destroyed in reverse, so the folder outlives what
    // points to it.
    ScratchFolder scratch_;
    std::string fixture_;
    EnvVar path_, systemctl_, elevated_;
};

} // namespace

TEST_F(ServiceControl, TheFileMenuFollowsTheServicesState)
{
    // The output of systemctl show for each state. LoadState and ActiveState appear in either
    // order, and both count: a unit that is inactive but not found must not be taken for a stopped
    // one.
    struct Case {
        const char* what;
        const char* show;
        const char* show_exit;
        cSERVICEMENU expected;
    } cases[] = {
        {"running", "LoadState=loaded\nActiveState=active\n", nullptr, {true, false, false}},
        {"stopped", "LoadState=loaded\nActiveState=inactive\n", nullptr, {false, true, true}},
        {"failed counts as stopped", "ActiveState=failed\nLoadState=loaded\n", nullptr, {false, true, true}},
        {"start pending: unchanged", "LoadState=loaded\nActiveState=activating\n", nullptr, {true, true, false}},
        {"stop pending: unchanged", "LoadState=loaded\nActiveState=deactivating\n", nullptr, {true, true, false}},
        {"not installed: unchanged", "LoadState=not-found\nActiveState=inactive\n", nullptr, {true, true, false}},
        {"no service manager: unchanged", "System has not been booted with systemd as init system (PID 1).\n", "1",
         {true, true, false}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        Show(c.show, c.show_exit);
        // Both marks set and the item disabled is a mix that UpdateServiceMenu never produces, so
        // a menu left unchanged can be told from one set to running or stopped.
        cSERVICEMENU menu{true, true, false};
        UpdateServiceMenu(menu);
        // cSERVICEMENU has no comparison of its own; the tuples of references compare it field by
        // field.
        EXPECT_EQ(std::tie(menu.StartChecked, menu.StopChecked, menu.StartStopEnabled),
                  std::tie(c.expected.StartChecked, c.expected.StopChecked, c.expected.StartStopEnabled));
    }
    EXPECT_NE(Calls().find("show orviksrv.service -p LoadState,ActiveState"), std::string::npos) << Calls();
}

TEST_F(ServiceControl, ServiceInfoTellsTheConfigurationOrWhyNot)
{
    // systemctl gives ExecStart as a structure; only its path is expected in the "Path: " line.
    const std::string exec = "ExecStart={ path=/opt/orvik/orviksv ; argv[]=/opt/orvik/orviksv ; ignore_errors=no ; "
                             "start_time=[n/a] ; stop_time=[n/a] ; pid=0 ; code=(null) ; status=0/0 }\n";
    // The start type follows UnitFileState: enabled reads "Auto start", disabled "On demand" and
    // masked "Disabled". An empty User is told as root, and an empty ExecStart leaves the path
    // empty.
    struct Case {
        const char* what;
        std::string show;
        const char* show_exit;
        std::string text;
        unsigned flags;
    } cases[] = {
        {"enabled under its own account",
         "LoadState=loaded\nUnitFileState=enabled\n" + exec + "User=orvik\nDescription=Orvik run service\n", nullptr,
         "Startup: Auto start\r\nPath: /opt/orvik/orviksv\r\nLogon name: orvik\r\nDisplay name: Orvik run "
         "service\r\nIdentity name: orviksrv",
         platform::MB_ICONINFORMATION | platform::MB_TOPMOST},
        {"disabled, no account named",
         "LoadState=loaded\nUnitFileState=disabled\nExecStart=\nUser=\nDescription=Orvik run service\n", nullptr,
         "Startup: On demand\r\nPath: \r\nLogon name: root\r\nDisplay name: Orvik run service\r\nIdentity name: "
         "orviksrv",
         platform::MB_ICONINFORMATION | platform::MB_TOPMOST},
        {"masked", "LoadState=masked\nUnitFileState=masked\n" + exec + "User=orvik\nDescription=x\n", nullptr,
         "Startup: Disabled\r\nPath: /opt/orvik/orviksv\r\nLogon name: orvik\r\nDisplay name: x\r\nIdentity name: "
         "orviksrv",
         platform::MB_ICONINFORMATION | platform::MB_TOPMOST},
        {"not installed", "LoadState=not-found\nUnitFileState=\n", nullptr, "Service does not exist!",
         platform::MB_ICONWARNING | platform::MB_TOPMOST},
        {"no service manager", "Failed to connect to bus: Host is down\n", "1",
         "No service manager (systemd) runs on this machine, and the service program orviksv does not run. Start it "
         "by hand: " + scratch_ / "bin/orviksv",
         platform::MB_ICONWARNING | platform::MB_TOPMOST},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        Show(c.show, c.show_exit);
        // The folder "bin" is not created here, so no service program can be running from it and
        // the last case must get the text that names no pid.
        const cSERVICEINFO info = ServiceInformation(scratch_ / "bin");
        EXPECT_EQ(info.Text, c.text);
        EXPECT_EQ(info.Flags, c.flags);
        EXPECT_FALSE(info.RestartElevated);
    }
    // The list of properties is part of the contract with systemctl: one left out of the query
    // could not be told in the text.
    EXPECT_NE(Calls().find("show orviksrv.service -p LoadState,UnitFileState,ExecStart,User,Description"),
              std::string::npos)
        << Calls();
}

TEST_F(ServiceControl, StartAndStopRunSystemctlAndSayNothingWhenTheySucceed)
{
    EXPECT_EQ(Run(cSERVICECOMMAND::StartService), "");
    EXPECT_EQ(Run(cSERVICECOMMAND::StopService), "");
    EXPECT_EQ(Calls(), "--no-ask-password start orviksrv.service\n--no-ask-password stop orviksrv.service\n");
    EXPECT_EQ(Calls("pkexec.calls"), "");
}

// Each case starts with a refusal of the plain systemctl, so Poll passes through Ended twice:
// first to elevate, then to judge the run through pkexec. For "refused", pkexec ends with 127,
// which ElevationResult turns into ERROR_ACCESS_DENIED, told as error 5.
TEST_F(ServiceControl, AStepNotPermittedIsAuthorisedThroughPkexec)
{
    // The full path is expected because Elevate looks the program up on PATH before it hands it to
    // pkexec; the first run used the bare name.
    const std::string systemctl = StandIns() + "/systemctl";
    struct Case {
        const char* what;
        const char* pkexec_exit;     // nullptr: authorised
        const char* elevated_exit;   // the elevated systemctl's status
        std::string message;
    } cases[] = {
        {"authorised and done", nullptr, "0", ""},
        {"the operator dismissed it", "126", nullptr, "User did not allow elevation!"},
        {"refused", "127", nullptr, "Failed to start process, error 5"},
        {"authorised, the start failed", nullptr, "1",
         "Failed to start process, error 1066\r\nJob for orviksrv.service failed."},
        {"authorised, the unit is missing", nullptr, "5", "Service does not exist!"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        // The call records and exit files of the previous case must go, since the record is
        // compared whole and a leftover "pkexec.exit" would refuse the next case too.
        fs::remove_all(fixture_);
        fs::create_directories(fixture_);
        // Exit status 1 is also that of an ordinary failed job; the text about authentication is
        // what marks this one as a refusal.
        Fixture("start.exit", "1");
        Fixture("start.out", "Failed to start orviksrv.service: Interactive authentication required.\n");
        if (c.pkexec_exit)
            Fixture("pkexec.exit", c.pkexec_exit);
        // The elevated run has files of its own, so that the same verb can be refused at first and
        // then succeed or fail in another way.
        if (c.elevated_exit) {
            Fixture("start.elevated.exit", c.elevated_exit);
            if (std::string(c.elevated_exit) == "1")
                Fixture("start.elevated.out", "Job for orviksrv.service failed.\n");
        }
        EXPECT_EQ(Run(cSERVICECOMMAND::StartService), c.message);
        // Exactly one call: a refusal that comes back through pkexec is reported and not tried
        // again.
        EXPECT_EQ(Calls("pkexec.calls"), systemctl + " --no-ask-password start orviksrv.service\n");
    }
}

TEST_F(ServiceControl, WithoutPkexecTheOperatorIsToldWhatToRun)
{
    // A PATH of the stand-in systemctl and what it needs, and no pkexec.
    const std::string only = scratch_ / "only";
    fs::create_directories(only);
    // Links to single programs, so that nothing else from their folders, a pkexec among it, comes
    // onto the narrowed PATH.
    fs::create_symlink(StandIns() + "/systemctl", only + "/systemctl");
    // cat has to be looked up before PATH is narrowed below, when it can still be found.
    fs::create_symlink(platform::SearchProgramPath("cat"), only + "/cat");
    EnvVar path("PATH", only.c_str());
    // The rest of the test means nothing if a pkexec can still be found, so it stops here in that
    // case.
    ASSERT_EQ(platform::ElevationProgram(), "");
    // Status 4 without any output is enough to count as a refusal. The message then quotes the
    // command with the bare name systemctl, as Begin put it together.
    Fixture("stop.exit", "4");
    EXPECT_EQ(Run(cSERVICECOMMAND::StopService),
              "Elevated rights are required and pkexec is not installed: run \"systemctl --no-ask-password stop "
              "orviksrv.service\" as root.");
}

// Only a refusal leads to pkexec. A missing unit would be just as missing for root, so the
// operator is told at once and the record of pkexec stays empty.
TEST_F(ServiceControl, AMissingUnitIsSaidSo)
{
    Fixture("start.exit", "5");
    Fixture("start.out", "Failed to start orviksrv.service: Unit orviksrv.service not found.\n");
    EXPECT_EQ(Run(cSERVICECOMMAND::StartService), "Service does not exist!");
    EXPECT_EQ(Calls("pkexec.calls"), "");
}

TEST_F(ServiceControl, ActionCompletedIsSaidOnlyWhenTheServiceProgramSucceeded)
{
    const std::string folder = scratch_ / "bin";
    fs::create_directories(folder);
    fs::copy_file(StandIns() + "/orviksv", folder + "/orviksv");
    // The space in the value shows that the variable reaches the service program in one piece.
    EnvVar root("ORVIK_ROOT", "/srv/orvik root");
    struct Case {
        const char* what;
        cSERVICECOMMAND::Kind kind;
        const char* exit;
        const char* output;
        std::string message;
    } cases[] = {
        {"installed", cSERVICECOMMAND::Install, "0", nullptr, "Action completed..."},
        {"removed", cSERVICECOMMAND::Uninstall, "0", nullptr, "Action completed..."},
        {"install refused by the system", cSERVICECOMMAND::Install, "1",
         "cannot write /etc/systemd/system/orviksrv.service (error 5)\n",
         "Action failed, exit code 1\r\ncannot write /etc/systemd/system/orviksrv.service (error 5)"},
        {"nothing to remove", cSERVICECOMMAND::Uninstall, "1", "no unit /etc/systemd/system/orviksrv.service (error 1060)\n",
         "Action failed, exit code 1\r\nno unit /etc/systemd/system/orviksrv.service (error 1060)"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        // The record is compared whole, so a call left from the previous case would make this one
        // fail.
        fs::remove(fixture_ + "/orviksv.calls");
        Fixture("orviksv.exit", c.exit);
        // A case without output must not inherit the text of an earlier one, which would be added
        // to its failure message.
        fs::remove(fixture_ + "/orviksv.out");
        if (c.output)
            Fixture("orviksv.out", c.output);
        unsigned flags = 0;
        EXPECT_EQ(Run(c.kind, folder, &flags), c.message);
        // Success is shown with the same flags as failure, since Poll sets them before it knows
        // the outcome.
        EXPECT_EQ(flags, platform::MB_ICONWARNING | platform::MB_TOPMOST);
        EXPECT_EQ(Calls("orviksv.calls"), std::string(c.kind == cSERVICECOMMAND::Install ? "/INSTALL" : "/UNINSTALL") +
                                              " ORVIK_ROOT=/srv/orvik root\n");
    }
    // No process can be started from a folder that does not exist, yet Begin still returns true
    // and Poll brings the text. Only the direct run in Begin gives this message, so the test
    // expects an account for which MayManageServices() holds.
    EXPECT_EQ(Run(cSERVICECOMMAND::Install, scratch_ / "nowhere"), "CreateProcess() failed!");
}

// An operator who may not install services is asked for an authorisation;
// the service program then runs as root on the system's own configuration.
// No variable of the operator's session (a root or a data folder of their
// choosing) travels with it.
TEST_F(ServiceControl, TheElevatedInstallTakesNoVariableOfTheCaller)
{
    // Run as root, the test takes an operator's effective account for the
    // command's start; the stand-ins lie where that account reaches them.
    ScratchFolder open("/tmp");
    // The other account must be able to enter the folder to reach the programs in it.
    fs::permissions(open.Path(), fs::perms(0755));
    fs::create_directories(open / "standin");
    fs::create_directories(open / "bin");
    fs::create_directories(open / "fixture");
    fs::permissions(open / "fixture", fs::perms(0777));
    fs::copy_file(StandIns() + "/pkexec", open / "standin/pkexec");
    fs::copy_file(StandIns() + "/orviksv", open / "bin/orviksv");
    EnvVar path("PATH", (open / "standin:" + OldPath()).c_str());
    EnvVar fixture("ORVIK_TEST_SYSTEMCTL", (open / "fixture").c_str());
    // Three variables of the caller's session. If Elevate passed any of them on, it would stand as
    // an assignment in the recorded pkexec command line.
    EnvVar root("ORVIK_ROOT", "/home/operator/root");
    EnvVar logd("TESKLOGD", "/etc/cron.d");
    EnvVar wait("TAXEXEWAIT", "5");

    cSERVICECOMMAND command;
    {
        // A test run by an ordinary user keeps its account; only root steps down, because as root
        // Begin would install directly and never come to pkexec.
        const uid_t was = geteuid();
        ASSERT_TRUE(was != 0 || seteuid(65534) == 0);
        // Makes sure that Begin will take the branch that authorises first.
        ASSERT_FALSE(platform::MayManageServices());
        // For an install the choice to elevate and the start of pkexec both happen inside Begin,
        // so the lowered account is needed for this call alone; Poll only reads and waits.
        const bool begun = command.Begin(cSERVICECOMMAND::Install, open / "bin");
        // Root is taken back before begun is checked, so that a failed Begin does not leave the
        // test process under the other account.
        ASSERT_TRUE(was != 0 || seteuid(0) == 0);
        ASSERT_TRUE(begun);
    }
    std::string message;
    unsigned flags = 0;
    ASSERT_TRUE(WaitUntil([&] { return command.Poll(message, flags); }, 30000));
    EXPECT_EQ(message, "Action completed...");
    // The whole command line is the program's full path and its one argument, with no variable set
    // in front of it.
    EXPECT_EQ(ReadFileText(open / "fixture/pkexec.calls"), open / "bin/orviksv /INSTALL\n");
}

TEST_F(ServiceControl, WithoutAServiceManagerItSaysWhoRunsTheWorkersAndHowToStopIt)
{
    EnvVar root("ORVIK_ROOT", (scratch_ / "root").c_str());
    const std::string folder = scratch_ / "bin";
    fs::create_directories(folder);
    // The same text serves show, start and stop: the configuration query and the control commands
    // must each recognise it as a missing service manager and come to the same explanation.
    const std::string no_systemd = "System has not been booted with systemd as init system (PID 1). Can't operate.\n"
                                   "Failed to connect to bus: Host is down\n";
    Show(no_systemd, "1");
    for (const char* verb : {"start", "stop"}) {
        Fixture(std::string(verb) + ".exit", "1");
        Fixture(std::string(verb) + ".out", no_systemd);
    }
    const std::string none = "No service manager (systemd) runs on this machine";

    // Nothing runs the workers.
    EXPECT_EQ(ServiceInformation(folder).Text,
              none + ", and the service program orviksv does not run. Start it by hand: " + folder + "/orviksv");
    // The same facts as above but another ending: advice to start the program would be no answer
    // to an operator who asked to stop it.
    EXPECT_EQ(Run(cSERVICECOMMAND::StopService, folder),
              none + ", and the service program orviksv does not run: there is nothing to stop.");

    // The service program runs, started by hand (as the demonstration does).
    fs::copy_file(platform::SearchProgramPath("sleep"), folder + "/orviksv");
    // A copy of sleep under the service program's name is a real process running from the expected
    // path, which is what the search for a pid has to find. It sleeps for 60 seconds, long enough
    // for the checks below.
    platform::Process service;
    ASSERT_EQ(service.Start({folder + "/orviksv", "60"}, {}), 0u);
    const std::string pid = std::to_string(service.Pid());
    const std::string runs = none + ". The workers are run by the service program " + folder + "/orviksv (pid " + pid +
                             "), started without a service manager.";
    // Info and stop share this text. The kill command carries the pid of the process started
    // above, so finding the wrong process would show here.
    EXPECT_EQ(ServiceInformation(folder).Text, runs + "\r\nTo stop it and the workers, end it: kill " + pid);
    const std::string stopped = Run(cSERVICECOMMAND::StopService, folder);
    EXPECT_EQ(stopped, runs + "\r\nTo stop it and the workers, end it: kill " + pid);
    EXPECT_EQ(stopped.find("Failed to start"), std::string::npos) << "stopping never speaks of starting";
    // Asked to start, the operator is told that it runs already and gets no advice on ending it.
    EXPECT_EQ(Run(cSERVICECOMMAND::StartService, folder), runs + " It runs already.");
    service.Terminate(2000);
}

// The output speaks neither of missing rights nor of a missing unit, so Outcome reports it as a
// general failure: the wording for a stop, the error number, then systemctl's own line with its
// line end trimmed off.
TEST_F(ServiceControl, AFailedStopIsToldAsAStop)
{
    Fixture("stop.exit", "1");
    Fixture("stop.out", "Job for orviksrv.service canceled.\n");
    EXPECT_EQ(Run(cSERVICECOMMAND::StopService), "Failed to stop the service, error 1066\r\nJob for orviksrv.service canceled.");
}

TEST_F(ServiceControl, OneCommandAtATime)
{
    Fixture("start.exit", "0");
    cSERVICECOMMAND command;
    ASSERT_TRUE(command.Begin(cSERVICECOMMAND::StartService, ""));
    // Refused however quickly the first process ends, because busy_ is cleared only by the Poll
    // that tells the outcome.
    EXPECT_FALSE(command.Begin(cSERVICECOMMAND::StopService, ""));
    std::string message;
    unsigned flags = 0;
    EXPECT_TRUE(WaitUntil([&] { return command.Poll(message, flags); }));
    // With nothing in progress Poll still answers true, with an empty message, so a caller may
    // poll without asking Busy() first.
    EXPECT_TRUE(command.Poll(message, flags)); // nothing in progress
    EXPECT_EQ(message, "");
    // The refused Begin returned before it changed anything, so only the start reached systemctl.
    EXPECT_EQ(Calls(), "--no-ask-password start orviksrv.service\n");
}

TEST(ElevatedCommandLine, TheAccountAndTheVariablesTravelOnIt)
{
    // The full path of env is looked up in the same way as on the command line under test, so the
    // comparison holds wherever the system keeps it.
    const std::string env = platform::SearchProgramPath("env");
    // pkexec does not hand the caller's variables on, so those that are to reach the program are
    // set on the command line by env, placed between pkexec's options and the program.
    EXPECT_EQ(platform::ElevatedArgv("/usr/bin/pkexec", {"/opt/orvik/orvik", "/restart"},
                                     {{"ORVIK_ROOT", "/var/lib/orvik"}, {"DISPLAY", ":0"}}, "orvik"),
              (std::vector<std::string>{"/usr/bin/pkexec", "--user", "orvik", env, "ORVIK_ROOT=/var/lib/orvik",
                                        "DISPLAY=:0", "/opt/orvik/orvik", "/restart"}));
    // Without variables or an account, neither env nor --user is added. This is the form
    // cSERVICECOMMAND uses.
    EXPECT_EQ(platform::ElevatedArgv("/usr/bin/pkexec", {"/bin/systemctl", "start", "x.service"}, {}),
              (std::vector<std::string>{"/usr/bin/pkexec", "/bin/systemctl", "start", "x.service"}));
    // 126 and 127 are pkexec's own answers: dismissed and not authorised. An ordinary status such
    // as 1 belongs to the program it ran, so the elevation counts as successful and the caller
    // judges the status itself.
    EXPECT_EQ(platform::ElevationResult(126), platform::ERROR_CANCELLED);
    EXPECT_EQ(platform::ElevationResult(127), platform::ERROR_ACCESS_DENIED);
    EXPECT_EQ(platform::ElevationResult(1), 0u);
}
