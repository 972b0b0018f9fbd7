/*
 * Reads one request from a connection, recognises its form and has it answered. ServeRequest works
 * in two stages joined by a cREQUEST: read_mesg reads the start, decides between a fixed header, a
 * price checker's line and an HTTP request, and already runs the uploads and the price check; a
 * second switch then picks the answer. A status other than 0 from the first stage is sent back and
 * skips the second. StartStep between the stages gives the payload and the answer their own time.
 */
#include "listener/dispatch.h"

#include "listener/dataset.h"
#include "listener/httpget.h"
#include "listener/listenlog.h"
#include "listener/pricecheck.h"
#include "listener/queries.h"
#include "listener/uploads.h"
#include "platform/fs/safename.h"

#include <cstring>
#include <vector>

namespace {

constexpr std::size_t kHeaderSize = kSpoolerRequestHeaderSize;

// A payload the listener will not take: longer than its limit, or of a
// negative length.
bool PayloadRefused(const cCLIENT& client, std::int32_t length)
{
    // A length equal to the limit is still taken. The negative case needs its own test, as it
    // would pass the comparison with the limit.
    if (length >= 0 && length <= client.Limits.MaxPayload)
        return false;
    ListenLog("Payload of %d bytes refused, the limit is %lld", length,
              static_cast<long long>(client.Limits.MaxPayload));
    return true;
}

// An HTTP request whose header has ended (a blank line) is complete: the
// listener reads nothing after it, however its bytes fell into pieces.
bool HttpHeaderEnded(const platform::TMemoryStream& stream)
{
    // The whole stream is searched each time, so a blank line split between two pieces is found
    // once the second has been added.
    const std::string_view text(stream.Memory(), static_cast<std::size_t>(stream.Size()));
    return text.find("\r\n\r\n") != std::string_view::npos || text.find("\n\n") != std::string_view::npos;
}

// The longest HTTP request read: far more than any of the folder requests
// needs; a peer that sends on without ending its header is read no
// further.
constexpr std::int64_t kMaxHttpRequest = 64 * 1024;

// The rest of an HTTP request whose first 64 bytes have arrived.
void ReadHttpRest(cCLIENT& client, platform::TMemoryStream& stream)
{
    char piece[64];
    for (;;) {
        // Tested before receiving, since the first 64 bytes may already hold the whole header and
        // a receive would then wait for bytes that never come.
        if (HttpHeaderEnded(stream))
            return;
        if (stream.Size() >= kMaxHttpRequest) {
            ListenLog("HTTP request longer than %lld bytes: read no further", static_cast<long long>(kMaxHttpRequest));
            return;
        }
        platform::DWORD error = 0;
        const long peeked = client.Receive(piece, sizeof piece, error, true);
        if (peeked <= 0)
            return;
        // A full peek is taken but for one byte, so that the next peek returns at once even if the
        // request ends there. With 128 bytes queued, 63, 63 and 2 are taken; the peek of 2 is
        // below 64, which shows that the queue is empty and ends the reading.
        const long take = peeked == 64 ? 63 : peeked;
        const long got = client.Receive(piece, static_cast<std::size_t>(take), error);
        if (got <= 0)
            return;
        stream.Write(piece, got);
        if (peeked < 64)
            return;
    }
}

} // namespace

std::vector<std::string> ColonParts(const std::string& text)
{
    std::vector<std::string> parts;
    std::size_t pos = 0;
    while (pos < text.size()) {
        const std::size_t end = text.find(':', pos);
        const std::string part = text.substr(pos, end == std::string::npos ? std::string::npos : end - pos);
        if (!part.empty())
            parts.push_back(part);
        if (end == std::string::npos)
            break;
        // After a final colon pos equals the size and the loop ends, so "a:" gives one part;
        // "::a::b" gives "a" and "b".
        pos = end + 1;
    }
    return parts;
}

