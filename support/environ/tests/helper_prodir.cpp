// A program whose folder-tree thread is blocked in the file system when the
// program ends.
//   close-then-release FOLDER: closes the folder-tree log, destroys the
//     environment, leaves a pointer to nothing in its place, then lets the
//     blocked thread fail and waits until it has freed itself.
//   exit-while-blocked FOLDER: returns from main with the thread blocked.
// Prints "blocked" and "ended"; exits 0 unless it crashes.
#include "platform/proc/sync.h"
#include "support/environ/environ.h"
#include "support/environ/prodir.h"

#include <cstdio>
#include <cstring>
#include <string>

namespace {

// On the heap and never freed: the blocked thread still waits on them while
// the process exits.
platform::TEvent& entered = *new platform::TEvent(true, false);
platform::TEvent& release = *new platform::TEvent(true, false);
platform::TEvent& freed = *new platform::TEvent(true, false);

class BlockedProdir : public TProdirThread {
public:
    using TProdirThread::TProdirThread;
    ~BlockedProdir() override { freed.SetEvent(); }

protected:
    platform::DWORD MakeFolder(const std::string&) override
    {
        entered.SetEvent();
        release.WaitFor(platform::INFINITE);
        return platform::ERROR_ACCESS_DENIED; // would be logged
    }
};

} // namespace

int main(int argc, char** argv)
{
    if (argc != 3)
        return 2;
    const bool close_first = std::strcmp(argv[1], "close-then-release") == 0;

    auto* env = new cENVIRON;
    TheEnviron = env;
    (new BlockedProdir(argv[2]))->Resume();
    if (entered.WaitFor(10000) != platform::WAIT_OBJECT_0)
        return 3;
    std::printf("blocked\n");
    std::fflush(stdout);

    if (close_first) {
        TProdirThread::CloseLog();
        delete env;
        // What a program leaves behind: any use of it would crash.
        TheEnviron = reinterpret_cast<cENVIRON*>(16);
        release.SetEvent();
        if (freed.WaitFor(10000) != platform::WAIT_OBJECT_0)
            return 4;
        TheEnviron = nullptr;
    } else {
        TProdirThread::CloseLog();
        delete env;
        TheEnviron = nullptr;
    }
    std::printf("ended\n");
    std::fflush(stdout);
    return 0;
}
