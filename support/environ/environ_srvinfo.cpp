// "ServiceInfo.dat" in the service data folder: one "program=0|1" line per
// worker program, telling the control program which of them the service
// started. Writers lock its first 100 bytes exclusively, readers shared.
#include "support/environ/environ.h"

#include "platform/fs/file.h"
#include "platform/base/stringlist.h"
#include "platform/base/text.h"
#include "support/environ/sysprobe.h"
#include "support/environ/workerprograms.h"

namespace {

// Keeps a small text file that records whether the service started each worker program.
// UpdateServiceInfo sets StartedByService from the parent process, then WriteServiceInfo renews
// that program's line; ReadServiceInfo loads the whole list. Both find the file through
// SrvDataDir, so the settings must have been read before. Errors are logged, not returned.
std::string ServiceInfoPath(const cENVIRON& env)
{
    return env.Settings()->SrvDataDir + "/ServiceInfo.dat";
}

// Reads the whole open file into text.
platform::DWORD ReadWhole(platform::FileHandle& file, std::uint64_t size, std::string& text)
{
    text.assign(static_cast<std::size_t>(size), '\0');
    std::size_t got = 0;
    platform::DWORD error = file.Read(text.data(), text.size(), &got);
    // Cut to the bytes really read, so that a short read leaves no zero bytes at the end of the
    // text.
    text.resize(got);
    return error;
}

} // namespace

void cENVIRON::UpdateServiceInfo(const std::string& program_file_name)
{
    // If the parent cannot be found, StartedByService keeps its earlier value and is written as it
    // stands.
    if (GetParentProcessPath(ParentPath) == platform::ERROR_SUCCESS && !ParentPath.empty()) {
        // Without a slash find_last_of gives npos, and npos + 1 wraps to 0, so the whole path is
        // taken as the name.
        StartedByService = IsServiceProgramFile(ParentPath.substr(ParentPath.find_last_of('/') + 1));
    }
    WriteServiceInfo(program_file_name);
}

void cENVIRON::WriteServiceInfo(const std::string& program_file_name)
{
    using namespace platform;
    GrantEveryoneFullAccess(Settings()->SrvDataDir);

    const std::string path = ServiceInfoPath(*this);
    FileHandle file;
    DWORD error = file.Open(path, GENERIC_READ | GENERIC_WRITE, FILE_SHARE_READ | FILE_SHARE_WRITE, OPEN_ALWAYS,
                            FILE_ATTRIBUTE_NORMAL | FILE_FLAG_SEQUENTIAL_SCAN);
    if (error != ERROR_SUCCESS) {
        LogFileError(error, " while opening file ", path);
        return;
    }
    // The lock is taken before the size is read and held until after the write; otherwise two
    // programs could start from the same old text and one would lose its line.
    if ((error = file.Lock(0, 100, LOCKFILE_EXCLUSIVE_LOCK)) != ERROR_SUCCESS) {
        LogFileError(error, " while locking file ", path);
        return;
    }
    TStringList lines;
    std::uint64_t size = 0;
    std::string text;
    std::size_t written = 0;
    if ((error = file.GetSize(size)) != ERROR_SUCCESS) {
        LogFileError(error, " while sizing file ", path);
    } else if (size != 0 && (error = ReadWhole(file, size, text)) != ERROR_SUCCESS) {
        LogFileError(error, " while reading file ", path);
    } else {
        lines.SetText(text);
        // Changes just this program's entry; the lines of the others are written back as read.
        lines.SetValue(program_file_name, StartedByService ? "1" : "0");
        text = lines.Text();
        // Reading moved the position, so it goes back to the start. SetEndOfFile after the write
        // cuts off what is left of a longer old text: 38 new bytes over 40 would otherwise leave 2
        // behind.
        if ((error = file.Seek(0, FILE_BEGIN)) != ERROR_SUCCESS)
            LogFileError(error, " on SetFilePointer() for file ", path);
        else if ((error = file.Write(text.data(), text.size(), &written)) != ERROR_SUCCESS)
            LogFileError(error, " while writing file ", path);
        else if ((error = file.SetEndOfFile()) != ERROR_SUCCESS)
            LogFileError(error, " while ending file ", path);
    }
    file.Unlock(0, 100);
}

void cENVIRON::ReadServiceInfo(platform::TStringList& list)
{
    using namespace platform;
    // Cleared first, so after a failure the caller finds an empty list and not old entries.
    list.Clear();
    const std::string path = ServiceInfoPath(*this);
    FileHandle file;
    // OPEN_EXISTING does not create the file, so a missing one is logged as an error.
    DWORD error = file.Open(path, GENERIC_READ | GENERIC_WRITE, FILE_SHARE_READ | FILE_SHARE_WRITE, OPEN_EXISTING);
    if (error != ERROR_SUCCESS) {
        LogFileError(error, " while opening file ", path);
        return;
    }
    if ((error = file.Lock(0, 100, 0)) != ERROR_SUCCESS) {
        LogFileError(error, " while locking file ", path);
        return;
    }
    std::uint64_t size = 0;
    std::string text;
    if ((error = file.GetSize(size)) != ERROR_SUCCESS)
        LogFileError(error, " while sizing file ", path);
    else if (size != 0 && (error = ReadWhole(file, size, text)) != ERROR_SUCCESS)
        LogFileError(error, " while reading file ", path);
    else
        list.SetText(text);
    // Reached after a failed read as well, since the errors above do not return once the lock is
    // held.
    file.Unlock(0, 100);
}
