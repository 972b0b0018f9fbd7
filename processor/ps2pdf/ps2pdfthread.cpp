/*
 * Turns PostScript files that wait in known folders into PDF, pass after pass, until the thread is
 * asked to stop. Execute calls ProcessDir for the print actions and ProcessMailDir for the
 * catalogs; both give EachJob a folder, a mask and a callback, and EachJob lists the files,
 * filters them through Takeable and counts the callbacks that return true. That count travels back
 * to Execute, which starts the next pass at once when it is above zero and idles otherwise. A
 * source is deleted only after convert_ps2pdf has returned true, so its presence in the folder
 * marks the work still to do.
 */
#include "processor/ps2pdf/ps2pdfthread.h"

#include "platform/base/text.h"
#include "platform/fs/file.h"
#include "platform/fs/filefind.h"
#include "platform/fs/fileops.h"
#include "processor/folder/spoolnames.h"
#include "support/environ/environ.h"
#include "support/environ/logstream.h"
#include "support/environ/profiler.h"
#include "support/text/strsplit.h"

#include <exception>
#include <functional>
#include <vector>

std::vector<std::string> Ps2PdfCatalogs(const cSETTINGS& settings)
{
    std::vector<std::string> folders;
    auto add = [&](const std::string& folder) {
        if (folder.empty())
            return;
        // The spelling met first is kept: "/data/Cat" followed by "/DATA/cat" leaves just
        // "/data/Cat".
        for (const std::string& known : folders)
            if (platform::AnsiSameText(known, folder))
                return;
        folders.push_back(folder);
    };
    add(settings.ClientSaveDir);
    for (const auto& [serial, folder] : settings.EafdssDevices)
        add(folder);
    return folders;
}

namespace {

// The entries of a file kind that a pass may take: rested, not empty, not a
// folder, and not held open by anybody (probed by an open that shares
// nothing).
bool Takeable(const platform::FileInfo& entry, const std::string& path)
{
    if (entry.IsFolder() || entry.Size == 0 || !TheEnviron->IsFileRested(entry.LastWriteTime))
        return false;
    platform::FileHandle probe;
    // Share mode 0 makes the open fail while another handle is open, even that of a writer that
    // shares reading. The probe goes out of scope on return, before the file is converted.
    return probe.Open(path, platform::GENERIC_READ, 0, platform::OPEN_EXISTING) == platform::ERROR_SUCCESS;
}

// The output extension of an action, as its output target reads it: the
// first part of PrnExType, blanks trimmed, with its leading "." (given or
// not).
std::string OutputExtension(const std::string& ex_type)
{
    std::string extension = platform::Trim(cANSISTRSPLIT(ex_type, ";", 1)[0]);
    // An empty extension stays empty, so an action without one does not match ".psa"; " psa
    // ;1;INV" gives "psa" and then ".psa".
    if (!extension.empty() && extension[0] != '.')
        extension = "." + extension;
    return extension;
}

} // namespace

TPs2PdfThread::TPs2PdfThread() = default;

TPs2PdfThread::~TPs2PdfThread()
{
    // Execute uses Log and IdleWaitMs of this object, so it has to end before the members are
    // destroyed; the base class destructor would be too late.
    Terminate();
    WaitFor();
}

void TPs2PdfThread::Execute()
{
    cPROFILER profiler("TPs2PdfThread::Execute", 1000);
    const std::vector<std::string> catalogs = Ps2PdfCatalogs(*TheEnviron->Settings());

    while (!Terminated()) {
        // Declared outside the try block, so what was converted before an exception still counts;
        // the exception ends the pass but not the thread.
        int converted = 0;
        try {
            const auto settings = TheEnviron->Settings();
            for (std::size_t d = 0; d < settings->Maps.size() && !Terminated(); ++d)
                for (std::size_t a = 0; a < settings->Maps[d].Actions.size() && !Terminated(); ++a)
                    converted += ProcessDir(d, a);
            for (std::size_t c = 0; c < catalogs.size() && !Terminated(); ++c)
                converted += ProcessMailDir(catalogs[c]);
        } catch (const std::exception& e) {
            Log << CLR("TPs2PdfThread::Execute") << e.what();
            TheEnviron->LogMessage(Log);
        }
        if (converted > 0)
            continue;
        for (platform::DWORD waited = 0; waited < IdleWaitMs && !Terminated(); waited += 10)
            platform::Sleep(10);
    }
}

