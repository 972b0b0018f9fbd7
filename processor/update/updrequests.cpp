#include "processor/update/updrequests.h"

#include "platform/base/text.h"
#include "platform/fs/file.h"
#include "platform/fs/filefind.h"
#include "platform/fs/fileops.h"
#include "platform/registry/registry.h"
#include "support/environ/regvalues.h"

#include <cstdint>
#include <exception>
#include <vector>

namespace {

constexpr std::int32_t CMD_FILE_TIME = 1040;
constexpr std::int32_t CMD_FILE_CONTENT = 1041;
// The first reply buffer; a longer file is asked for again with a buffer of
// the size the reply announced.
constexpr int FIRST_REPLY_SIZE = 128;
// The spooler client's answer when the reply does not fit the buffer.
constexpr int REPLY_TOO_LONG = -10;
// The longest suffix of a "file_" value's name that names its "key_" value.
constexpr std::size_t SUFFIX_LIMIT = 32;

// The last-write time of an existing file, opened for reading while others
// may read and write it. False after logging "Could not open file".
bool LastWriteTime(cENVIRON& env, const std::string& path, platform::FILETIME& time)
{
    platform::FileHandle file;
    platform::DWORD error = file.Open(path, platform::GENERIC_READ,
                                      platform::FILE_SHARE_READ | platform::FILE_SHARE_WRITE,
                                      platform::OPEN_EXISTING);
    if (error == platform::ERROR_SUCCESS)
        error = file.GetFileTime(nullptr, nullptr, &time);
    if (error != platform::ERROR_SUCCESS) {
        env.LogMessage("Could not open file " + path + ", error " + std::to_string(error));
        return false;
    }
    return true;
}

bool Later(const platform::FILETIME& a, const platform::FILETIME& b)
{
    return platform::FileTimeToU64(a) > platform::FileTimeToU64(b);
}

// The new content of one destination: an empty file under a temporary name
// in the destination's folder, renamed over the destination by Commit, and
// removed when it goes without having been committed.
class cREPLACEMENT {
public:
    explicit cREPLACEMENT(std::string destination) : destination_(std::move(destination)) {}
    ~cREPLACEMENT()
    {
        if (!temp_.empty())
            platform::DeleteFile(temp_);
    }
    cREPLACEMENT(const cREPLACEMENT&) = delete;
    cREPLACEMENT& operator=(const cREPLACEMENT&) = delete;

    // Makes the destination's folder with its missing parents and the
    // temporary file in it: 0 or the error. A destination without a
    // folder (an empty setting) is ERROR_PATH_NOT_FOUND.
    platform::DWORD Create()
    {
        const std::size_t slash = destination_.rfind('/');
        if (slash == std::string::npos || slash + 1 == destination_.size())
            return platform::ERROR_PATH_NOT_FOUND;
        const std::string folder = slash == 0 ? "/" : destination_.substr(0, slash);
        if (const platform::DWORD error = platform::ForceDirectories(folder); error != platform::ERROR_SUCCESS)
            return error;
        return platform::GetTempFileName(folder, "upd", temp_);
    }

    const std::string& Temp() const { return temp_; }

    // The temporary file becomes the destination: 0 or the error (the
    // destination is then as it was).
    platform::DWORD Commit()
    {
        const platform::DWORD error = platform::MoveFileEx(temp_, destination_, platform::MOVEFILE_REPLACE_EXISTING);
        if (error == platform::ERROR_SUCCESS)
            temp_.clear();
        return error;
    }

private:
    std::string destination_;
    std::string temp_;
};

std::uint32_t BigEndianAt(const std::vector<char>& bytes, std::size_t at)
{
    const auto* b = reinterpret_cast<const unsigned char*>(bytes.data() + at);
    return static_cast<std::uint32_t>(b[0]) << 24 | static_cast<std::uint32_t>(b[1]) << 16 |
           static_cast<std::uint32_t>(b[2]) << 8 | b[3];
}

bool Stopped(const cUPDATERUN& run)
{
    return run.Stopped && run.Stopped();
}

// Writes the bytes as the destination's new content. Failures are logged;
// the destination then stays as it was.
void WriteUpdateFile(cENVIRON& env, const std::string& destination, const char* bytes, std::size_t size)
{
    cREPLACEMENT replacement(destination);
    platform::FileHandle file;
    platform::DWORD error = replacement.Create();
    if (error == platform::ERROR_SUCCESS)
        error = file.Open(replacement.Temp(), platform::GENERIC_WRITE, platform::FILE_SHARE_READ,
                          platform::CREATE_ALWAYS);
    if (error != platform::ERROR_SUCCESS) {
        env.LogMessage("Could not write-open file " + destination + ", error " + std::to_string(error));
        return;
    }
    error = file.Write(bytes, size);
    if (error == platform::ERROR_SUCCESS)
        error = file.Flush();
    file.Close();
    if (error != platform::ERROR_SUCCESS) {
        env.LogMessage("WritFile error " + std::to_string(error));
        return;
    }
    if (error = replacement.Commit(); error != platform::ERROR_SUCCESS)
        env.LogMessage("Could not write-open file " + destination + ", error " + std::to_string(error));
}

} // namespace

