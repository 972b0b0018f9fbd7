// A child program for the process tests. The first argument names what it
// does:
//   sleep MS                  sleeps, then exits 0
//   exit N                    exits with code N
//   raise SIG                 ends itself with signal SIG
//   echo ARG...               writes each argument and a line feed to stdout
//   out-err                   writes "out" to stdout, then "err" to stderr
//   big N                     writes N bytes to stdout
//   cat                       copies stdin to stdout
//   pwd                       writes its current folder
//   env NAME                  writes the value of NAME, or "(unset)"
//   fds                       writes the descriptors above 2 it has open
//   print-ppid                writes its parent's id and program path
//   spawn-grandchild-and-sleep obey|ignore-term
//                             forks a grandchild (same process group),
//                             writes the grandchild's pid, closes stdout and
//                             sleeps; with ignore-term both ignore SIGTERM
#include "platform/proc/sysinfo.h"

#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <dirent.h>
#include <fcntl.h>
#include <string>
#include <unistd.h>

namespace {

void SleepMs(long ms)
{
    while (ms > 0) {
        long step = ms > 100 ? 100 : ms;
        usleep(static_cast<useconds_t>(step * 1000));
        ms -= step;
    }
}

void StdoutToNull()
{
    std::fflush(stdout);
    int null_fd = open("/dev/null", O_WRONLY);
    dup2(null_fd, 1);
    close(null_fd);
}

} // namespace

int main(int argc, char** argv)
{
    if (argc < 2)
        return 100;
    std::string mode = argv[1];
    const char* arg = argc > 2 ? argv[2] : "";

    if (mode == "sleep") {
        SleepMs(std::atol(arg));
        return 0;
    }
    if (mode == "exit")
        return std::atoi(arg);
    if (mode == "raise") {
        int sig = std::atoi(arg);
        signal(sig, SIG_DFL);
        raise(sig);
        return 101;
    }
    if (mode == "echo") {
        for (int i = 2; i < argc; ++i)
            std::printf("%s\n", argv[i]);
        return 0;
    }
    if (mode == "out-err") {
        std::fputs("out\n", stdout);
        std::fflush(stdout);
        std::fputs("err\n", stderr);
        return 0;
    }
    if (mode == "big") {
        long n = std::atol(arg);
        for (long i = 0; i < n; ++i)
            std::putchar('a' + static_cast<int>(i % 26));
        return 0;
    }
    if (mode == "cat") {
        char buf[4096];
        std::size_t n;
        while ((n = std::fread(buf, 1, sizeof buf, stdin)) > 0)
            std::fwrite(buf, 1, n, stdout);
        return 0;
    }
    if (mode == "pwd") {
        char buf[4096];
        if (!getcwd(buf, sizeof buf))
            return 102;
        std::printf("%s\n", buf);
        return 0;
    }
    if (mode == "env") {
        const char* v = std::getenv(arg);
        std::printf("%s\n", v ? v : "(unset)");
        return 0;
    }
    if (mode == "fds") {
        DIR* d = opendir("/proc/self/fd");
        if (!d)
            return 103;
        while (dirent* e = readdir(d)) {
            int fd = std::atoi(e->d_name);
            if (e->d_name[0] != '.' && fd > 2 && fd != dirfd(d))
                std::printf("%d\n", fd);
        }
        closedir(d);
        return 0;
    }
    if (mode == "print-ppid") {
        platform::DWORD ppid = 0;
        platform::GetParentPid(ppid);
        std::string path;
        platform::DWORD err = platform::GetProcessProgramPath(ppid, path);
        std::printf("%u\n%u\n%s\n", ppid, err, path.c_str());
        return 0;
    }
    if (mode == "spawn-grandchild-and-sleep") {
        if (std::strcmp(arg, "ignore-term") == 0)
            signal(SIGTERM, SIG_IGN); // the grandchild inherits it
        pid_t grandchild = fork();
        if (grandchild < 0)
            return 104;
        if (grandchild == 0) {
            StdoutToNull();
            SleepMs(60000);
            _exit(0);
        }
        std::printf("%d\n", static_cast<int>(grandchild));
        StdoutToNull();
        SleepMs(60000);
        return 0;
    }
    return 100;
}
