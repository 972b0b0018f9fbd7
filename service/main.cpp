// orviksv: the service manager ("orviksv.exe", service "orviksrv") that
// keeps the worker programs running; systemd runs it in the foreground.
#include "service/orviksrv.h"
#include "support/environ/programhelp.h"

namespace {

const cPROGRAMHELP kHelp{
    "orviksv", "[/INSTALL | /UNINSTALL]",
    "The service manager (systemd unit orviksrv): starts each of the four worker\n"
    "programs of its own folder that does not run, every 3 seconds, and closes them\n"
    "when it stops (SIGTERM or SIGINT). /INSTALL writes and enables its unit, which\n"
    "runs it as the system account \"orvik\" (made when missing), and hands the\n"
    "system's folders to that account; /UNINSTALL removes the unit.\n",
    {"ORVIK_ROOT", "TESKLOGD", "TAXEXEWAIT"}};

} // namespace

int main(int argc, char** argv)
{
    if (AnswerHelpOrVersion(argc, argv, kHelp))
        return 0;
    return RunOrviksv(argc, argv);
}
