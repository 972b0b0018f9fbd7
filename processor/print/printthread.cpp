/*
 * Carries one print from its set-up to its end. The creator sets the indexes and the document,
 * calls Init, and resumes the thread only after it answered true, since Execute uses Action and
 * DoneEvent unchecked. Execute then runs PrintFile once and signals the creator. An exception
 * takes another way: the event is never set, the document is moved aside and the process ends.
 */
#include "processor/print/printthread.h"

#include "platform/base/text.h"
#include "platform/fs/filefind.h"
#include "platform/fs/fileops.h"
#include "support/environ/environ.h"
#include "support/environ/profiler.h"
#include "processor/folder/errorfolder.h"

#include <cstdlib>
#include <exception>

TPrintThread::TPrintThread() = default;

TPrintThread::~TPrintThread()
{
    // Execute looks at this flag only before PrintFile, so a print that has begun is waited for.
    Terminate();
    WaitFor();
}

void TPrintThread::LogLine(const std::string& line) const
{
    TheEnviron->LogMessage(line);
}

bool TPrintThread::Init()
{
    const auto settings = TheEnviron->Settings();
    if (DefinitionIndex < 0 || static_cast<std::size_t>(DefinitionIndex) >= settings->Maps.size()) {
        LogLine("DefinitionIndex unexpected value: " + std::to_string(DefinitionIndex));
        return false;
    }
    Definition = settings->Maps[static_cast<std::size_t>(DefinitionIndex)];
    if (CopyTabNo < 0 || static_cast<std::size_t>(CopyTabNo) >= Definition.Actions.size()) {
        LogLine("CopyTabNo unexpected value: " + std::to_string(CopyTabNo));
        return false;
    }
    // Points into this object's own copy, so Definition must not be assigned again while Action is
    // in use.
    Action = &Definition.Actions[static_cast<std::size_t>(CopyTabNo)];
    DoneEvent = std::make_unique<platform::TEvent>(true, false);
    return true;
}

void TPrintThread::Execute()
{
    if (Terminated())
        return;
    const std::string printer = platform::WideTo1253(Action->Printer);
    {
        cPROFILER profiler("TPrintThread: " + printer, 1000);
        try {
            PrintResult = PrintFile();
        } catch (const std::exception& e) {
            EndOnPrintError(e.what());
        } catch (...) {
            EndOnPrintError("unknown exception");
        }
    }
    // Set after PrintResult is written, so a creator that waited reads the finished value.
    DoneEvent->SetEvent();
}

void TPrintThread::EndOnPrintError(const std::string& message)
{
    LogLine("PrintFile() error for " + platform::WideTo1253(Action->Printer) + ": " + message);

    // The same document would meet the same error after the restart, and
    // the processor would end again and again without getting past it: it
    // goes into the "error" folder beside it, where the collection of the
    // spool folder does not look, for someone to look at.
    const std::string& working = Document.FileName;
    if (!working.empty() && platform::FileExists(working)) {
        const std::string folder = ErrorFolderOf(working);
        for (const cERRORMOVE& move : MoveIntoErrorFolder(working)) {
            if (move.Error == platform::ERROR_SUCCESS)
                LogLine("Moved " + move.File + " into " + folder + " after the print error");
            else
                LogLine("Could not move " + move.File + " into " + folder + ", error " + std::to_string(move.Error));
        }
    }
    // Ends the process without running destructors or exit handlers, so nothing waits for other
    // threads.
    std::_Exit(1);
}
