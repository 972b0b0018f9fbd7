// The output mover's pass over the move requests in a process of its own,
// for the tests that need folder permissions to count: run as root, it
// first becomes the user "nobody".
//
//   movreqs        runs one pass over the move requests of the log folder
//                  (ORVIK_ROOT and TESKLOGD as the test set them) and prints
//                  "done N", the number carried out
#include "jobs/movefilethread.h"
#include "support/environ/environ.h"

#include <cstdio>
#include <cstring>
#include <grp.h>
#include <pwd.h>
#include <unistd.h>

int main(int argc, char** argv)
{
    if (argc != 2 || std::strcmp(argv[1], "movreqs") != 0)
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
        done = mover.ProcessForMov();
    }
    std::printf("done %d\n", done);
    TheEnviron = nullptr;
    return 0;
}
