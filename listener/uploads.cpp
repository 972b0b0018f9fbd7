/*
 * Brings payloads from a client connection into files and hands out numbers from the counter. Both
 * receiving functions work in the same order: resolve the alias to a definition, create a new
 * file, let ReceiveInto copy the payload, then compare the count with the announced length and
 * delete the file if they differ. Nothing is read from the socket until the file is open, so a
 * status returned earlier leaves the payload unread. Job files are numbered from the same counter
 * that SendNextNumber draws on, while hand-off files carry the number the client sent.
 */
#include "listener/uploads.h"

#include "listener/listenlog.h"
#include "support/environ/logtexts.h"
#include "platform/base/text.h"
#include "platform/fs/file.h"
#include "platform/fs/filefind.h"
#include "platform/fs/fileops.h"

#include <cstdio>
#include <vector>

namespace {

constexpr std::size_t kPiece = 2048;

std::string WithSlash(std::string folder)
{
    if (folder.empty() || folder.back() != '/')
        folder += '/';
    return folder;
}

// Receives the payload into the file: pieces of at most 2048 bytes until
// length bytes came, the peer stopped or a piece could not be written
// whole. The count received.
std::int32_t ReceiveInto(cCLIENT& client, platform::FileHandle& file, std::int32_t length)
{
    std::vector<char> piece(kPiece);
    std::int32_t received = 0;
    while (received < length) {
        // Asking for no more than is outstanding leaves whatever follows the payload on the
        // connection: a length of 5000 is requested as 2048, 2048 and 904 when each piece comes in
        // full. With a length of 0 or less the loop does not run and the result is 0, so a
        // negative length can never equal the count.
        const std::size_t want =
            static_cast<std::size_t>(length - received) < kPiece ? static_cast<std::size_t>(length - received) : kPiece;
        const long got = ReceivePiece(client, piece.data(), want);
        if (got <= 0)
            break;
        received += static_cast<std::int32_t>(got);
        std::size_t written = 0;
        if (file.Write(piece.data(), static_cast<std::size_t>(got), &written) != 0 ||
            written != static_cast<std::size_t>(got))
            break;
    }
    return received;
}

// The print action of a definition by its name, 1-based; 0 for none.
std::size_t ActionPosition(const cIFKEYMAP& definition, const std::string& name)
{
    // An empty name and one that matches no action both give 0, which ReceiveJobFile turns into
    // the ".txt" name.
    if (name.empty())
        return 0;
    for (std::size_t k = 0; k < definition.Actions.size(); ++k)
        if (platform::AnsiSameText(definition.Actions[k].Aname, name))
            return k + 1;
    return 0;
}

// A decimal number as the text gives it: leading blanks, a sign, then
// digits up to the first other character; 0 without digits.
long long LeadingNumber(const std::string& text)
{
    std::size_t i = 0;
    while (i < text.size() && (text[i] == ' ' || text[i] == '\t'))
        ++i;
    bool negative = false;
    if (i < text.size() && (text[i] == '+' || text[i] == '-'))
        negative = text[i++] == '-';
    long long value = 0;
    for (; i < text.size() && text[i] >= '0' && text[i] <= '9'; ++i) {
        value = value * 10 + (text[i] - '0');
        // The clamp keeps value from overflowing however many digits follow: once at 0x80000000,
        // every further digit exceeds the limit again and puts it back there. "2147483648" and
        // "99999999999999999999" therefore both end as 2147483648, which ReadStoreKey refuses.
        if (value > 0x7FFFFFFFLL)
            value = 0x80000000LL; // out of range: no valid document number
    }
    return negative ? -value : value;
}

} // namespace

