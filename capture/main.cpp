// orviktcpw: the CUPS backend that captures the jobs of a print queue for
// the network listener, in place of the Windows print port monitor and its
// sender program. A queue whose device URI is
// orviktcpw://HOST:PORT/ALIAS[#ACTION] hands each job to the listener at
// HOST:PORT for that document definition (capture/capturejob.h).
#include "capture/capturejob.h"
#include "support/environ/programhelp.h"

namespace {

const cPROGRAMHELP kHelp{
    "orviktcpw", "[JOB USER TITLE COPIES OPTIONS [FILE]]",
    "The CUPS backend that captures a print queue's jobs: each job of a queue whose\n"
    "device URI is orviktcpw://HOST[:PORT]/ALIAS[#ACTION] goes to the network listener\n"
    "at HOST:PORT for that document definition. The print scheduler runs it; without\n"
    "arguments it lists its device kind.\n",
    {"DEVICE_URI", "TMPDIR"}};

} // namespace

int main(int argc, char* argv[])
{
    if (AnswerHelpOrVersion(argc, argv, kHelp))
        return 0;
    // Taken, not left to end the program in the middle of a job: a job
    // that is cancelled while it waits for the listener tidies up first.
    const platform::TStopSignals stop_signals;
    int stop_signal = 0;
    const int status = RunCaptureBackend(argc, argv, stop_signals, stop_signal);
    if (stop_signal != 0)
        stop_signals.EndBy(stop_signal);
    return status;
}
