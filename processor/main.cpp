// orvikex: the document processor. It takes every captured print job from
// the spool folders of the document definitions and carries it to its
// outputs; see processor/app/program.h for its command line.
#include "platform/proc/progname.h"
#include "platform/proc/stopsignal.h"
#include "processor/app/mainform.h"
#include "processor/app/program.h"

#include <cstdio>

int main(int argc, char** argv)
{
    platform::SetProgramFileName(PROCESSOR_FILE_NAME);
    // Before any thread: the stop signals go to one waiting thread only.
    const platform::TStopSignals stop_signals;
    cPROCESSOROPTIONS options;
    if (!ParseProcessorOptions(argc, argv, options)) {
        std::fputs("usage: orvikex [--working-set-limit BYTES]\n", stderr);
        return 2;
    }
    return RunProcessor(options, stop_signals);
}
