// Archives dropped into a parse folder: unpacked whole into the fiscal
// folder, or kept in the date folder's "error" folder.
#include "processor/parse/parsedirthread.h"

#include "platform/base/text.h"
#include "platform/fs/filefind.h"
#include "platform/fs/fileops.h"
#include "support/documents/zipextract.h"
#include "support/environ/logstream.h"
#include "support/parse/parseload.h"
#include "support/parse/parsetext.h"
#include "support/text/pathnames.h"

#include <vector>

namespace {

// Removes a folder with everything in it; what cannot be removed stays
// for the next use to try again.
void RemoveTree(const std::string& folder)
{
    std::vector<platform::FileInfo> entries;
    platform::FindFiles(folder + "/*", entries);
    for (const platform::FileInfo& entry : entries) {
        const std::string path = folder + "/" + entry.Name;
        if (entry.IsFolder())
            RemoveTree(path);
        else
            platform::DeleteFile(path);
    }
    platform::RemoveDirectory(folder);
}

// Moves every file under from to the same place under to, making the
// folders on the way and replacing files of the same name, as the
// archive's entries would have been written there. 0, or the error with
// the text of the step that failed.
platform::DWORD MoveTree(const std::string& from, const std::string& to, std::string& error_text)
{
    std::vector<platform::FileInfo> entries;
    platform::DWORD error = platform::FindFiles(from + "/*", entries);
    if (error == platform::ERROR_FILE_NOT_FOUND)
        return platform::ERROR_SUCCESS;
    if (error != platform::ERROR_SUCCESS) {
        error_text = "FindFirstFile(" + from + "/*) error " + std::to_string(error);
        return error;
    }
    for (const platform::FileInfo& entry : entries) {
        const std::string source = from + "/" + entry.Name;
        const std::string target = to + "/" + entry.Name;
        if (entry.IsFolder()) {
            error = platform::ForceDirectories(target);
            if (error != platform::ERROR_SUCCESS) {
                error_text = "ForceDirectories(" + target + ") error " + std::to_string(error);
                return error;
            }
            if ((error = MoveTree(source, target, error_text)) != platform::ERROR_SUCCESS)
                return error;
            continue;
        }
        error = platform::MoveFileEx(source, target,
                                     platform::MOVEFILE_REPLACE_EXISTING | platform::MOVEFILE_COPY_ALLOWED |
                                         platform::MOVEFILE_WRITE_THROUGH);
        if (error != platform::ERROR_SUCCESS) {
            error_text = "MoveFileEx(" + source + " -> " + target + ") error " + std::to_string(error);
            return error;
        }
    }
    return platform::ERROR_SUCCESS;
}

// Unpacks the archive into folder all or nothing: the entries are unpacked
// into a staging folder beside it first (on the same disk, so that they
// arrive by renaming) and moved in only when every one of them came out
// whole; an archive that breaks half-way leaves nothing in folder for the
// readers of the fiscal folder.
bool UnpackWhole(const std::string& archive, const std::string& folder, const cZIPLIMITS& limits,
                 std::string& error_text)
{
    const std::string staging = folder + ".unzip";
    RemoveTree(staging); // the remains of a run that did not end
    if (platform::DWORD error = platform::ForceDirectories(staging)) {
        error_text = "ForceDirectories(" + staging + ") error " + std::to_string(error);
        return false;
    }
    bool whole =
        ExtractZipFileTo(platform::WideFrom1253(archive), platform::WideFrom1253(staging), error_text, limits);
    if (whole)
        whole = MoveTree(staging, folder, error_text) == platform::ERROR_SUCCESS;
    RemoveTree(staging);
    return whole;
}

} // namespace

cZIPLIMITS ZipLimits(const cSETTINGS& settings)
{
    cZIPLIMITS limits;
    if (settings.ZipMaxUnpackedMB >= 1)
        limits.MaxBytes = std::int64_t{settings.ZipMaxUnpackedMB} << 20;
    if (settings.ZipMaxRatio >= 1)
        limits.MaxRatio = settings.ZipMaxRatio;
    return limits;
}

bool TParseDirThread::ProcessZipFile(const std::string& archive)
{
    const char* label = "TParseDirThread::ProcessZipFile";
    std::string error_text;
    if (UnpackWhole(archive, FiscalFolder, ZipLimits(*TheEnviron->Settings()), error_text)) {
        const platform::DWORD error = platform::DeleteFile(archive);
        if (error == platform::ERROR_SUCCESS)
            return true;
        LastError = error;
        Log << CLR(label) << "DeleteFile(" << archive << ") error " << error;
        LogOnce(archive, Log.str());
        return false;
    }
    // The failure is told once while the archive stays; an archive that
    // goes to "error" is told every time, as a later one of its name is
    // another archive.
    Log << CLR(label) << "ExtractZipFileTo(" << archive << ") error " << error_text;
    const std::string failure = Log.str();

    const std::string name = ExtractFileName(archive);
    const std::string error_folder = archive.substr(0, archive.size() - name.size()) + "error";
    platform::ForceDirectories(error_folder);
    if (!platform::DirectoryExists(error_folder)) {
        LogOnce(archive, failure);
        Log << CLR(label) << "Could not create folder " << error_folder;
        LogOnce(archive + "\n" + error_folder, Log.str());
        return false;
    }
    // An earlier archive of the same name that failed stays beside it.
    const platform::DWORD error = platform::MoveFileEx(
        archive, error_folder + "/" + FreeFileName(error_folder, name), platform::MOVEFILE_WRITE_THROUGH);
    if (error != platform::ERROR_SUCCESS) {
        LastError = error;
        LogOnce(archive, failure);
        Log << CLR(label) << "MoveFileEx() " << archive << " to 'error', error " << error;
        LogOnce(archive + "\n" + error_folder, Log.str());
        return false;
    }
    LogLine(failure);
    return true;
}