cREQUESTSTART RecognizeRequestStart(std::string_view received, std::string& line)
{
    const std::string_view text = received.substr(0, received.find('\0'));
    if (text.size() >= 8 && text.compare(0, 8, "BARCODE ") == 0) {
        std::size_t end = text.find('\r');
        if (end == std::string_view::npos)
            end = text.find('\n');
        // The line has not ended yet; read_mesg receives more and asks again with the longer text.
        if (end == std::string_view::npos)
            return cREQUESTSTART::Undecided;
        line = std::string(text.substr(0, end));
        return cREQUESTSTART::PriceCheck;
    }
    if (text.size() >= 4 && text.compare(0, 4, "GET ") == 0)
        return cREQUESTSTART::Http;
    // Also the answer for a beginning such as "BAR" or "GE", which later bytes may still settle.
    return cREQUESTSTART::Undecided;
}

void ReadRequestHeader(std::string_view header, cREQUEST& request)
{
    request.action = ReadBigEndian32(header.data());
    request.length = ReadBigEndian32(header.data() + 4);
    // These 56 bytes reach to the end of the header and so include the numbers that are not read;
    // the NUL is what keeps them out of the text.
    const std::string_view text = header.substr(8, kHeaderSize - 8);
    request.text = std::string(text.substr(0, text.find('\0')));
}

std::int32_t read_mesg(cCLIENT& client, cREQUEST& request)
{
    request.action = -1;
    char buffer[kHeaderSize + 1] = {};
    std::size_t received = 0;
    bool barcode = false;
    bool http = false;
    while (received < kHeaderSize) {
        platform::DWORD error = 0;
        // Asks only for what the header still lacks, so that the payload stays on the socket for
        // the handler that reads it. The peek waits for bytes and tells how many there are, and
        // the receive below takes just those.
        const long peeked = client.Receive(buffer + received, kHeaderSize - received, error, true);
        if (peeked == 0)
            break;
        if (peeked < 0) {
            ListenLog("recv error %u", error);
            break;
        }
        const long got = client.Receive(buffer + received, static_cast<std::size_t>(peeked), error);
        if (got == 0)
            continue;
        if (got < 0) {
            ListenLog("recv error %u", error);
            break;
        }
        received += static_cast<std::size_t>(got);
        // Looks at everything received so far, not only the last piece, because a start may arrive
        // as "BAR" and then "CODE 12" with its CR.
        const cREQUESTSTART start = RecognizeRequestStart(std::string_view(buffer, received), request.barcode);
        if (start == cREQUESTSTART::PriceCheck) {
            barcode = true;
            break;
        }
        if (start == cREQUESTSTART::Http) {
            http = true;
            break;
        }
    }
    if (received < 8)
        return SPOOLER_INCOMPLETE;
    if (barcode) {
        // Set before the price check runs, so that ServeRequest returns the right action even when
        // the check gives an error status.
        request.action = ACTION_PRICE_CHECK;
        return PriceCheck(client, request.barcode, request.reply);
    }
    if (http) {
        request.http.Write(buffer, static_cast<std::int64_t>(received));
        // With fewer than 64 bytes the last peek had emptied the queue, which ReadHttpRest also
        // takes as the end of a request.
        if (received == kHeaderSize)
            ReadHttpRest(client, request.http);
        request.action = ACTION_HTTP;
        return 0;
    }
    if (received < kHeaderSize)
        return SPOOLER_INCOMPLETE;

    ReadRequestHeader(std::string_view(buffer, kHeaderSize), request);
    ListenLog("action=%d btot=%d str=%s", request.action, request.length, request.text.c_str());
    // The payload is a step of its own.
    client.StartStep();

    // Actions that store data receive it here and return the outcome; those that only answer
    // return 0 and are handled by the switch in ServeRequest.
    switch (request.action) {
    case ACTION_JOB:
    case ACTION_JOB_2:
    case ACTION_JOB_3:
    case ACTION_JOB_4:
        if (PayloadRefused(client, request.length))
            return SPOOLER_SHORT_PAYLOAD;
        return ReceiveJobFile(client, request.length, request.text, "");
    case ACTION_JOB_NOTE: {
        // "DEF:note" gives the definition "DEF" and the note "note". "DEF:" has one part and is
        // refused, and of "DEF:a:b" only "a" is used as the note.
        const std::vector<std::string> parts = ColonParts(request.text);
        if (parts.size() < 2)
            return SPOOLER_PART_MISSING;
        if (PayloadRefused(client, request.length))
            return SPOOLER_SHORT_PAYLOAD;
        // The note names a file later on: it may never name a path.
        return ReceiveJobFile(client, request.length, parts[0], platform::SafeFileNameComponent(parts[1]));
    }
    case ACTION_FILE_TIME:
    case ACTION_FILE_CONTENT:
        // The answer needs only the header's text, so the payload is read off the socket and
        // dropped before the reply.
        DiscardPayload(client, request.length);
        return 0;
    case ACTION_VERSION:
    case ACTION_DATABASES:
    case ACTION_NEXT_NUMBER:
    case ACTION_ALIAS_LIST:
    case ACTION_DEFINITIONS:
    case ACTION_HTTP:
        return 0;
    case ACTION_SQL_QUERY:
        // Only the length is judged here. The payload stays on the socket until ServeRequest calls
        // ProcessSqlQuery, which reads it.
        return PayloadRefused(client, request.length) ? 3 : 0;
    case ACTION_STORE_DBT:
    case ACTION_STORE_DBI:
    case ACTION_STORE_IMG: {
        if (PayloadRefused(client, request.length))
            return SPOOLER_SHORT_PAYLOAD;
        const char* extension = request.action == ACTION_STORE_DBT   ? ".dbt"
                                : request.action == ACTION_STORE_DBI ? ".dbi"
                                                                     : ".img";
        return ReceiveStoreFile(client, request.text, request.length, extension);
    }
    case ACTION_PRICE_CHECK:
        return PriceCheck(client, request.barcode, request.reply);
    default:
        return SPOOLER_UNKNOWN_ACTION;
    }
}

