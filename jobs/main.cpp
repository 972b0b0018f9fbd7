// orvikcpy: the background-jobs program ("Orvikcpy.Exe"): output delivery,
// folder moves, scheduled commands and users' stored queries.
#include "jobs/mainform.h"
#include "support/environ/programhelp.h"

namespace {

const cPROGRAMHELP kHelp{
    "orvikcpy", "",
    "The background jobs: delivers the processor's output files to the folders their\n"
    "descriptions name, carries out folder move requests, runs the scheduled commands\n"
    "and answers users' stored queries. It runs until SIGTERM or SIGINT.\n",
    {"ORVIK_ROOT", "TESKLOGD", "TAXEXEWAIT", "SSL_CERT_FILE", "SSL_CERT_DIR"}};

} // namespace

int main(int argc, char** argv)
{
    if (AnswerHelpOrVersion(argc, argv, kHelp))
        return 0;
    return RunOrvikcpy();
}
