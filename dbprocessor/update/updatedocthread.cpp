/*
 * Moves finished replacement archives into the archive, one database source after another. A pass
 * takes one settings snapshot, lists the usable files of a source's update folder into ZipNames,
 * and hands them singly to UpdateOne, which checks the name and the file before it touches the
 * target. UpdateDir and ZipNames carry the current source's state between these methods, so
 * CollectZipFiles must run after UpdateDir is set. Failures are logged and leave the remaining
 * files to be handled.
 */
#include "dbprocessor/update/updatedocthread.h"

#include "platform/fs/file.h"
#include "platform/fs/filefind.h"
#include "platform/fs/fileops.h"
#include "support/documents/archive.h"
#include "support/documents/unzip.h"
#include "support/documents/zipwriter.h"
#include "support/environ/logstream.h"
#include "support/text/strsplit.h"

#include <exception>
#include <sstream>

namespace {

// Leading decimal digits of a text; 0 without any.
long long LeadingDigits(const std::string& text)
{
    long long value = 0;
    for (char c : text) {
        // Digits stop counting once the value has passed 2147483647, which keeps the
        // multiplication within 64 bits. Any other character ends the number, so 345.zip gives
        // 345.
        if (c < '0' || c > '9' || value > 0x7FFFFFFF)
            break;
        value = value * 10 + (c - '0');
    }
    return value;
}

void Log(const char* label, const std::string& text)
{
    std::ostringstream line;
    line << CLR(label) << text;
    LogToEnviron(line.str());
}

} // namespace

// Execute uses the members of this class, so the thread is stopped and joined here, before they
// are destroyed. Without Terminate first, WaitFor would wait on a loop that does not end.
TUpdateDocThread::~TUpdateDocThread()
{
    Terminate();
    WaitFor();
}

void TUpdateDocThread::Execute()
{
    while (!Terminated()) {
        // An exception costs only the current pass; the next one starts after the usual pause.
        try {
            UpdateDbDoc();
        } catch (const std::exception& e) {
            Log("TUpdateDocThread::Execute", std::string("error: ") + e.what());
        }
        // Sleeping in short steps lets a stop request take effect after about 100 ms instead of
        // the full 20 seconds.
        for (int i = 0; i < PauseSteps && !Terminated(); ++i)
            platform::Sleep(100);
    }
}

void TUpdateDocThread::UpdateDbDoc()
{
    if (!TheEnviron)
        return;
    // Holding the pointer keeps this settings object alive for the whole pass, as source refers
    // into it.
    const std::shared_ptr<const cSETTINGS> settings = TheEnviron->Settings();
    for (const auto& [number, source] : settings->AdoMap) {
        (void)number;
        if (Terminated())
            return;
        // An empty folder would otherwise turn into the path /update at the root.
        if (source.SourceTempDir.empty())
            continue;
        UpdateDir = source.SourceTempDir + "/update";
        if (!platform::DirectoryExists(UpdateDir))
            continue;
        CollectZipFiles();
        if (!ZipNames.empty() && source.PdfDbCatalog.empty()) {
            Log("TUpdateDocThread::UpdateDbDoc", "No archive folder for " + source.AdoAlias + ", archives in " +
                                                     UpdateDir + " left in place");
            continue;
        }
        for (const std::string& name : ZipNames) {
            if (Terminated())
                return;
            // Caught per file, so that one bad archive does not keep the following ones from being
            // moved.
            try {
                UpdateOne(source, name);
            } catch (const std::exception& e) {
                Log("TUpdateDocThread::UpdateDbDoc", std::string("error on GETDATE: ") + e.what());
            }
        }
    }
}

