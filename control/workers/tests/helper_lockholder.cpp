// A worker that is still starting: it holds the worker's single-instance
// mutex but shows no window yet.
//   control_workers_helper_lockholder FILE_NAME
// Claims "Global\FILE_NAME", prints "held" (or "taken" and ends with 1),
// and holds it until its standard input ends.
#include "platform/ipc/named_mutex.h"

#include <cstdio>
#include <string>

int main(int argc, char** argv)
{
    if (argc != 2)
        return 2;
    platform::NamedMutex mutex;
    if (mutex.Create(std::string("Global\\") + argv[1]) != 0) {
        std::puts("taken");
        return 1;
    }
    std::puts("held");
    std::fflush(stdout);
    while (std::getchar() != EOF) {
    }
    return 0;
}
