// The destination dispatch of a working file "!{name}.tx{N}": what print
// action N does with this document, and how the working file ends.
//
// The destination (ServerIp) decides the road:
//   empty, or "\\..."          local: e-invoice checks, fiscal forwarding,
//                              printing ("\\RDBMS" and "\\EINVOICE" are
//                              output targets of the print)
//   "\\EINVFOREIGN"            local; a document that fails the e-invoice
//                              check is dropped for this action
//   "\\EINVFOREIGN:<next>"     local; a document that passes is marked a
//                              foreign e-invoice, one that fails goes on to
//                              <next> (dropped when nothing follows)
//   anything else              another machine or definition
//                              ("[alias[#action]@]host[:port]")
#include "processor/folder/procdirthread.h"

#include "platform/base/text.h"
#include "platform/fs/file.h"
#include "platform/fs/filefind.h"
#include "platform/fs/fileops.h"
#include "support/decode/filebytes.h"
#include "support/environ/logstream.h"
#include "support/environ/logtexts.h"
#include "support/environ/profiler.h"
#include "support/text/strsplit.h"
#include "processor/app/closerequest.h"
#include "processor/document/filedata.h"
#include "processor/folder/errorfolder.h"
#include "processor/folder/spoolnames.h"
#include "processor/print/printthread.h"

#include <optional>

namespace {

// Holds a critical section for a scope.
class cSECTIONLOCK {
public:
    explicit cSECTIONLOCK(platform::TCriticalSection& section) : section_(section) { section_.Acquire(); }
    ~cSECTIONLOCK() { section_.Release(); }
    cSECTIONLOCK(const cSECTIONLOCK&) = delete;
    cSECTIONLOCK& operator=(const cSECTIONLOCK&) = delete;

private:
    platform::TCriticalSection& section_;
};

std::string ReadErrorText(const std::string& path)
{
    return "Cannot open file \"" + path + "\". " + platform::ErrorText(platform::GetLastError());
}

// What the dispatch waits for a print thread: PrnTimeout, 0 (and, as no
// wait can be negative, below 0) for as good as ever.
platform::DWORD PrintWaitMs(std::int32_t timeout)
{
    return timeout > 0 ? static_cast<platform::DWORD>(timeout) : 9999999u;
}

bool TakesRawText(const cPRACTION& action)
{
    return action.RawTextInfo.Kind == cRAWTEXTINFO::ClearText || action.RawTextInfo.Kind == cRAWTEXTINFO::RawData;
}

} // namespace

void TProcDirThread::DeleteActionFiles(const std::string& path)
{
    if (StartsWithNoCase(ExtractFileExt(path), ".tx"))
        platform::DeleteFile(RawCompanionPath(path));
    platform::DeleteFile(path);
}

void TProcDirThread::SetAside(const std::string& path, std::int32_t retry_seconds)
{
    platform::FileHandle file;
    platform::DWORD error = file.Open(path, platform::FILE_WRITE_ATTRIBUTES,
                                      platform::FILE_SHARE_READ | platform::FILE_SHARE_WRITE, platform::OPEN_EXISTING);
    if (error != platform::ERROR_SUCCESS) {
        Log << CLR(nullptr) << "CreateFile(" << path << ") error " << error;
        LogLine(Log.str());
        return;
    }
    const std::int64_t ahead = static_cast<std::int64_t>(retry_seconds) * 10000000;
    const std::uint64_t now = platform::FileTimeToU64(platform::GetSystemTimeAsFileTime());
    const platform::FILETIME when = platform::FileTimeFromU64(now + static_cast<std::uint64_t>(ahead));
    error = file.SetFileTime(nullptr, nullptr, &when);
    if (error != platform::ERROR_SUCCESS) {
        Log << CLR(nullptr) << "SetFileTime(" << path << ") error " << error;
        LogLine(Log.str());
    }
}

void TProcDirThread::SetAsideWithoutPages(const std::string& path, std::int32_t retry_seconds)
{
    // Composing it again gives no pages again: it leaves the spool folder
    // rather than being tried every FileRetryTime for ever.
    const std::string folder = ErrorFolderOf(path);
    std::string moved, failed;
    for (const cERRORMOVE& move : MoveIntoErrorFolder(path)) {
        if (move.Error == platform::ERROR_SUCCESS)
            moved += (moved.empty() ? "" : " and ") + ExtractFileName(move.File);
        else
            failed += (failed.empty() ? "" : ", ") + ExtractFileName(move.File) + " error " + std::to_string(move.Error);
    }
    if (failed.empty()) {
        LogLine("No pages in " + path + ": " + moved + " moved into " + folder);
        return;
    }
    LogLine("No pages in " + path + ": could not move into " + folder + " " + failed);
    if (platform::FileExists(path))
        SetAside(path, retry_seconds);
}

