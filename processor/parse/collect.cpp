// The collection of one date folder of a parse folder and the hand-on of
// its files by their kind.
#include "processor/parse/parsedirthread.h"

#include "platform/base/text.h"
#include "platform/fs/filefind.h"
#include "platform/fs/fileops.h"
#include "support/environ/fileage.h"
#include "support/environ/logstream.h"
#include "support/parse/parseload.h"
#include "support/parse/parsetext.h"
#include "support/text/pathnames.h"

#include <vector>

namespace {

// The text files of fiscal signature devices: "..._a.txt" and the like,
// whose sixth character from the end is "_".
bool IsFiscalDeviceFile(const std::string& name)
{
    return name.size() >= 6 && name[name.size() - 6] == '_';
}

// What a file looked like when it was last handed on: a file that comes
// back unchanged is the same document waiting.
std::string Signature(const std::string& path)
{
    platform::FileInfo info;
    if (platform::GetFileAttributesEx(path, info) != platform::ERROR_SUCCESS)
        return {};
    return std::to_string(info.Size) + "/" + std::to_string(platform::FileTimeToU64(info.LastWriteTime));
}

} // namespace

bool TParseDirThread::MoveOn(const char* label, const std::string& path, const std::string& folder,
                             platform::DWORD flags)
{
    const std::string target = folder + "/" + ExtractFileName(path);
    const platform::DWORD error = platform::MoveFileEx(path, target, flags);
    if (error == platform::ERROR_SUCCESS)
        return true;
    LastError = error;
    Log << CLR(label) << "MoveFileEx(" << path << " -> " << target << ") error " << error;
    LogOnce(path, Log.str());
    return false;
}

void TParseDirThread::Announce(const std::string& path, std::size_t position, std::size_t total)
{
    // A file that stays where it is (the parser leaves it waiting for its
    // database definition, a sequence number, room on the disk; an archive
    // that cannot be moved aside) is tried again at every pass but
    // announced only once while it stays unchanged.
    if (!Said("about:" + path, Signature(path)))
        LogLine("About to process " + path + ", (" + std::to_string(position) + "/" + std::to_string(total) + ")");
}

bool TParseDirThread::ParseOne(cPARSELOAD& parser, const std::string& path, const std::string& scan_model,
                               std::size_t position, std::size_t total)
{
    Announce(path, position, total);
    const bool taken = scan_model.empty() ? parser.ParsePDF(path) : parser.ParsePDFEx(path, scan_model);
    if (!taken)
        return parser.Fate() == cPARSEFATE::SetAside;
    if (!parser.DeleteSource)
        return false;
    const platform::DWORD error = platform::DeleteFile(path);
    if (error != platform::ERROR_SUCCESS) {
        LastError = error;
        Log << CLR("TParseDirThread::CollectAndProcess") << "DeleteFile(" << path << ") error " << error;
        LogOnce(path, Log.str());
        return false;
    }
    return true;
}

bool TParseDirThread::CollectAndProcess(const std::string& folder, int& count)
{
    const char* label = "TParseDirThread::CollectAndProcess";
    count = 0;
    bool handed_on = false;
    const cSNAPSHOT snapshot = Snapshot();
    const cIFKEYMAP& definition = *snapshot.Definition;
    cPARSELOAD parser(TheEnviron);
    parser.DefinitionIndex = DefinitionIndex;
    parser.DeleteSource = 1;

    const std::string pattern = folder + "/*.*";
    std::vector<platform::FileInfo> entries;
    const platform::DWORD error = platform::FindFiles(pattern, entries);
    if (error != platform::ERROR_SUCCESS && error != platform::ERROR_FILE_NOT_FOUND &&
        error != platform::ERROR_PATH_NOT_FOUND) {
        LastError = error;
        Log << CLR(label) << "FindFirstFile(" << pattern << ") error " << error;
        LogOnce(pattern, Log.str());
    }

    std::vector<std::string> csvs, pdfs, receipts, archives;
    for (const platform::FileInfo& entry : entries) {
        if (Terminated())
            break;
        if (entry.IsFolder())
            continue;
        ++count;
        if (!IsFileOldEnough(entry.LastWriteTime, snapshot.Settings->ScanWaitTime))
            continue;
        const std::size_t dot = entry.Name.find_last_of('.');
        if (dot == std::string::npos)
            continue;
        const std::string path = folder + "/" + entry.Name;
        if (entry.NameLossy) {
            LogOnce(path, std::string(label) + ": " + path +
                              " has characters that code page 1253 lacks in its name; left in place");
            continue;
        }
        if (entry.SymbolicLink) {
            LogOnce(path, LinkLeftInPlace(label, path));
            continue;
        }
        const std::string ext = platform::AnsiUpperCase(entry.Name.substr(dot));
        if (ext == ".PDF") {
            pdfs.push_back(path);
        } else if (ext == ".ZIP") {
            archives.push_back(path);
        } else if (ext == ".LIA") {
            receipts.push_back(path);
        } else if (ext == ".CSV") {
            // Only a scan model reads a CSV file; without one it stays
            // unread, and unannounced, in its date folder.
            if (!definition.ScanModel.empty())
                csvs.push_back(path);
        } else if (ext == ".TXT" && IsFiscalDeviceFile(entry.Name)) {
            if (MoveOn(label, path, FiscalFolder,
                       platform::MOVEFILE_WRITE_THROUGH | platform::MOVEFILE_COPY_ALLOWED |
                           platform::MOVEFILE_REPLACE_EXISTING))
                handed_on = true;
        }
    }

    for (std::size_t i = 0; i < csvs.size() && !Terminated(); ++i)
        if (ParseOne(parser, csvs[i], definition.ScanModel, i + 1, csvs.size()))
            handed_on = true;
    for (std::size_t i = 0; i < pdfs.size() && !Terminated(); ++i)
        if (ParseOne(parser, pdfs[i], definition.ScanModel, i + 1, pdfs.size()))
            handed_on = true;

    if (!receipts.empty() && !Terminated()) {
        const std::string receipt_folder = ParseFolder(definition) + "/lianiki";
        platform::ForceDirectories(receipt_folder);
        if (!platform::DirectoryExists(receipt_folder)) {
            Log << CLR(label) << "Could not create folder: " << receipt_folder;
            LogOnce(receipt_folder, Log.str());
        } else {
            // A receipt file whose name is still taken there is not replaced,
            // and the ones after it wait with it, so that the receipts of a
            // branch and day are filed in their order.
            for (const std::string& path : receipts) {
                if (Terminated())
                    break;
                if (!MoveOn(label, path, receipt_folder,
                            platform::MOVEFILE_WRITE_THROUGH | platform::MOVEFILE_COPY_ALLOWED))
                    break;
                handed_on = true;
            }
        }
    }

    for (std::size_t i = 0; i < archives.size() && !Terminated(); ++i) {
        Announce(archives[i], i + 1, archives.size());
        if (ProcessZipFile(archives[i]))
            handed_on = true;
    }
    return handed_on;
}