std::int32_t ServeRequest(cCLIENT& client)
{
    cREQUEST request;
    const std::int32_t status = read_mesg(client, request);
    ListenLog("read_mesg ret %d", status);
    // So is the answer.
    client.StartStep();
    if (status != 0) {
        SendStatusReply(client, status);
        return request.action;
    }
    switch (request.action) {
    case ACTION_FILE_TIME:
        SendFileTime(client, request.text);
        break;
    case ACTION_FILE_CONTENT:
        SendFileContent(client, request.text);
        break;
    case ACTION_VERSION:
        SendVersion(client);
        break;
    case ACTION_DATABASES:
        SendDatabaseDump(client);
        break;
    case ACTION_NEXT_NUMBER:
        SendNextNumber(client);
        break;
    case ACTION_ALIAS_LIST:
        SendAliasList(client);
        break;
    case ACTION_SQL_QUERY:
        // 0 needs no reply here: the data set has been sent, or the connection is to close without
        // an answer.
        if (const std::int32_t result = ProcessSqlQuery(client, request.length); result != 0)
            SendStatusReply(client, result);
        break;
    case ACTION_DEFINITIONS:
        SendDefinitionList(client);
        break;
    case ACTION_PRICE_CHECK:
        // The price check's text goes out as it is, without the 8-byte header that the status
        // replies carry.
        if (const platform::DWORD error = SendBytes(client, request.reply.data(), request.reply.size()); error != 0)
            ListenLog("Failed to return socket answer, error %u", error);
        break;
    case ACTION_HTTP:
        ProcessHttpGet(client, request.http);
        break;
    // An unknown action does not get this far, since read_mesg has given it a status other than 0.
    default:
        // The uploads: stored.
        SendStatusReply(client, 0);
        break;
    }
    return request.action;
}