void ReadUpdateRequests(cENVIRON& env, cUPDREQUESTLIST& requests)
{
    const std::string key = env.RegBase + "\\UpdRequest";
    try {
        cREADREG reg;
        if (!reg.KeyExists(key))
            return;
        if (!reg.OpenKeyReadOnly(key)) {
            env.LogMessage("Failed to open registry for reading (\\UpdRequest)");
            return;
        }
        for (const std::string& name : reg.GetValueNames()) {
            if (name.size() < 5 || !platform::AnsiSameText(std::string_view(name).substr(0, 5), "file_"))
                continue;
            const std::string source_name = "key_" + name.substr(5, SUFFIX_LIMIT);
            try {
                const std::string destination = reg.ReadString(name);
                if (!reg.ValueExists(source_name))
                    continue;
                const std::string source = reg.ReadString(source_name);
                if (!source.empty())
                    requests[destination] = cREQUESTID(source);
            } catch (const platform::ERegistryException& e) {
                // A value of another type: this request only.
                env.LogMessage(e.what());
            }
        }
    } catch (const platform::ERegistryException& e) {
        env.LogMessage(e.what());
    }
}

void CopyUpdateFile(cENVIRON& env, const std::string& source, const std::string& destination)
{
    platform::FILETIME source_time;
    if (!LastWriteTime(env, source, source_time))
        return;
    if (platform::FileExists(destination)) {
        platform::FILETIME destination_time;
        if (!LastWriteTime(env, destination, destination_time))
            return;
        if (!Later(source_time, destination_time))
            return;
    }
    cREPLACEMENT replacement(destination);
    platform::DWORD error = replacement.Create();
    if (error == platform::ERROR_SUCCESS)
        error = platform::CopyFile(source, replacement.Temp(), false);
    if (error == platform::ERROR_SUCCESS)
        error = replacement.Commit();
    if (error != platform::ERROR_SUCCESS)
        env.LogMessage("Failed to copy " + source + " to " + destination + ", error " + std::to_string(error));
}

void FetchUpdateFile(const cUPDATERUN& run, const cREQUESTID& request, const std::string& destination)
{
    if (!run.MaiComm3)
        return;
    cENVIRON& env = run.Env;
    const std::string target = request.Host + ":" + std::to_string(request.Port);
    // What the one byte holds does not matter: the listener drops it.
    const char body[1] = {'\0'};
    std::vector<char> reply(FIRST_REPLY_SIZE, '\0');
    int size = static_cast<int>(reply.size());
    int result = run.MaiComm3(request.Id.c_str(), target.c_str(), body, 1, reply.data(), &size, run.StepSeconds,
                              CMD_FILE_TIME);
    if (result != 0) {
        env.LogMessage("_maicomm2(" + target + ") returned with error " + std::to_string(result));
        return;
    }
    // Low word, then high word; a shorter reply leaves the rest zero.
    const platform::FILETIME remote{BigEndianAt(reply, 0), BigEndianAt(reply, 4)};

    if (platform::FileExists(destination)) {
        platform::FILETIME local;
        if (!LastWriteTime(env, destination, local))
            return;
        if (!Later(remote, local))
            return;
    }

    if (Stopped(run))
        return;
    size = static_cast<int>(reply.size());
    result = run.MaiComm3(request.Id.c_str(), target.c_str(), body, 1, reply.data(), &size, run.StepSeconds,
                          CMD_FILE_CONTENT);
    if (result == REPLY_TOO_LONG && size > static_cast<int>(reply.size())) {
        if (Stopped(run))
            return;
        reply.assign(static_cast<std::size_t>(size), '\0');
        result = run.MaiComm3(request.Id.c_str(), target.c_str(), body, 1, reply.data(), &size, run.StepSeconds,
                              CMD_FILE_CONTENT);
    }
    if (result != 0) {
        env.LogMessage("maicomm2(" + target + ") failed, error " + std::to_string(result));
        return;
    }
    // The listener answers a file it cannot open with no bytes at all,
    // which must not empty the copy here (nor make an empty one).
    if (size <= 0) {
        env.LogMessage("maicomm2(" + target + ") sent no bytes for " + request.Id + ", " + destination +
                       " left as it was");
        return;
    }
    WriteUpdateFile(env, destination, reply.data(),
                    static_cast<std::size_t>(size < static_cast<int>(reply.size()) ? size : reply.size()));
}

void RunUpdateRequests(const cUPDATERUN& run)
{
    if (run.Settings->file_upd_ms < 1000)
        return;
    cUPDREQUESTLIST requests;
    ReadUpdateRequests(run.Env, requests);
    for (const auto& [destination, request] : requests) {
        if (Stopped(run))
            return;
        try {
            if (request.Host.empty() || platform::AnsiSameText(request.Host, "localhost")) {
                if (request.Id.empty())
                    continue;
                const std::string source = run.Settings->UpdServiceList.Values(request.Id);
                if (!source.empty())
                    CopyUpdateFile(run.Env, source, destination);
            } else {
                FetchUpdateFile(run, request, destination);
            }
        } catch (const std::exception& e) {
            run.Env.LogMessage("Update request for " + destination + " failed: " + e.what());
        }
    }
}