const cXMLPAGEDATA& TProcDirThread::CopyForm(std::int32_t definition_index, std::int32_t action_index)
{
    static const cXMLPAGEDATA no_form;
    if (definition_index == index_) {
        const auto own = Forms.find(action_index + 1);
        if (own != Forms.end())
            return own->second.PageData;
    }
    const cSNAPSHOT snapshot = Snapshot();
    const cIFKEYMAP& copy_definition = snapshot.Settings->Maps[static_cast<std::size_t>(definition_index)];
    const std::string& file = copy_definition.Actions[static_cast<std::size_t>(action_index)].XmlFile;
    if (file.empty())
        return no_form;
    // Loaded once, and again when the file changed since.
    const platform::FILETIME time = GetXmlFileTime(file);
    auto it = CopyForms.find(file);
    if (it == CopyForms.end() || platform::FileTimeToU64(it->second.FormTime) != platform::FileTimeToU64(time)) {
        cXMLINFO info;
        info.FormFile = file;
        info.FormTime = time;
        info.Loaded = info.PageData.LoadXml(file);
        it = CopyForms.insert_or_assign(file, std::move(info)).first;
    }
    return it->second.PageData;
}

TProcDirThread::cPRINTEND TProcDirThread::PrintDocument(const cPRINTREQUEST& request, bool& result)
{
    cENVIRON& env = *TheEnviron;
    const std::string printer = platform::WideTo1253(request.Printer);
    const bool copy = request.EinvoiceCopy;

    auto thread = std::make_shared<TPrintThread>();
    thread->EinvoiceCopy = copy;
    thread->DefinitionIndex = request.DefinitionIndex;
    thread->CopyTabNo = request.CopyTabNo;
    thread->FormFile = request.FormFile;
    thread->Document = *request.Document;
    thread->Form = *request.Form;
    if (request.Pcl)
        thread->PclCommands = PclCommands;
    thread->PrintResult = false;

    bool started = false;
    {
        // One print thread per printer at a time: the one before, whoever
        // started it, is awaited and let go first. A thread that cannot be
        // set up is never registered, so that nobody waits for a thread
        // that will not run.
        cSECTIONLOCK lock(*env.PrintThreadsLock);
        const auto previous = env.PrintThreads.find(printer);
        if (previous != env.PrintThreads.end()) {
            previous->second->WaitFor();
            env.PrintThreads.erase(previous);
        }
        if (thread->Init()) {
            env.PrintThreads[printer] = thread;
            LogLine(std::string(copy ? "Printing e-invoice copy " : "Printing ") + request.Working + " on " + printer);
            thread->DoneEvent->ResetEvent();
            thread->Resume();
            started = true;
        } else {
            LogLine("TPrintThread failed to initialize!");
        }
    }
    if (!started) {
        if (copy)
            return cPRINTEND::InitFailed;
        LogLine("Printing for " + printer + " wait -1");
        result = false;
        LogLine(std::string(kLogPrintedLead) + " " + request.Working);
        return cPRINTEND::Finished;
    }

    if (thread->DoneEvent->WaitFor(PrintWaitMs(request.Timeout)) != platform::WAIT_OBJECT_0) {
        // The print may hang for good: the processor ends, and the service
        // manager starts it again, which prints the untouched working file
        // anew.
        LogLine(std::string(copy ? "Printing e-invoice copy for " : "Printing for ") + printer + " TIMED OUT");
        Terminate();
        RequestProcessorClose();
        return cPRINTEND::TimedOut;
    }
    if (copy) {
        LogLine("Finished e-invoice copy printing " + request.Working);
    } else if (thread->NoPages) {
        result = false;
        return cPRINTEND::NoPages;
    } else {
        result = thread->PrintResult;
        LogLine(std::string(kLogPrintedLead) + " " + request.Working);
    }
    return cPRINTEND::Finished;
}