int TPs2PdfThread::EachJob(const char* where, const std::string& folder, const char* mask,
                           const std::function<bool(const std::string&)>& convert)
{
    const std::string pattern = folder + mask;
    std::vector<platform::FileInfo> entries;
    LastError = platform::FindFiles(pattern, entries);
    if (LastError != platform::ERROR_SUCCESS) {
        // A missing folder, or one without a matching file, is the normal idle case and is not
        // logged.
        if (LastError != platform::ERROR_FILE_NOT_FOUND && LastError != platform::ERROR_PATH_NOT_FOUND) {
            Log << CLR(where) << "FindFirstFile(" << pattern << ") error " << LastError;
            TheEnviron->LogMessage(Log);
        }
        return 0;
    }
    int converted = 0;
    for (const platform::FileInfo& entry : entries) {
        // A stop takes effect between files; a conversion under way is finished first.
        if (Terminated())
            break;
        const std::string path = folder + entry.Name;
        if (Takeable(entry, path) && convert(path))
            ++converted;
    }
    return converted;
}

int TPs2PdfThread::ProcessDir(std::size_t definition_index, std::size_t action_index)
{
    cPROFILER profiler("TPs2PdfThread::ProcessDir", 1000);
    if (Terminated())
        return 0;
    const auto settings = TheEnviron->Settings();
    // These settings are fetched anew and may hold fewer entries than the ones Execute loops over,
    // so the indices are checked here again.
    if (definition_index >= settings->Maps.size() ||
        action_index >= settings->Maps[definition_index].Actions.size())
        return 0;
    const cPRACTION& action = settings->Maps[definition_index].Actions[action_index];
    if (!action.ServerIp.empty() || action.PrnOutDir.empty() ||
        !platform::AnsiSameText(OutputExtension(action.PrnExType), ".psa"))
        return 0;

    const std::string folder = IncludeTrailingPathDelimiter(platform::WideTo1253(action.PrnOutDir));
    return EachJob("TPs2PdfThread::ProcessDir", folder, "*.psa", [](const std::string& path) {
        const std::string pdf = ChangeFileExt(path, ".pdf");
        if (!TheEnviron->convert_ps2pdf(path, pdf))
            return false;
        // CopyPsIfNeeded is given the source, so it runs before the deletion. Without the deletion
        // the file would match "*.psa" again on the next pass.
        CopyPsIfNeeded(TheEnviron, path, pdf);
        platform::DeleteFile(path);
        return true;
    });
}

int TPs2PdfThread::ProcessMailDir(const std::string& catalog)
{
    cPROFILER profiler("TPs2PdfThread::ProcessMailDir", 1000);
    const std::string folder = IncludeTrailingPathDelimiter(catalog) + "mail/";
    return EachJob("TPs2PdfThread::ProcessMailDir", folder, "*.bx3", [](const std::string& path) {
        char head[4] = {};
        std::size_t read = 0;
        {
            // The block closes this handle, which shares nothing, before the file is moved or
            // converted. A file shorter than four bytes, such as "%!P", fails the size check and
            // stays as it is.
            platform::FileHandle job;
            if (job.Open(path, platform::GENERIC_READ, 0, platform::OPEN_EXISTING) != platform::ERROR_SUCCESS ||
                job.Read(head, sizeof head, &read) != platform::ERROR_SUCCESS || read != sizeof head)
                return false;
        }
        const std::string target = ChangeFileExt(path, ".bi3");
        // head has no terminating zero, hence the explicit length.
        if (std::string_view(head, sizeof head) != "%!PS") {
            // Already in its final form; a move does not count.
            TheEnviron->MoveFileVerify(path, target,
                                       platform::MOVEFILE_REPLACE_EXISTING | platform::MOVEFILE_WRITE_THROUGH);
            return false;
        }
        if (!TheEnviron->convert_ps2pdf(path, target))
            return false;
        CopyPsIfNeeded(TheEnviron, path, target);
        platform::DeleteFile(path);
        return true;
    });
}
