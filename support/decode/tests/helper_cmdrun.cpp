// A child program for the command runner tests. The first argument names
// what it does:
//   big N               writes N bytes to stdout, then exits 0
//   err-sleep FILE MS   writes its pid to FILE, a line to stderr, sleeps MS
//   tree FILE MS        starts a grandchild that sleeps MS, writes both pids
//                       to FILE, sleeps MS
//   late-out MS         sleeps MS, then writes "done" to stdout
//   args ARG...         writes each argument on a line of its own
//   pwd                 writes its current folder
//   touch FILE          creates FILE
//   exit N              exits with code N
#include <cstdio>
#include <cstdlib>
#include <string>
#include <unistd.h>

namespace {

void SleepMs(long ms)
{
    while (ms > 0) {
        const long step = ms > 50 ? 50 : ms;
        usleep(static_cast<useconds_t>(step * 1000));
        ms -= step;
    }
}

void WriteFile(const char* path, const std::string& text)
{
    const std::string tmp = std::string(path) + ".part";
    if (FILE* f = std::fopen(tmp.c_str(), "w")) {
        std::fputs(text.c_str(), f);
        std::fclose(f);
        std::rename(tmp.c_str(), path);
    }
}

} // namespace

int main(int argc, char** argv)
{
    if (argc < 2)
        return 100;
    const std::string mode = argv[1];
    const char* a1 = argc > 2 ? argv[2] : "";
    const char* a2 = argc > 3 ? argv[3] : "0";

    if (mode == "big") {
        const long n = std::atol(a1);
        for (long i = 0; i < n; ++i)
            std::putchar(i % 64 == 63 ? '\n' : 'a' + static_cast<int>(i % 26));
        return 0;
    }
    if (mode == "err-sleep") {
        WriteFile(a1, std::to_string(getpid()));
        std::fputs("disk almost full\n", stderr);
        std::fflush(stderr);
        SleepMs(std::atol(a2));
        return 0;
    }
    if (mode == "tree") {
        const pid_t child = fork();
        if (child == 0) {
            SleepMs(std::atol(a2));
            _exit(0);
        }
        WriteFile(a1, std::to_string(getpid()) + " " + std::to_string(child));
        SleepMs(std::atol(a2));
        return 0;
    }
    if (mode == "late-out") {
        SleepMs(std::atol(a1));
        std::puts("done");
        return 0;
    }
    if (mode == "args") {
        for (int i = 2; i < argc; ++i)
            std::puts(argv[i]);
        return 0;
    }
    if (mode == "pwd") {
        char buf[4096];
        if (!getcwd(buf, sizeof buf))
            return 1;
        std::puts(buf);
        return 0;
    }
    if (mode == "touch") {
        WriteFile(a1, "");
        return 0;
    }
    if (mode == "exit")
        return std::atoi(a1);
    return 100;
}