bool ReadStoreKey(const std::string& text, std::string& alias, std::int32_t& number)
{
    const std::size_t start = text.find_first_not_of(':');
    const std::size_t colon = start == std::string::npos ? std::string::npos : text.find(':', start);
    // Without a second colon, colon - start is still a huge count that substr cuts to the end of
    // the text. "::archive:42" gives alias "archive" and number 42. The alias is set even when the
    // result is false; number is changed only on success.
    alias = start == std::string::npos ? std::string() : text.substr(start, colon - start);
    std::string rest = colon == std::string::npos ? std::string() : text.substr(colon + 1);
    rest = rest.substr(0, rest.find_first_of("\r\n"));
    const long long value = LeadingNumber(rest);
    if (alias.empty() || value <= 0 || value > 0x7FFFFFFFLL)
        return false;
    number = static_cast<std::int32_t>(value);
    return true;
}

std::int32_t ReceiveJobFile(cCLIENT& client, std::int32_t length, const std::string& definition,
                            const std::string& note)
{
    // Without a "#", hash is npos: the whole text is the alias and the action stays empty.
    const std::size_t hash = definition.find('#');
    const std::string alias = definition.substr(0, hash);
    const std::string action = hash == std::string::npos ? std::string() : definition.substr(hash + 1);

    const cIFKEYMAP* map = nullptr;
    for (const cIFKEYMAP& m : client.Settings->Maps)
        if (platform::AnsiSameText(m.Alias, alias)) {
            map = &m;
            break;
        }
    if (!map) {
        ListenLog("Error: TAB alias %s not found", alias.c_str());
        return SPOOLER_NO_DEFINITION;
    }

    const std::string folder = WithSlash(platform::WideTo1253(client.Settings->TempAscii)) + std::to_string(map->Id);
    if (!platform::DirectoryExists(folder))
        platform::ForceDirectories(folder);
    // The folder is checked again because this test, not the result of ForceDirectories, decides
    // whether the job can go on.
    if (!platform::DirectoryExists(folder)) {
        ListenLog("Could not create folder %s", folder.c_str());
        return SPOOLER_FILE_ERROR;
    }

    // Drawn only after the alias and the folder are settled, so those failures use up no number.
    // Later failures do not give theirs back, which leaves gaps in the sequence.
    const std::int32_t number = TheEnviron->GetCounter(true);
    if (number < 0)
        return SPOOLER_COUNTER_ERROR;

    char name[64];
    // Number 42 with the second action becomes "/orvik_0000000042.sc2"; without an action it is
    // "/orvik_0000000042.txt".
    if (const std::size_t k = ActionPosition(*map, action); k > 0)
        std::snprintf(name, sizeof name, "/orvik_%010d.sc%zu", number, k);
    else
        std::snprintf(name, sizeof name, "/orvik_%010d.txt", number);
    const std::string path = folder + name;

    // Each job gets a file of its own: whatever already has the number's
    // name (a left-over, or a link planted there) is not ours to write.
    platform::FileHandle file;
    if (const platform::DWORD error = file.Open(path, platform::GENERIC_WRITE, 0, platform::CREATE_NEW);
        error != 0) {
        ListenLog("Open for write error %u for file %s", error, path.c_str());
        return SPOOLER_FILE_ERROR;
    }
    ListenLog("Writing %d in %s", number, folder.c_str());
    const std::int32_t received = ReceiveInto(client, file, length);
    file.Close();
    if (received != length) {
        ListenLog("Got %d bytes instead of %d", received, length);
        platform::DeleteFile(path);
        return SPOOLER_SHORT_PAYLOAD;
    }

    if (!note.empty()) {
        // The last dot is always the one before the job's extension, since the file name ends the
        // path; dots in folder names do no harm. The note shares the job's stem, as in
        // "orvik_0000000042.tno".
        const std::string note_path = path.substr(0, path.rfind('.')) + ".tno";
        platform::FileHandle tno;
        if (const platform::DWORD error = tno.Open(note_path, platform::GENERIC_WRITE, 0, platform::CREATE_NEW);
            error != 0) {
            ListenLog("System error %u trying to open file %s", error, note_path.c_str());
            // A job whose note cannot be stored is withdrawn. Here the note path is left alone,
            // because a file already there was not created by this call; after a failed write both
            // files are removed.
            platform::DeleteFile(path);
            return SPOOLER_NOTE_OPEN_ERROR;
        }
        std::size_t written = 0;
        const platform::DWORD error = tno.Write(note.data(), note.size(), &written);
        tno.Close();
        if (error != 0 || written != note.size()) {
            ListenLog("System error %u trying to write file %s", error, note_path.c_str());
            platform::DeleteFile(path);
            platform::DeleteFile(note_path);
            return SPOOLER_NOTE_WRITE_ERROR;
        }
    }
    ListenLog(kLogJobStored, number, received);
    return SPOOLER_STORED;
}