TProcDirThread::cPRINTEND TProcDirThread::PrintEinvoiceCopy(const std::string& path, const cPRACTION& action,
                                                            const cFILEDATA& document, bool pcl)
{
    const cSNAPSHOT snapshot = Snapshot();
    const cSETTINGS& settings = *snapshot.Settings;
    const cANSISTRSPLIT parts(action.MakeEinvCopy, ";", 3);
    const std::int32_t copy_number = NumberAfter(parts[1], 0);
    const std::int32_t copy_index = NumberAfter(parts[2], 0);
    std::size_t j = 0;
    while (j < settings.Maps.size() && settings.Maps[j].Id != copy_number)
        ++j;
    if (j == settings.Maps.size() || copy_index < 0 ||
        static_cast<std::size_t>(copy_index) >= settings.Maps[j].Actions.size())
        return cPRINTEND::Finished;
    const cPRACTION& copy_action = settings.Maps[j].Actions[static_cast<std::size_t>(copy_index)];
    if (copy_action.Printer.empty())
        return cPRINTEND::Finished;

    // The copy prints as the copy action prints: with its form, on its
    // printer, within its time limit.
    const cXMLPAGEDATA& copy_form = CopyForm(static_cast<std::int32_t>(j), copy_index);
    if (!TakesRawText(copy_action) && copy_form.Count() == 0) {
        LogLine("TProcDirThread::ProcessFile_1_2: the e-invoice copy action has no form with objects; "
                "no e-invoice copy of " + path);
        return cPRINTEND::Finished;
    }
    cPRINTREQUEST request;
    request.Working = path;
    request.Printer = copy_action.Printer;
    request.Timeout = copy_action.PrnTimeout;
    request.EinvoiceCopy = true;
    request.DefinitionIndex = static_cast<std::int32_t>(j);
    request.CopyTabNo = copy_index;
    request.FormFile = copy_action.XmlFile;
    request.Form = &copy_form;
    request.Document = &document;
    request.Pcl = pcl;
    bool ignored = false;
    return PrintDocument(request, ignored);
}

