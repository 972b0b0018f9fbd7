// A second program for the named-object tests. It prints what happens on
// stdout, one line at a time, so that the test can follow it.
//
//   mutex NAME            create the mutex, print the result; when owned,
//                         print "spawned PID" for a child it leaves running
//                         and hold the mutex until killed
//   event NAME            own the event, print "ready", count its sets as
//                         "set N" lines until killed
//   setevent NAME         set another program's event, print the result
//   post HWND MSG W L     post a message (HWND in hex), print the result
//   find PROP             print the handle found (hex, 0 for none)
//   window PROP           publish a window carrying PROP and run it,
//                         printing "ready HWND", "msg M W L", "close",
//                         "destroy"
//   send ENTRY            send one datagram to a runtime-folder socket
//   asuser UID ARGS...    drop to that user first, then do ARGS
//   asmember UID GID ARGS...
//                         drop to that user with GID as its only
//                         supplementary group (its own group stays its
//                         primary one), then do ARGS
#include "platform/ipc/named_event.h"
#include "platform/ipc/named_mutex.h"
#include "platform/ipc/namedobj.h"
#include "platform/proc/process.h"
#include "platform/ipc/window.h"

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <grp.h>
#include <string>
#include <unistd.h>
#include <vector>

using namespace platform;

namespace {

class TestWindow : public Window {
protected:
    void OnMessage(MSG& msg, bool& handled) override
    {
        if (msg.message != WM_CLOSE) {
            std::printf("msg %x %lu %ld\n", msg.message, static_cast<unsigned long>(msg.wParam),
                        static_cast<long>(msg.lParam));
            std::fflush(stdout);
            handled = true;
        }
    }
    void OnClose() override
    {
        std::printf("close\n");
        std::fflush(stdout);
    }
    void OnDestroy() override
    {
        std::printf("destroy\n");
        std::fflush(stdout);
    }
};

HWND ParseHandle(const char* text)
{
    return reinterpret_cast<HWND>(static_cast<std::uintptr_t>(std::strtoull(text, nullptr, 16)));
}

int Run(std::vector<std::string> args)
{
    if (args.empty())
        return 2;
    const std::string& what = args[0];
    if (what == "asuser" && args.size() >= 3) {
        uid_t uid = static_cast<uid_t>(std::strtoul(args[1].c_str(), nullptr, 10));
        if (setresgid(uid, uid, uid) != 0 || setresuid(uid, uid, uid) != 0) {
            std::perror("setresuid");
            return 3;
        }
        return Run(std::vector<std::string>(args.begin() + 2, args.end()));
    }
    if (what == "asmember" && args.size() >= 4) {
        uid_t uid = static_cast<uid_t>(std::strtoul(args[1].c_str(), nullptr, 10));
        gid_t member_of = static_cast<gid_t>(std::strtoul(args[2].c_str(), nullptr, 10));
        if (setgroups(1, &member_of) != 0 || setresgid(uid, uid, uid) != 0 || setresuid(uid, uid, uid) != 0) {
            std::perror("setgroups");
            return 3;
        }
        return Run(std::vector<std::string>(args.begin() + 3, args.end()));
    }
    if (what == "mutex" && args.size() == 2) {
        NamedMutex mutex;
        DWORD rc = mutex.Create(args[1]);
        std::printf("%u\n", rc);
        std::fflush(stdout);
        if (!mutex.Owned())
            return static_cast<int>(rc);
        Process child;
        child.Start({"sleep", "600"}, ProcessOptions{});
        std::printf("spawned %u\n", child.Pid());
        std::fflush(stdout);
        for (;;)
            pause();
    }
    if (what == "event" && args.size() == 2) {
        NamedEvent event;
        DWORD rc = event.Create(args[1]);
        if (rc) {
            std::printf("%u\n", rc);
            return static_cast<int>(rc);
        }
        int sets = 0;
        RegisteredWait wait;
        wait.Register(event, [&] {
            std::printf("set %d\n", ++sets);
            std::fflush(stdout);
        });
        std::printf("ready\n");
        std::fflush(stdout);
        for (;;)
            pause();
    }
    if (what == "setevent" && args.size() == 2) {
        DWORD rc = SetNamedEvent(args[1]);
        std::printf("%u\n", rc);
        return static_cast<int>(rc);
    }
    if (what == "post" && args.size() == 5) {
        bool ok = PostMessage(ParseHandle(args[1].c_str()), static_cast<UINT>(std::strtoul(args[2].c_str(), nullptr, 16)),
                              std::strtoul(args[3].c_str(), nullptr, 10), std::strtol(args[4].c_str(), nullptr, 10));
        DWORD rc = ok ? 0 : GetLastError();
        std::printf("%u\n", rc);
        return static_cast<int>(rc);
    }
    if (what == "find" && args.size() == 2) {
        std::printf("%lx\n", static_cast<unsigned long>(reinterpret_cast<std::uintptr_t>(FindWindowByProp(args[1]))));
        return 0;
    }
    if (what == "window" && args.size() == 2) {
        TestWindow window;
        if (!window.SetProp(args[1], 1)) {
            std::printf("SetProp %u\n", GetLastError());
            return 1;
        }
        std::printf("ready %lx\n", static_cast<unsigned long>(reinterpret_cast<std::uintptr_t>(window.Handle())));
        std::fflush(stdout);
        return window.Run();
    }
    if (what == "send" && args.size() == 2) {
        namedobj::RunFolder run;
        DWORD rc = namedobj::SendTo(run, args[1], "x", 1);
        std::printf("%u\n", rc);
        return static_cast<int>(rc);
    }
    return 2;
}

} // namespace

int main(int argc, char** argv)
{
    return Run(std::vector<std::string>(argv + 1, argv + argc));
}
