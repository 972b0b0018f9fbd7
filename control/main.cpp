// orvik: the control program ("Orvik.Exe"); see control/app/program.h.
#include "control/app/program.h"
#include "support/environ/programhelp.h"

namespace {

const cPROGRAMHELP kHelp{
    "orvik", "[/start | /restart]",
    "The control program: shows whether the worker programs and the service run,\n"
    "starts, stops and reloads them, and holds the settings' editors and viewers.\n"
    "/start: start the worker programs once the window shows; /restart: wait for the\n"
    "instance before it to end.\n",
    {"ORVIK_ROOT", "TESKLOGD", "ORVIK_UNATTENDED", "CUPS_SERVER", "DISPLAY"}};

} // namespace

int main(int argc, char** argv)
{
    // Before the windowing system is asked for: no display is needed here.
    if (AnswerHelpOrVersion(argc, argv, kHelp))
        return 0;
    return RunControlProgram(argc, argv);
}
