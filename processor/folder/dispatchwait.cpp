// The dispatch of working files and database copies, while the processor
// has no destination dispatch nor database hand-off: the files stay where
// they are, untouched, for the pass that can take them, and each is named
// once in the day log.
#include "processor/folder/procdirthread.h"

void TProcDirThread::ProcessFile_1_2(const std::string& path, std::int32_t action)
{
    LogOnce(path, cTOPIC::Dispatch, "TProcDirThread::ProcessFile_1_2: print action " + std::to_string(action) +
                      " has no destination dispatch yet; " + path + " stays for a later pass");
}

void TProcDirThread::ProcessFileTXX(const std::string& path)
{
    LogOnce(path, cTOPIC::Dispatch, "TProcDirThread::ProcessFileTXX: no database hand-off yet; " + path + " stays for a later pass");
}
