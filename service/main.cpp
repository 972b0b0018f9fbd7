// orviksv: the service manager ("orviksv.exe", service "orviksrv") that
// keeps the worker programs running; systemd runs it in the foreground.
#include "service/orviksrv.h"

int main(int argc, char** argv)
{
    return RunOrviksv(argc, argv);
}
