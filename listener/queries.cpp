/*
 * Answers a client's read-only requests over its connection, with each reply led by a zero status
 * and a length as big-endian 32-bit words. The file replies turn a name into a path through the
 * update list in the client's settings, then open that path for shared reading. The text replies
 * are built whole in memory first, because their length goes out ahead of them. A failed send is
 * logged where it happens and not reported to the caller.
 */
#include "listener/queries.h"

#include "listener/listenlog.h"
#include "platform/base/text.h"
#include "platform/db/dbconnstr.h"
#include "platform/fs/file.h"

#include <cstdio>
#include <vector>

namespace {

// The path published under a name ("" when none is).
std::string PublishedPath(const cCLIENT& client, const std::string& name)
{
    return client.Settings->UpdServiceList.Values(name);
}

bool OpenForReading(platform::FileHandle& file, const std::string& path)
{
    // Sharing for write as well as read lets the open succeed while another process holds the file
    // open for writing.
    const platform::DWORD error = file.Open(path, platform::GENERIC_READ,
                                            platform::FILE_SHARE_READ | platform::FILE_SHARE_WRITE,
                                            platform::OPEN_EXISTING);
    if (error != 0) {
        ListenLog("Could not open file %s, error %u", path.c_str(), error);
        return false;
    }
    return true;
}

} // namespace

std::string DatabaseDumpText(const cSETTINGS& settings)
{
    std::string text;
    for (const auto& [number, def] : settings.AdoMap) {
        text += "[" + def.AdoAlias + "]\r\n";
        text += "PdfOutDir=" + def.SourceTempDir + "\r\n";
        text += "dbType=" + def.dbType + "\r\n";
        text += "AdoCoStr=" + platform::BlankConnectionPasswords(def.AdoCoStr) + "\r\n";
        text += "PdfDbCatalog=" + def.PdfDbCatalog + "\r\n";
        // The std::string is needed: a literal plus the conditional's const char* would add two
        // pointers, which does not compile.
        text += std::string("PdfZip=") + (def.PdfZip ? "1" : "0") + "\r\n";
    }
    return text;
}

void SendFileTime(cCLIENT& client, const std::string& name)
{
    const std::string path = PublishedPath(client, name);
    platform::FILETIME time;
    if (!path.empty()) {
        platform::FileHandle file;
        if (OpenForReading(file, path))
            file.GetFileTime(nullptr, nullptr, &time);
    }
    std::string block(64, '\0');
    // Four words of 4 bytes replace exactly the first 16, so the block stays 64 bytes long and
    // bytes 16 to 63 remain zero.
    block.replace(0, 16,
                  BigEndian32(0) + BigEndian32(8) + BigEndian32(static_cast<std::int32_t>(time.dwLowDateTime)) +
                      BigEndian32(static_cast<std::int32_t>(time.dwHighDateTime)));
    if (const platform::DWORD error = SendBytes(client, block.data(), block.size()); error != 0)
        ListenLog("Failed to return socket answer, error %u", error);
}

void SendFileContent(cCLIENT& client, const std::string& name)
{
    const std::string path = PublishedPath(client, name);
    // Zero ends the call before anything is sent, not even a header; otherwise it sets the read
    // buffer's size below.
    const platform::DWORD piece = GetSocketMaxLen(client);
    if (piece == 0)
        return;
    platform::FileHandle file;
    std::uint32_t size = 0;
    if (!path.empty() && OpenForReading(file, path)) {
        std::uint64_t full = 0;
        if (const platform::DWORD error = file.GetSize(full); error != 0) {
            ListenLog("Could not size of file %s, error %u", path.c_str(), error);
            // Size is still 0 here, so the peer gets a header announcing no content.
            file.Close();
        } else {
            size = static_cast<std::uint32_t>(full);
        }
    }
    const std::string header = BigEndian32(0) + BigEndian32(static_cast<std::int32_t>(size));
    if (const platform::DWORD error = SendBytes(client, header.data(), header.size()); error != 0) {
        ListenLog("Socket send error %u", error);
        return;
    }
    if (size == 0 || !file.IsOpen())
        return;
    std::vector<char> buffer(piece);
    for (;;) {
        std::size_t got = 0;
        // The header is already out, so a read error can only end the content early. With pieces
        // of 4096, full reads of a 10000-byte file give 4096, 4096 and 1808 bytes, then 0 ends the
        // loop.
        if (file.Read(buffer.data(), buffer.size(), &got) != 0 || got == 0)
            break;
        if (const platform::DWORD error = SendBytes(client, buffer.data(), got); error != 0) {
            ListenLog("Socket send error %u", error);
            break;
        }
    }
}

void SendVersion(cCLIENT& client)
{
    if (GetSocketMaxLen(client) == 0)
        return;
    const std::string& version = TheEnviron->Version;
    const std::string reply = BigEndian32(0) + BigEndian32(static_cast<std::int32_t>(version.size())) + version;
    if (const platform::DWORD error = SendBytes(client, reply.data(), reply.size()); error != 0)
        ListenLog("Socket send error %u", error);
}

void SendDatabaseDump(cCLIENT& client)
{
    const platform::DWORD piece = GetSocketMaxLen(client);
    if (piece == 0)
        return;
    SendHeaderAndPieces(client, DatabaseDumpText(*client.Settings), piece);
}

void SendDefinitionList(cCLIENT& client)
{
    const platform::DWORD piece = GetSocketMaxLen(client);
    if (piece == 0)
        return;
    std::string text;
    // Aliases follow the order of Maps, without their numbers; no maps give an empty text.
    for (const cIFKEYMAP& map : client.Settings->Maps)
        text += map.Alias + "\r\n";
    SendHeaderAndPieces(client, text, piece);
}
