#include "taxclient/clientlog.h"

#include "platform/fs/fileops.h"
#include "platform/fs/filefind.h"
#include "platform/fs/folders.h"
#include "platform/proc/progname.h"
#include "platform/proc/thread.h"
#include "platform/registry/registry.h"
#include "support/environ/fileex.h"
#include "support/text/strutil.h"

#include <atomic>
#include <cstdarg>
#include <cstdio>
#include <mutex>

namespace ztax {

namespace {

// The folder is set by the library's load hook, which may run before the
// static objects of this file are made; made on first use and never
// destroyed, it is there for the first line and for the last one at unload.
struct FolderState {
    std::mutex lock;
    std::string folder;
};
FolderState& Folder()
{
    static FolderState* const state = new FolderState;
    return *state;
}

std::atomic<bool> verbose{false};

const char* const kSettingsKey = "SOFTWARE\\Tesk Marlov\\LevySpooler\\zTaxDll";

// The host program's file name, taken once: lines come from many threads.
const std::string& HostProgramName()
{
    static const std::string* const name = new std::string(platform::ProgramFileName());
    return *name;
}

// A REG_DWORD of the settings key, when it has one.
bool ReadDword(platform::HKEY key, const char* name, std::uint32_t& value)
{
    platform::DWORD type = 0;
    std::string data;
    if (platform::RegQueryValueData(key, name, &type, &data) != platform::ERROR_SUCCESS ||
        type != platform::REG_DWORD || data.size() != 4)
        return false;
    value = static_cast<unsigned char>(data[0]) | static_cast<unsigned char>(data[1]) << 8 |
            static_cast<unsigned char>(data[2]) << 16 | static_cast<std::uint32_t>(static_cast<unsigned char>(data[3])) << 24;
    return true;
}

} // namespace

void SetLogFolder(const std::string& folder)
{
    std::lock_guard<std::mutex> hold(Folder().lock);
    Folder().folder = folder;
}

std::string LogFolder()
{
    std::lock_guard<std::mutex> hold(Folder().lock);
    return Folder().folder;
}

std::string DefaultLogFolder()
{
    std::string base = platform::CommonAppDataFolder();
    if (base.empty() || base.back() != '/')
        base += '/';
    return base + "Tesk Marlov/ztaxapi";
}

void ClientLogAt(const platform::SYSTEMTIME& now, const std::string& text)
{
    const std::string folder = LogFolder();
    if (folder.empty())
        return;
    if (!platform::DirectoryExists(folder) && platform::ForceDirectories(folder) != platform::ERROR_SUCCESS)
        return;
    char day[32];
    std::snprintf(day, sizeof day, "/dll%04d%02d%02d.txt", now.wYear, now.wMonth, now.wDay);
    char stamp[64];
    std::snprintf(stamp, sizeof stamp, " %d %02d:%02d:%02d.%03d ", static_cast<int>(platform::GetCurrentThreadId()),
                  now.wHour, now.wMinute, now.wSecond, now.wMilliseconds);
    const std::string line = HostProgramName() + stamp + text + "\r\n";

    cFILEEX file(folder + day, platform::GENERIC_WRITE, platform::FILE_SHARE_READ | platform::FILE_SHARE_WRITE,
                 platform::OPEN_ALWAYS, platform::FILE_ATTRIBUTE_NORMAL | platform::FILE_FLAG_SEQUENTIAL_SCAN);
    if (file.IsInvalid())
        return;
    // 3000 attempts without waiting, 1 ms apart; a writer that cannot get
    // the lock by then drops its line rather than stall its request.
    if (!file.Lock(8, 2999))
        return;
    if (file.Seek(0, platform::FILE_END))
        file.Write(line);
}

void ClientLog(const std::string& text)
{
    ClientLogAt(platform::GetLocalTime(), text);
}

void ClientLogF(const char* format, ...)
{
    va_list args;
    va_start(args, format);
    std::string text;
    const bool formatted = FormatV(text, format, args);
    va_end(args);
    if (formatted)
        ClientLog(text);
}

void SetVerbose()
{
    verbose.store(true);
}

bool Verbose()
{
    return verbose.load();
}

ClientSettings ReadClientSettings()
{
    ClientSettings settings;
    platform::HKEY key = nullptr;
    if (platform::RegOpenKeyEx(platform::HKEY_LOCAL_MACHINE, kSettingsKey, platform::KEY_READ, &key) !=
        platform::ERROR_SUCCESS)
        return settings;
    std::uint32_t value = 0;
    if (ReadDword(key, "NeedCapture", value))
        settings.NeedCapture = value != 0;
    if (ReadDword(key, "MaxReplyLength", value) && value != 0 && value <= 0x7FFFFFFFu)
        settings.MaxReplyLength = value;
    if (ReadDword(key, "MaxWaitSeconds", value) && value != 0 && value <= 24u * 3600u)
        settings.MaxWaitSeconds = value;
    platform::RegCloseKey(key);
    return settings;
}

bool ReadNeedCapture()
{
    return ReadClientSettings().NeedCapture;
}

bool OpenCaptureFiles(platform::FileHandle& bin, platform::FileHandle& txt)
{
    using namespace platform;
    const DWORD tick = GetTickCount();
    const std::string folder = LogFolder();
    if (folder.empty())
        return false;
    if (!DirectoryExists(folder)) {
        ForceDirectories(folder);
        if (!DirectoryExists(folder))
            return false;
    }
    char stem[48];
    for (int n = 0; n < 1000; ++n) {
        std::snprintf(stem, sizeof stem, "/%u_%d", static_cast<unsigned>(tick), n);
        // Made only when new, so two requests of one tick never share a pair.
        if (bin.Open(folder + stem + ".bin", GENERIC_WRITE, 0, CREATE_NEW,
                     FILE_ATTRIBUTE_NORMAL | FILE_FLAG_OWNER_ONLY) == ERROR_SUCCESS)
            break;
    }
    if (!bin.IsOpen())
        return false;
    if (txt.Open(folder + stem + ".txt", GENERIC_WRITE, 0, CREATE_ALWAYS,
                 FILE_ATTRIBUTE_NORMAL | FILE_FLAG_OWNER_ONLY) != ERROR_SUCCESS) {
        bin.Close();
        return false;
    }
    return true;
}

} // namespace ztax
