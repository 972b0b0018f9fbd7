#include "platform/print/backend.h"

#include "platform/fs/file.h"
#include "platform/fs/fileops.h"

#include <cups/backend.h>
#include <cups/cups.h>

#include <algorithm>
#include <cctype>
#include <cerrno>
#include <charconv>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <dlfcn.h>
#include <unistd.h>

namespace platform {

// The statuses are the scheduler's own numbers.
constexpr bool SameStatus(BackendStatus ours, cups_backend_t theirs)
{
    return static_cast<int>(ours) == static_cast<int>(theirs);
}
static_assert(SameStatus(BACKEND_OK, CUPS_BACKEND_OK) && SameStatus(BACKEND_FAILED, CUPS_BACKEND_FAILED) &&
              SameStatus(BACKEND_AUTH_REQUIRED, CUPS_BACKEND_AUTH_REQUIRED) &&
              SameStatus(BACKEND_HOLD, CUPS_BACKEND_HOLD) && SameStatus(BACKEND_STOP, CUPS_BACKEND_STOP) &&
              SameStatus(BACKEND_CANCEL, CUPS_BACKEND_CANCEL) && SameStatus(BACKEND_RETRY, CUPS_BACKEND_RETRY) &&
              SameStatus(BACKEND_RETRY_CURRENT, CUPS_BACKEND_RETRY_CURRENT));

namespace {

// The longest message text; the scheduler takes lines of up to 2047 bytes.
constexpr std::size_t kMessageLimit = 1024;

int NumberOr(const char* text, int fallback)
{
    const std::string_view s(text);
    int n = 0;
    const auto r = std::from_chars(s.data(), s.data() + s.size(), n);
    return r.ec == std::errc() && r.ptr == s.data() + s.size() ? n : fallback;
}

} // namespace

BackendCall ReadBackendCall(int argc, const char* const* argv, TBackendJob& job)
{
    if (argc == 1)
        return BackendCall::ListDevices;
    if (argc != 6 && argc != 7)
        return BackendCall::Usage;
    job = TBackendJob();
    job.JobId = argv[1];
    job.JobNumber = NumberOr(argv[1], 0);
    job.User = argv[2];
    job.Title = argv[3];
    job.Copies = NumberOr(argv[4], 1);
    if (job.Copies < 1)
        job.Copies = 1;
    job.Options = argv[5];
    if (argc == 7)
        job.File = argv[6];
    // Read as it is (libcups' own reader refuses some URIs with a message
    // of its own that shows the whole URI, password and all): the backend
    // judges the URI of its own scheme itself.
    const char* uri = std::getenv("DEVICE_URI");
    if (uri && *uri)
        job.DeviceUri = uri;
    else if (std::strchr(argv[0], ':'))
        job.DeviceUri = argv[0];
    return BackendCall::SendJob;
}

namespace {

// Whether text holds name, letters of either case: option names ignore case.
bool HoldsName(std::string_view text, std::string_view name)
{
    const auto same = [](char a, char b) {
        return std::tolower(static_cast<unsigned char>(a)) == std::tolower(static_cast<unsigned char>(b));
    };
    return !name.empty() && std::search(text.begin(), text.end(), name.begin(), name.end(), same) != text.end();
}

// libcups' option reader, loaded when a job first needs it. The backend
// starts anew for every job of the queue and most jobs carry none of our
// options; linked in, libcups and the thirty libraries it brings would cost
// more to load than the rest of the job.
class TCupsOptionReader {
public:
    TCupsOptionReader()
    {
        handle_ = dlopen("libcups.so.2", RTLD_NOW | RTLD_LOCAL);
        if (!handle_) {
            const char* why = dlerror();
            error_ = why ? why : "libcups.so.2 cannot be loaded";
            return;
        }
        parse_ = reinterpret_cast<decltype(&cupsParseOptions)>(dlsym(handle_, "cupsParseOptions"));
        get_ = reinterpret_cast<decltype(&cupsGetOption)>(dlsym(handle_, "cupsGetOption"));
        free_ = reinterpret_cast<decltype(&cupsFreeOptions)>(dlsym(handle_, "cupsFreeOptions"));
        if (!parse_ || !get_ || !free_)
            error_ = "libcups.so.2 has no option reader";
    }
    ~TCupsOptionReader()
    {
        if (handle_)
            dlclose(handle_);
    }
    TCupsOptionReader(const TCupsOptionReader&) = delete;
    TCupsOptionReader& operator=(const TCupsOptionReader&) = delete;