std::int32_t ReceiveStoreFile(cCLIENT& client, const std::string& text, std::int32_t length,
                              const char* extension)
{
    std::string alias;
    std::int32_t number = 0;
    if (!ReadStoreKey(text, alias, number)) {
        ListenLog("Missing (or error) key parts");
        return SPOOLER_PART_MISSING;
    }

    const cPDFINDEX* source = nullptr;
    for (const auto& [n, def] : client.Settings->AdoMap)
        if (platform::AnsiSameText(def.AdoAlias, alias)) {
            // def refers to the entry inside AdoMap, so the pointer outlives the loop. Binding by
            // value would leave it dangling.
            source = &def;
            break;
        }
    if (!source) {
        TheEnviron->LogMessage("Error: alias " + alias + " not found");
        return SPOOLER_NO_DEFINITION;
    }

    char stem[64];
    std::snprintf(stem, sizeof stem, "kvell_%010d%s", number, extension);
    const std::string final_name = WithSlash(source->SourceTempDir) + stem;
    // Both names lie in the same folder and differ only by the final "T".
    const std::string receiving = final_name + "T";

    platform::FileHandle file;
    // The client chooses the number, so two transfers may use the same one; CREATE_NEW refuses the
    // second while the first one's "T" file exists.
    if (const platform::DWORD error = file.Open(receiving, platform::GENERIC_WRITE, 0, platform::CREATE_NEW);
        error != 0) {
        TheEnviron->LogMessage("Error " + std::to_string(error) + " trying to open file " + receiving);
        return SPOOLER_FILE_ERROR;
    }
    const std::int32_t received = ReceiveInto(client, file, length);
    file.Close();
    if (received != length) {
        TheEnviron->LogMessage("Got " + std::to_string(received) + " bytes instead of " + std::to_string(length));
        platform::DeleteFile(receiving);
        return SPOOLER_SHORT_PAYLOAD;
    }
    // The earlier file of this number still waits under the final name: it
    // is kept, and the client learns that this one was not stored.
    if (TheEnviron->MoveFileVerify(receiving, final_name, 0) != 0) {
        // Removing the received file frees its name; otherwise CREATE_NEW would refuse every later
        // attempt with this number.
        platform::DeleteFile(receiving);
        return SPOOLER_FILE_ERROR;
    }
    return SPOOLER_STORED;
}

void SendNextNumber(cCLIENT& client)
{
    const std::int32_t number = TheEnviron->GetCounter(true);
    std::string block(64, '\0');
    if (number < 0) {
        block.replace(0, 8, BigEndian32(5) + BigEndian32(0));
    } else {
        const std::string digits = std::to_string(number);
        // The block holds the status, the digit count and then the unpadded digits from byte 8,
        // with zeros to the end. Number 1234 gives 0, 4 and "1234" in bytes 8 to 11. Each
        // replacement is as long as what it replaces, so the block stays at 64 bytes.
        block.replace(0, 8, BigEndian32(0) + BigEndian32(static_cast<std::int32_t>(digits.size())));
        block.replace(8, digits.size(), digits);
    }
    std::size_t sent = 0;
    const platform::DWORD error = client.Sock.SendAll(block.data(), block.size(), client.Limits.TimeoutMs, &sent);
    if (error != 0)
        ListenLog("Failed to return socket answer, error %u", error);
    else
        ListenLog("send() ret %zu", sent);
}
