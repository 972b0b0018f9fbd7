// Forwarding a document to another definition: on another machine through
// that machine's listener, or on this machine by chaining it into the
// other definition's spool folder.
//
// What travels is the raw companion of the working file, the capture as it
// arrived, so that the receiving definition strips, splits and fans it out
// by its own rules. The destination text is "[alias[#action]@]host[:port]":
// no alias means this definition's own, no host (or exactly "localhost" or
// "127.0.0.1") means this machine, no port means the listener's 20004.
#include "processor/folder/procdirthread.h"

#include "platform/base/text.h"
#include "platform/fs/file.h"
#include "platform/fs/filefind.h"
#include "platform/fs/fileops.h"
#include "support/decode/filebytes.h"
#include "support/environ/logstream.h"
#include "support/environ/profiler.h"
#include "processor/app/runtimelibs.h"
#include "processor/folder/spoolnames.h"
#include "taxclient/ztaxapi.h"

#include <algorithm>
#include <limits>

namespace {

// The listener's port when a destination names none.
constexpr const char* kDefaultListenerPort = ":20004";
// Seconds the spooler client may wait on each send and receive.
constexpr int kSendSeconds = 120;
// The reply is not read; the client needs room for it all the same.
constexpr int kReplyCapacity = 100;

} // namespace

bool TProcDirThread::SendTcpFile(const std::string& path, const std::string& destination)
{
    cPROFILER profiler("TProcDirThread::SendTcpFile", 1000);
    const std::string companion = RawCompanionPath(path);

    std::string alias;
    std::string host = destination;
    if (const auto at = destination.find('@'); at != std::string::npos) {
        alias = destination.substr(0, at);
        host = destination.substr(at + 1);
    }
    if (alias.empty())
        alias = Snapshot().Definition->Alias;

    // Only these exact spellings are this machine: any other name, even
    // "LOCALHOST", goes to the listener it resolves to.
    if (host.empty() || host == "localhost" || host == "127.0.0.1")
        return ChainOnLocalServer(companion, alias);
    return SendToListener(companion, alias, host);
}

bool TProcDirThread::SendToListener(const std::string& companion, const std::string& id, const std::string& host)
{
    std::string data;
    {
        platform::FileHandle file;
        if (file.Open(companion, platform::GENERIC_READ, platform::FILE_SHARE_READ, platform::OPEN_EXISTING) !=
            platform::ERROR_SUCCESS)
            return false;
        std::uint64_t size = 0;
        if (file.GetSize(size) != platform::ERROR_SUCCESS)
            return false;
        if (size > static_cast<std::uint64_t>(std::numeric_limits<int>::max())) {
            // The request's length is a 32-bit number: such a document can
            // never be sent, which is worth a word rather than a silent retry.
            Log << CLR("TProcDirThread::SendToListener") << companion << " has " << size
                << " bytes, more than a request can carry";
            LogLine(Log.str());
            return false;
        }
        if (!ReadOpenFile(file, data))
            return false;
    }

    std::string to = host;
    if (to.find(':') == std::string::npos)
        to += kDefaultListenerPort;

    const TMaiComm2 send = MaiComm2.load();
    if (!send)
        return false;
    char reply[kReplyCapacity];
    const int result = send(id.c_str(), to.c_str(), data.data(), static_cast<int>(data.size()), reply,
                            kReplyCapacity, kSendSeconds);
    // A string id that begins with "!" asks the client not to wait for the
    // reply: once the request went out whole it answers that it did not
    // wait. The listener has the document then, and sending it again would
    // only make a second copy of it, again and again.
    if (result == ZTAX_OK || result == ZTAX_SENT_NO_REPLY)
        return true;
    Log << CLR(nullptr) << "_maicomm2() returned with error " << result;
    LogLine(Log.str());
    return false;
}

bool TProcDirThread::ChainOnLocalServer(const std::string& companion, const std::string& alias_part)
{
    cPROFILER profiler("TProcDirThread::ChainOnLocalServer", 1000);
    const cSNAPSHOT snapshot = Snapshot();
    const cSETTINGS& settings = *snapshot.Settings;

    std::string alias = alias_part;
    std::string action;
    if (const auto hash = alias_part.find('#'); hash != std::string::npos) {
        alias = alias_part.substr(0, hash);
        action = alias_part.substr(hash + 1);
    }

    // A document handed to its own definition would come back to this very
    // action, and so on without end; it is not handed on, but neither is it
    // lost: it waits, set aside, until the destination is put right, and
    // the operator is told once a day.
    if (platform::AnsiSameText(alias, snapshot.Definition->Alias)) {
        if (kept_.Due(companion))
            LogLine("TProcDirThread::ChainOnLocalServer same Tab for " + alias + ": " + companion +
                    " is kept, since a document chained to its own definition would come back to it without end: "
                    "name another definition in the print action's destination, or remove the file");
        return false;
    }

    const auto target = std::find_if(settings.Maps.begin(), settings.Maps.end(), [&](const cIFKEYMAP& map) {
        return platform::AnsiSameText(map.Alias, alias);
    });
    if (target == settings.Maps.end()) {
        LogLine("Did not find " + alias + " for chaining!");
        return false;
    }

    const std::string folder = SpoolFolder(settings, target->Id);
    platform::ForceDirectories(folder);
    if (!platform::DirectoryExists(folder)) {
        LogLine("Could not create folder: " + folder);
        return false;
    }

    const std::int32_t number = TheEnviron->GetCounter(true);
    if (number < 0)
        return false;

    // The names the listener gives a job for the first or second print
    // action alone, or for all of them.
    const char* format = "/orvik_%010d.txt";
    if (platform::AnsiSameText(action, "Master"))
        format = "/orvik_%010d.sc1";
    else if (platform::AnsiSameText(action, "Copy"))
        format = "/orvik_%010d.sc2";
    const std::string intake = folder + NumberedName(format, number);
    return TheEnviron->MoveFileVerify(companion, intake,
                                      platform::MOVEFILE_WRITE_THROUGH | platform::MOVEFILE_REPLACE_EXISTING) ==
           platform::ERROR_SUCCESS;
}