    const std::string& Error() const { return error_; }

    bool Find(const std::string& options, const char* name, std::string& value) const
    {
        cups_option_t* parsed = nullptr;
        const int count = parse_(options.c_str(), 0, &parsed);
        const char* found = get_(name, count, parsed);
        if (found)
            value = found;
        free_(count, parsed);
        return found != nullptr;
    }

private:
    void* handle_ = nullptr;
    std::string error_;
    decltype(&cupsParseOptions) parse_ = nullptr;
    decltype(&cupsGetOption) get_ = nullptr;
    decltype(&cupsFreeOptions) free_ = nullptr;
};

} // namespace

BackendOption BackendJobOption(const TBackendJob& job, const char* name, std::string& value, std::string& why)
{
    // A name that does not occur in the text names no option of the job.
    if (!HoldsName(job.Options, name))
        return BackendOption::Absent;
    static const TCupsOptionReader reader;
    if (!reader.Error().empty()) {
        why = reader.Error();
        return BackendOption::Unreadable;
    }
    return reader.Find(job.Options, name, value) ? BackendOption::Found : BackendOption::Absent;
}

std::string BackendMessageLine(BackendLevel level, std::string_view text)
{
    static const char* const prefixes[] = {"DEBUG: ", "INFO: ", "WARNING: ", "ERROR: "};
    std::string line = prefixes[static_cast<int>(level)];
    std::size_t end = text.size();
    if (end > kMessageLimit) {
        end = kMessageLimit;
        // Never half a UTF-8 character: back off over continuation bytes.
        while (end > 0 && (static_cast<unsigned char>(text[end]) & 0xC0) == 0x80)
            --end;
    }
    for (std::size_t i = 0; i < end; ++i) {
        const char c = text[i];
        line += (c == '\n' || c == '\r' || c == '\t') ? ' ' : c;
    }
    line += '\n';
    return line;
}

void BackendMessage(BackendLevel level, std::string_view text)
{
    const std::string line = BackendMessageLine(level, text);
    std::fwrite(line.data(), 1, line.size(), stderr);
    std::fflush(stderr);
}

void BackendState(bool set, const char* reason)
{
    std::fprintf(stderr, "STATE: %c%s\n", set ? '+' : '-', reason);
    std::fflush(stderr);
}

void BackendListDevice(const char* device_class, const char* scheme, const char* description)
{
    std::printf("%s %s \"Unknown\" \"%s\"\n", device_class, scheme, description);
    std::fflush(stdout);
}

DWORD SpoolStandardInput(const std::string& folder, std::string& file)
{
    std::string name;
    if (const DWORD rc = GetTempFileName(folder, "job", name))
        return rc;
    FileHandle out;
    DWORD rc = out.Open(name, GENERIC_WRITE, 0, CREATE_ALWAYS, FILE_FLAG_OWNER_ONLY);
    char buffer[65536];
    while (rc == ERROR_SUCCESS) {
        const ssize_t got = read(STDIN_FILENO, buffer, sizeof buffer);
        if (got == 0)
            break;
        if (got < 0) {
            if (errno == EINTR)
                continue;
            rc = WinErrorFromErrno(errno);
            break;
        }
        rc = out.Write(buffer, static_cast<std::size_t>(got));
    }
    out.Close();
    if (rc != ERROR_SUCCESS) {
        DeleteFile(name);
        SetLastError(rc);
        return rc;
    }
    file = name;
    return ERROR_SUCCESS;
}

} // namespace platform
