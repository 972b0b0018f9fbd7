// orvikex: the document processor. It takes every captured print job from
// the spool folders of the document definitions and carries it to its
// outputs; see processor/app/program.h for its command line.
#include "platform/proc/progname.h"
#include "platform/proc/stopsignal.h"
#include "processor/app/mainform.h"
#include "processor/app/program.h"
#include "support/environ/programhelp.h"

#include <cstdio>

namespace {

const cPROGRAMHELP kHelp{
    "orvikex", "[--working-set-limit BYTES]",
    "The document processor: takes each captured print job from the spool folders of\n"
    "the document definitions, cleans and decodes it, and carries it through its print\n"
    "actions (printed, PDF, database copies, fiscal hand-off). It runs until SIGTERM or\n"
    "SIGINT. --working-set-limit: the memory at which it closes itself (the service\n"
    "starts it again).\n",
    {"ORVIK_ROOT", "TESKLOGD", "TAXEXEWAIT", "CUPS_SERVER"}};

} // namespace

int main(int argc, char** argv)
{
    if (AnswerHelpOrVersion(argc, argv, kHelp))
        return 0;
    platform::SetProgramFileName(PROCESSOR_FILE_NAME);
    // Before any thread: the stop signals go to one waiting thread only.
    const platform::TStopSignals stop_signals;
    cPROCESSOROPTIONS options;
    if (!ParseProcessorOptions(argc, argv, options)) {
        std::fputs(ProgramHelpText(kHelp).c_str(), stderr);
        return 2;
    }
    return RunProcessor(options, stop_signals);
}
