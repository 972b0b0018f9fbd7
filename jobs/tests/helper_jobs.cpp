// Small jobs that the background jobs' tests need from a process of its own.
//
//   movreqs        runs one pass of the output mover over the move requests
//                  of the log folder (ORVIK_ROOT and TESKLOGD as the test set
//                  them) and prints "done N", the number carried out; run as
//                  root it first becomes the user "nobody", so that folder
//                  permissions count
//   binpass N      the same with N passes of the output mover over the
//                  output queue (one mover, as the program runs them),
//                  printing "done N" with the deliveries of all passes
//   fds FILE       writes the descriptors above 2 that it was started with,
//                  one a line, then "end", into FILE (a scheduled command
//                  that shows what the scheduler let it inherit)
#include "jobs/movefilethread.h"
#include "support/environ/environ.h"

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <dirent.h>
#include <grp.h>
#include <string>
#include <pwd.h>
#include <unistd.h>

namespace {

int Fds(const char* file)
{
    std::string text;
    DIR* d = opendir("/proc/self/fd");
    if (!d)
        return 4;
    while (dirent* e = readdir(d)) {
        const int fd = std::atoi(e->d_name);
        if (e->d_name[0] != '.' && fd > 2 && fd != dirfd(d))
            text += std::to_string(fd) + "\n";
    }
    closedir(d);
    const std::string part = std::string(file) + ".part";
    FILE* f = std::fopen(part.c_str(), "w");
    if (!f)
        return 5;
    std::fputs((text + "end\n").c_str(), f);
    std::fclose(f);
    return std::rename(part.c_str(), file) == 0 ? 0 : 6;
}

} // namespace

int main(int argc, char** argv)
{
    if (argc == 3 && std::strcmp(argv[1], "fds") == 0)
        return Fds(argv[2]);
    const bool binpass = argc == 3 && std::strcmp(argv[1], "binpass") == 0;
    if (!binpass && (argc != 2 || std::strcmp(argv[1], "movreqs") != 0))
        return 2;
    if (geteuid() == 0) {
        const passwd* nobody = getpwnam("nobody");
        if (!nobody || setgroups(0, nullptr) != 0 || setgid(nobody->pw_gid) != 0 || setuid(nobody->pw_uid) != 0)
            return 3;
    }
    cENVIRON env;
    TheEnviron = &env;
    int done;
    {
        TMoveFileThread mover(env);
        if (binpass) {
            done = 0;
            for (int pass = std::atoi(argv[2]); pass > 0; --pass)
                done += mover.ProcessForBin();
        } else {
            done = mover.ProcessForMov();
        }
    }
    std::printf("done %d\n", done);
    TheEnviron = nullptr;
    return 0;
}
