// Forwarding to other machines and definitions, and the output-queue copies
// of fiscal device files, while the processor has neither: the dispatch
// that needs one stops with an error, leaves the working file untouched
// (the error is in the day log) and meets it again after the retry time,
// with its raw companion still beside it.
#include "processor/folder/procdirthread.h"

#include <stdexcept>

bool TProcDirThread::SendTcpFile(const std::string& path, const std::string& destination)
{
    throw std::runtime_error("TProcDirThread::SendTcpFile: forwarding " + path + " to " + destination +
                             " is not available yet");
}

void TProcDirThread::AddFileForCopy(const std::u16string&, const std::u16string&, const std::string& letter)
{
    throw std::runtime_error("TProcDirThread::AddFileForCopy: queueing fiscal device files (\"_" + letter +
                             ".txt\") is not available yet");
}
