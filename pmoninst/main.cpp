// pmoninst: the port monitor installer ("pmoninst.exe"); see installform.h.
#include "pmoninst/installform.h"

int main(int argc, char** argv)
{
    return RunPortMonitorInstaller(argc, argv);
}
