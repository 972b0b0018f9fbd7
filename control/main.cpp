// orvik: the control program ("Orvik.Exe"); see control/app/program.h.
#include "control/app/program.h"

int main(int argc, char** argv)
{
    return RunControlProgram(argc, argv);
}