// For 20260115_12_345.zip the target is day folder 20260115, station 12, number 345.
void TUpdateDocThread::UpdateOne(const cPDFINDEX& source, const std::string& name)
{
    const char* label = "TUpdateDocThread::UpdateDbDoc";
    const cANSISTRSPLIT parts(name, "_", 3);
    const long long station = LeadingDigits(parts[1]);
    const long long seq_no = LeadingDigits(parts[2]);
    // The first part names the day folder: eight digits, nothing that
    // could lead elsewhere.
    if (!IsArchiveDay(parts[0]) || station <= 0 || seq_no <= 0) {
        Log(label, "Incorrect filename: " + name);
        return;
    }
    const std::string update = UpdateDir + "/" + name;
    // Opened only to prove that it is a ZIP archive, and closed again before the move.
    if (HZIP hz = OpenZipFile(update, nullptr)) {
        CloseZip(hz);
    } else {
        Log(label, "Not a ZIP archive: " + update);
        return;
    }

    const std::string folder = ArchiveFolder(source.PdfDbCatalog, parts[0]);
    if (!platform::DirectoryExists(folder))
        platform::ForceDirectories(folder);
    const std::string target = ArchivePath(source.PdfDbCatalog, parts[0], static_cast<std::int32_t>(station),
                                           static_cast<std::int32_t>(seq_no));
    // Held until the method returns, so it covers both moves.
    const cARCHIVELOCK lock(target, ArchiveLockTimeoutMs);
    if (!lock.Locked()) {
        std::ostringstream line;
        line << "Could not move " << update << " into " << target << ", error " << lock.Error();
        Log(label, line.str());
        return;
    }
    // Beside the target first (a copy when the update folder lies on
    // another volume), then one rename over the old archive.
    const std::string incoming = target + "2";
    platform::DWORD err = platform::MoveFileEx(update, incoming,
                                               platform::MOVEFILE_REPLACE_EXISTING | platform::MOVEFILE_COPY_ALLOWED |
                                                   platform::MOVEFILE_WRITE_THROUGH);
    if (err == 0) {
        // No copying is allowed here: both names lie in one folder, so this is a plain rename.
        err = platform::MoveFileEx(incoming, target,
                                   platform::MOVEFILE_REPLACE_EXISTING | platform::MOVEFILE_WRITE_THROUGH);
        // Puts the file back for a later pass. Without the replace flag it does not overwrite a
        // file dropped there meanwhile, and err still holds the rename's error for the log.
        if (err != 0)
            platform::MoveFileEx(incoming, update, platform::MOVEFILE_COPY_ALLOWED | platform::MOVEFILE_WRITE_THROUGH);
    }
    if (err != 0) {
        std::ostringstream line;
        line << "Could not move " << update << " into " << target << ", error " << err;
        Log(label, line.str());
    }
}

void TUpdateDocThread::CollectZipFiles()
{
    ZipNames.clear();
    const std::string pattern = UpdateDir + "/*.zip";
    std::vector<platform::FileInfo> entries;
    const platform::DWORD err = platform::FindFiles(pattern, entries);
    if (err != 0) {
        // An empty folder is the normal case and is not logged.
        if (err != platform::ERROR_FILE_NOT_FOUND && err != platform::ERROR_PATH_NOT_FOUND) {
            std::ostringstream line;
            line << "FindFirstFile(" << pattern << ") error " << err;
            Log("TUpdateDocThread::CollectZipFiles", line.str());
        }
        return;
    }
    for (const platform::FileInfo& entry : entries) {
        if (entry.IsFolder())
            continue;
        const std::string path = UpdateDir + "/" + entry.Name;
        platform::FileHandle probe;
        // Share mode 0 asks for exclusive access, so a file still being written is skipped and
        // tried again on the next pass.
        if (const platform::DWORD open = probe.Open(path, platform::GENERIC_READ, 0, platform::OPEN_EXISTING)) {
            std::ostringstream line;
            line << "Could not open-lock " << path << ", error " << open;
            Log("TUpdateDocThread::CollectZipFiles", line.str());
            continue;
        }
        probe.Close();
        ZipNames.push_back(entry.Name);
    }
}
