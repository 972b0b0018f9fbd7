// The listener's wire protocol: one request per TCP connection, read,
// recognised, dispatched to its action and answered at most once.
//
// A request is a 64-byte header (action, payload length, a text of up to
// 44 characters, and three numbers the listener does not read; big-endian
// 32-bit numbers) followed by its payload, or a price checker's line
// "BARCODE <code>" ended by CR or LF, or an HTTP GET request. The actions'
// handlers answer with the reply forms of framing.h; a payload announced
// longer than the configured maximum is refused before any of it is read.
#pragma once

#include "listener/framing.h"
#include "platform/base/memstream.h"

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

// Action codes of the fixed header.
enum : std::int32_t {
    ACTION_JOB = kSpoolerJobAction,
    ACTION_JOB_2 = 2,
    ACTION_JOB_3 = 3,
    ACTION_JOB_4 = 4,
    ACTION_JOB_NOTE = kSpoolerNotedJobAction,
    ACTION_FILE_TIME = 1040,
    ACTION_FILE_CONTENT = 1041,
    ACTION_VERSION = 2047,
    ACTION_DATABASES = 2048,
    ACTION_NEXT_NUMBER = 4096,
    ACTION_STORE_DBT = 4097,
    ACTION_STORE_DBI = 4098,
    ACTION_STORE_IMG = 4099,
    ACTION_ALIAS_LIST = 8000,
    ACTION_SQL_QUERY = 8001,
    ACTION_DEFINITIONS = 8002,
    ACTION_PRICE_CHECK = 9001,
    ACTION_HTTP = 9002,
};

// What read_mesg found.
struct cREQUEST {
    std::int32_t action = -1;   // -1 until a request is recognised
    std::int32_t length = 0;    // the header's payload length
    std::string text;           // the header's text (action argument)
    std::string barcode;        // the price checker's line
    platform::TMemoryStream http; // the HTTP request as it arrived
    std::string reply;          // the price check's reply text
};

// What the first bytes of a connection make so far (at most the 64 of a
// header): a price checker's line once its CR or LF has come, an HTTP GET
// request, or neither yet.
enum class cREQUESTSTART { Undecided, PriceCheck, Http };
// Recognises the bytes received so far, read as a text up to a NUL. For a
// price check, line is the text before its first CR (else its first LF).
cREQUESTSTART RecognizeRequestStart(std::string_view received, std::string& line);

// The numbers and the text of a whole 64-byte header (header holds at
// least 64 bytes): the action, the
// payload length and the text, which runs to its NUL, at most to the end
// of the header.
void ReadRequestHeader(std::string_view header, cREQUEST& request);

// The text of a 1024 request cut at colons (runs of colons count as one,
// leading ones are skipped): the definition, then the note.
std::vector<std::string> ColonParts(const std::string& text);

// Reads and recognises the request, runs the actions that receive data
// (uploads, the price check) and returns their status; 0 for the actions
// that answer by themselves; 1 for an incomplete request; 7 for an unknown
// action.
std::int32_t read_mesg(cCLIENT& client, cREQUEST& request);

// read_mesg, then the answer the dispatch table gives for the action.
// Returns the action (-1 when none was recognised).
std::int32_t ServeRequest(cCLIENT& client);
