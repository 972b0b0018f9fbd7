// A print thread whose page composition raises an error, in a process of
// its own, because such an error ends the process.
//
//   printerror WORKING_FILE
//
// Builds the environment from the registry of ORVIK_ROOT, prints the
// working file for action 1 of the first definition with a composition
// that throws, and waits for the print. Exit code 1 is the print thread's;
// 0 would mean that the error did not end the process.
#include "platform/proc/progname.h"
#include "support/environ/environ.h"
#include "processor/print/printthread.h"

#include <memory>
#include <stdexcept>

namespace {

class cFAILINGPRINT : public TPrintThread {
public:
    bool PrintFile() override { throw std::runtime_error("composition failed on purpose"); }
};

} // namespace

int main(int argc, char** argv)
{
    if (argc != 2)
        return 2;
    platform::SetProgramFileName("Orvikex.Exe");
    auto env = std::make_unique<cENVIRON>();
    TheEnviron = env.get();

    cFAILINGPRINT thread;
    thread.DefinitionIndex = 0;
    thread.CopyTabNo = 0;
    thread.Document = cFILEDATA(argv[1], TheEnviron->Settings()->Maps.at(0), 1);
    if (!thread.Init())
        return 3;
    thread.Resume();
    thread.DoneEvent->WaitFor(platform::INFINITE);
    return 0;
}