void TProcDirThread::ProcessFile_1_2(const std::string& path, std::int32_t number)
{
    cPROFILER profiler("TProcDirThread::ProcessFile_1_2", 1000);
    const cSNAPSHOT snapshot = Snapshot();
    const cSETTINGS& settings = *snapshot.Settings;
    const cIFKEYMAP& definition = *snapshot.Definition;
    cENVIRON& env = *TheEnviron;

    if (number < 1 || static_cast<std::size_t>(number) > definition.Actions.size()) {
        LogLine("x value out of bounds (count 1,2,...)");
        return;
    }
    const cPRACTION& action = definition.Actions[static_cast<std::size_t>(number) - 1];
    const bool pcl = definition.Encoding == 2001 || definition.Encoding == 2002;
    PclCommands.clear();

    if (pcl) {
        std::string data;
        if (!ReadFileBytes(path, data, platform::FILE_SHARE_READ)) {
            LogLine("Failed to read PCL, error: " + ReadErrorText(path));
            return;
        }
        platform::TMemoryStream stream;
        stream.Write(data.data(), static_cast<std::int64_t>(data.size()));
        ParsePclStream(stream, PclCommands, definition.Encoding);
    } else if (!action.PrnCpyFilterKey.empty()) {
        std::string data;
        if (!ReadFileBytes(path, data, platform::FILE_SHARE_READ)) {
            Log << CLR("TProcDirThread::ProcessFile_1_2") << "Load from " << path << " error: " << ReadErrorText(path);
            LogLine(Log.str());
            return;
        }
        const bool found = data.find(action.PrnCpyFilterKey) != std::string::npos;
        if ((!found && action.PrnCpyFilterType <= 1) || (found && action.PrnCpyFilterType >= 2)) {
            DeleteActionFiles(path);
            return;
        }
    }

    bool result = true;
    const std::string& destination = action.ServerIp;
    auto finish = [&] {
        if (result) {
            // The companion first: a program ended between the two leaves
            // the working file, which is done again, never a companion
            // that nothing takes any more.
            for (const std::string& file : {RawCompanionPath(path), path}) {
                if (platform::FileExists(file))
                    DeleteLogged(file);
            }
        } else {
            SetAside(path, settings.FileRetryTime);
        }
    };
    auto send = [&](const std::string& to) {
        LogLine("Sending " + path + " to " + destination);
        result = SendTcpFile(path, to);
        LogLine("Sent " + path);
    };

    if (destination.empty() && action.Printer.empty())
        return finish();
    if (!destination.empty() && destination.rfind("\\\\", 0) != 0) {
        send(destination);
        return finish();
    }

    // A local action prints with its form. Clear-text and RAW actions print
    // the document's own lines or bytes and need none.
    static const cXMLPAGEDATA no_form;
    const auto info = Forms.find(number);
    if (info == Forms.end() && !TakesRawText(action)) {
        Log << CLR("TProcDirThread::ProcessFile_1_2") << "value (" << number
            << ") without cXMLINFO (out of bounds: count 1,2,...)";
        LogLine(Log.str());
        return;
    }
    // A form file that did not load is a form missing, not one with nothing
    // on it: the documents wait for it rather than go unprinted.
    if (info != Forms.end() && !info->second.Loaded && !TakesRawText(action)) {
        LogLine("TProcDirThread::ProcessFile_1_2: the form " + info->second.FormFile + " of action " +
                std::to_string(number) + " did not load; " + path + " is kept");
        return;
    }
    const cXMLPAGEDATA& form = info != Forms.end() ? info->second.PageData : no_form;
    const std::string form_file = info != Forms.end() ? info->second.FormFile : std::string();
    LogLine("act.ServerIp=" + destination);

    // The document record, loaded when a step first needs it. A document
    // that cannot be loaded has not been handled: it is set aside and
    // tried again, never deleted as done.
    std::optional<cFILEDATA> record;
    auto document = [&]() -> cFILEDATA& {
        if (!record)
            record.emplace(path, definition, number);
        return *record;
    };
    auto not_loaded = [&] {
        LogLine("TProcDirThread::ProcessFile_1_2: " + path + " could not be loaded; set aside for " +
                std::to_string(settings.FileRetryTime) + " s");
        result = false;
        finish();
    };

    const bool foreign = platform::AnsiSameText(destination, "\\\\EINVFOREIGN");
    const bool foreign_next = StartsWithNoCase(destination, "\\\\EINVFOREIGN:");
    std::int32_t copies = 0;
    std::int32_t mode = -1;
    if (foreign || foreign_next) {
        mode = 0;
    } else {
        copies = NumberAfter(action.MakeEinvCopy, 0);
        if (copies > 0)
            mode = copies;
    }

    if (mode >= 0) {
        cFILEDATA& d = document();
        if (!d.Loaded)
            return not_loaded();
        const bool good = pcl ? d.CheckEinvoicePcl(PclCommands) : d.CheckEinvoiceText(form, mode);
        if (good) {
            if (foreign_next)
                d.ForeignEinvoice = true;
            LogLine("Found good for e-invoice");
        } else if (foreign) {
            LogLine("No NEXT instructions");
            return finish();
        } else if (foreign_next) {
            const std::string next = destination.substr(std::string_view("\\\\EINVFOREIGN:").size());
            if (next.empty()) {
                LogLine("No NEXT instructions");
            } else {
                LogLine("Not adequate for e-invoice");
                send(next);
            }
            return finish();
        } else {
            copies = 0;
        }
    }

    if (!action.PrnOutDir.empty() && definition.ForwardEafdss) {
        cFILEDATA& d = document();
        if (!(pcl ? d.CheckEafdssPcl() : d.CheckEafdssText(form))) {
            const std::string line = path + " not good for Eafdss forwarding!";
            env.LogEafdssFwd(line);
            LogLine(line);
        } else if (d.FindABtxt()) {
            for (const char* letter : {"a", "b", "e"})
                AddFileForCopy(action.PrnOutDir, d.ABtxtBase, letter);
        }
    }

    bool printed_road = false;
    if (!action.Printer.empty() && (TakesRawText(action) || form.Count() > 0)) {
        cFILEDATA& d = document();
        if (!d.Loaded)
            return not_loaded();
        if (d.ProviderTarget) {
            result = true;
        } else {
            if (settings.PrnServiceCheck) {
                cSECTIONLOCK lock(*env.PrinterCheckLock);
                if (!StartVerifyPrintSpooler()) {
                    result = false;
                    return finish();
                }
            }
            cPRINTREQUEST request;
            request.Working = path;
            request.Printer = action.Printer;
            request.Timeout = action.PrnTimeout;
            request.DefinitionIndex = index_;
            request.CopyTabNo = number - 1;
            request.FormFile = form_file;
            request.Form = &form;
            request.Document = &d;
            request.Pcl = pcl;
            const cPRINTEND end = PrintDocument(request, result);
            if (end == cPRINTEND::TimedOut)
                return;
            if (end == cPRINTEND::NoPages)
                return SetAsideWithoutPages(path, settings.FileRetryTime);
        }
        printed_road = true;
    }

    if (copies >= 1 && printed_road && PrintEinvoiceCopy(path, action, document(), pcl) == cPRINTEND::TimedOut)
        return;
    finish();
}
