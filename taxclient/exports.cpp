// The exported functions of libztaxapi.so and its load and unload hooks.
//
// The names are the ones callers look up: the C functions with their
// leading underscore ("_maicomm2"), the standard-call twins without it
// ("maicomm2sc"; one calling convention serves both here). Nothing else
// leaves the library (ztaxapi.map).
#include "taxclient/clientlog.h"
#include "taxclient/spooler.h"
#include "taxclient/ztaxapi.h"

#include "platform/base/text.h"
#include "platform/base/winerror.h"

#include <cstring>
#include <exception>
#include <memory>
#include <string>

namespace {

constexpr unsigned kCodePage = 28597; // ISO 8859-7

// The one path from the exported functions to RunRequest: they differ only in the values they fix
// and in what they do with the result. payload_file_allowed is false for the document forms and
// true for the others.
std::int32_t Maicomm4(std::int32_t stationId, std::int32_t requestId, const char* stringId, const char* host,
                      const char* data, std::int32_t inlen, char* out, std::int32_t* outlen, std::int32_t timeout,
                      std::int32_t ex_command, bool payload_file_allowed)
{
    ztax::Request r;
    r.stationId = stationId;
    r.requestId = requestId;
    r.stringId = stringId;
    r.host = host;
    r.data = data;
    r.inlen = inlen;
    r.out = out;
    r.outlen = outlen;
    r.timeout = timeout;
    r.ex_command = ex_command;
    r.payload_file_allowed = payload_file_allowed;
    try {
        return ztax::RunRequest(r);
    } catch (...) {
        // Nothing may escape to a C caller; the likely cause is no memory,
        // which the request start reports as -1.
        return ZTAX_ERR_START;
    }
}

// A UTF-16 text up to its NUL in code page 28597, NUL-terminated, into a
// buffer of at most room bytes; false when it does not fit or cannot be
// converted.
bool ToCodePage(const char16_t* text, std::size_t room, std::string& out)
{
    // A null text is a failure, not an empty one, so a wide caller that passes a null host or data
    // gets an error before any request is run.
    if (!text)
        return false;
    std::size_t n = 0;
    while (text[n])
        ++n;
    // The conversion goes into a local string, so out keeps its old value on both failure paths.
    std::string bytes;
    if (!platform::WideToMultiByte(kCodePage, std::u16string_view(text, n), bytes)) {
        if (ztax::Verbose())
            ztax::ClientLogF("WideCharToMultiByte() error %u", platform::GetLastError());
        return false;
    }
    // room includes the NUL: with room 4, three bytes fit and four do not. The error code is
    // passed to the log directly, as this check does not set the last error.
    if (bytes.size() + 1 > room) {
        if (ztax::Verbose())
            ztax::ClientLogF("WideCharToMultiByte() error %u", static_cast<unsigned>(platform::ERROR_INSUFFICIENT_BUFFER));
        return false;
    }
    out = std::move(bytes);
    return true;
}

// Null counts as length 0, which lets callers compute a room first and leave the refusal of null
// to ToCodePage.
std::size_t WideLength(const char16_t* text)
{
    std::size_t n = 0;
    while (text && text[n])
        ++n;
    return n;
}

// Runs the request, then splits its reply at the first ";": the part before it goes to dst as a C
// string and the rest moves to the front of out. A reply "AB;xyz" of length 6 leaves "AB" in dst,
// "xyz" in out and 3 in *outlen. No size comes with dst, so the caller must give it room for the
// first part and its NUL.
std::int32_t Maicomm5(std::int32_t stationId, std::int32_t requestId, const char* stringId, const char* host,
                      const char* data, std::int32_t inlen, char* out, std::int32_t* outlen, char* dst,
                      std::int32_t timeout, std::int32_t ex_command)
{
    try {
        // A reply that goes to a file (no size given) is not split: the
        // request's own result stands.
        const bool to_file = !outlen || *outlen == 0;
        // to_file is settled before this call because the request may overwrite *outlen, after
        // which a given size and a reply length could not be told apart.
        const std::int32_t rc =
            Maicomm4(stationId, requestId, stringId, host, data, inlen, out, outlen, timeout, ex_command, true);
        if (rc != ZTAX_OK || to_file)
            return rc;
        if (!out || !dst)
            return ZTAX_NO_SEPARATOR;
        const std::int32_t length = *outlen;
        // The search is bounded by the reply length and does not count on a NUL in out. A length
        // of 0 or less must not reach memchr, whose size is unsigned.
        const char* semicolon = length > 0 ? static_cast<const char*>(std::memchr(out, ';', length)) : nullptr;
        if (!semicolon)
            return ZTAX_NO_SEPARATOR;
        const std::int32_t head = static_cast<std::int32_t>(semicolon - out);
        std::memcpy(dst, out, static_cast<std::size_t>(head));
        dst[head] = '\0';
        // Source and target overlap in the same buffer, so memcpy would not do. No NUL is put
        // after the moved text; its end is known from *outlen alone.
        std::memmove(out, semicolon + 1, static_cast<std::size_t>(length - head - 1));
        *outlen = length - head - 1;
        return ZTAX_OK;
    } catch (...) {
        return ZTAX_ERR_EXCEPTION;
    }
}

} // namespace

extern "C" {

// The asm label sets the symbol name callers look up, here with its leading underscore. It stands
// on a declaration of its own because GCC takes no such label on a definition; the other exported
// functions follow the same pattern.
int ztax_maicomm4(int stationId, int requestId, const char* stringId, const char* host, const char* data, int inlen,
                  char* out, int* outlen, int timeout, int ex_command) __asm__("_maicomm4");
int ztax_maicomm4(int stationId, int requestId, const char* stringId, const char* host, const char* data, int inlen,
                  char* out, int* outlen, int timeout, int ex_command)
{
    return Maicomm4(stationId, requestId, stringId, host, data, inlen, out, outlen, timeout, ex_command, true);
}

int ztax_maicomm4sc(int stationId, int requestId, const char* stringId, const char* host, const char* data,
                    int inlen, char* out, int* outlen, int timeout, int ex_command) __asm__("maicomm4sc");
int ztax_maicomm4sc(int stationId, int requestId, const char* stringId, const char* host, const char* data,
                    int inlen, char* out, int* outlen, int timeout, int ex_command)
{
    return Maicomm4(stationId, requestId, stringId, host, data, inlen, out, outlen, timeout, ex_command, true);
}

int ztax_maicomm3(const char* stringId, const char* host, const char* data, int inlen, char* out, int* outlen,
                  int timeout, int ex_command) __asm__("_maicomm3");
// This form has no station or request number and passes 0 for both.
int ztax_maicomm3(const char* stringId, const char* host, const char* data, int inlen, char* out, int* outlen,
                  int timeout, int ex_command)
{
    return Maicomm4(0, 0, stringId, host, data, inlen, out, outlen, timeout, ex_command, true);
}

// The document forms: the caller's own copy of outsize is never changed,
// and a payload is never read from a file.
int ztax_maicomm2(const char* stringId, const char* host, const char* data, int inlen, char* out, int outsize,
                  int timeout) __asm__("_maicomm2");
int ztax_maicomm2(const char* stringId, const char* host, const char* data, int inlen, char* out, int outsize,
                  int timeout)
{
    // The request gets the address of this local, so whatever length it stores is dropped and the
    // caller learns only the return code.
    int size = outsize;
    return Maicomm4(0, 0, stringId, host, data, inlen, out, &size, timeout, 0, false);
}

int ztax_maicomm2sc(const char* stringId, const char* host, const char* data, int inlen, char* out, int outsize,
                    int timeout) __asm__("maicomm2sc");
int ztax_maicomm2sc(const char* stringId, const char* host, const char* data, int inlen, char* out, int outsize,
                    int timeout)
{
    int size = outsize;
    return Maicomm4(0, 0, stringId, host, data, inlen, out, &size, timeout, 0, false);
}

int ztax_maicomm(const char* stringId, const char* host, const char* data, int inlen, char* out, int outsize)
    __asm__("_maicomm");
int ztax_maicomm(const char* stringId, const char* host, const char* data, int inlen, char* out, int outsize)
{
    int size = outsize;
    // This form takes neither a time limit nor ex_command and passes 0 for each.
    return Maicomm4(0, 0, stringId, host, data, inlen, out, &size, 0, 0, false);
}

int ztax_maicomm5(int stationId, int requestId, const char* stringId, const char* host, const char* data, int inlen,
                  char* out, int* outlen, char* dst, int timeout, int ex_command) __asm__("_maicomm5");
int ztax_maicomm5(int stationId, int requestId, const char* stringId, const char* host, const char* data, int inlen,
                  char* out, int* outlen, char* dst, int timeout, int ex_command)
{
    return Maicomm5(stationId, requestId, stringId, host, data, inlen, out, outlen, dst, timeout, ex_command);
}

int ztax_maicomm5sc(int stationId, int requestId, const char* stringId, const char* host, const char* data,
                    int inlen, char* out, int* outlen, char* dst, int timeout, int ex_command) __asm__("maicomm5sc");
int ztax_maicomm5sc(int stationId, int requestId, const char* stringId, const char* host, const char* data,
                    int inlen, char* out, int* outlen, char* dst, int timeout, int ex_command)
{
    return Maicomm5(stationId, requestId, stringId, host, data, inlen, out, outlen, dst, timeout, ex_command);
}

int ztax_maicomm4W(int stationId, int requestId, const char16_t* stringId, const char16_t* host,
                   const char16_t* data, int inlen, char16_t* out, int* outlen, int timeout, int ex_command)
    __asm__("_maicomm4W");
// The UTF-16 form: it converts the texts to code page 28597, runs the same request as the narrow
// forms with a reply buffer of its own, and converts the reply back. The code page has one byte
// per character, so inlen and *outlen serve as both character and byte counts.
int ztax_maicomm4W(int stationId, int requestId, const char16_t* stringId, const char16_t* host,
                   const char16_t* data, int inlen, char16_t* out, int* outlen, int timeout, int ex_command)
{
    // A call without a string id sends nothing; it just turns the verbose log on for the whole
    // process.
    if (!stringId) {
        ztax::SetVerbose();
        return ZTAX_OK;
    }
    try {
        std::string id, host_text, payload, file_name;
        if (!ToCodePage(stringId, WideLength(stringId) + 1, id) ||
            !ToCodePage(host, WideLength(host) + 1, host_text))
            return ZTAX_SENT_NO_REPLY;
        // data is measured up to its NUL even when inlen is given, so it must have one. A text
        // longer than inlen is refused here: inlen 5 gives room 6, which "abc" fits, and the
        // resize below makes it five bytes with two zeros at the end.
        const std::size_t data_room = inlen > 0 ? static_cast<std::size_t>(inlen) + 1 : WideLength(data) + 1;
        if (!ToCodePage(data, data_room, payload))
            return ZTAX_SENT_NO_REPLY;
        // inlen counts characters, each one byte here: a shorter text is
        // sent with zero bytes after it, never with bytes beyond the buffer.
        if (inlen > 0)
            payload.resize(static_cast<std::size_t>(inlen), '\0');
        // Without a positive size, out is not a buffer but an input: it holds the name of the
        // reply file and is converted like the other texts.
        const int capacity = outlen ? *outlen : 0;
        std::unique_ptr<char[]> reply;
        if (capacity > 0)
            reply = std::make_unique<char[]>(static_cast<std::size_t>(capacity));
        else if (!ToCodePage(out, WideLength(out) + 1, file_name))
            return ZTAX_SENT_NO_REPLY;

        // The request works on this copy, so *outlen stays untouched when the call fails.
        int length = capacity;
        const std::int32_t rc =
            Maicomm4(stationId, requestId, id.c_str(), host_text.c_str(), payload.c_str(), inlen,
                     capacity > 0 ? reply.get() : file_name.data(), &length, timeout, ex_command, true);
        if (rc != ZTAX_OK)
            return rc;
        if (!outlen)
            return ZTAX_OK;
        // The reply went to the file, so there is nothing to convert and only its length is handed
        // back.
        if (capacity <= 0) {
            *outlen = length;
            return ZTAX_OK;
        }
        if (length <= 0) {
            *outlen = 0;
            return ZTAX_OK;
        }
        std::u16string wide;
        if (!platform::MultiByteToWide(kCodePage, std::string_view(reply.get(), static_cast<std::size_t>(length)),
                                       wide)) {
            // The request itself succeeded by now; only its reply could not be turned into UTF-16.
            // out and *outlen are still as the caller left them.
            if (ztax::Verbose())
                ztax::ClientLogF("MultiByteToWideChar() error %u", platform::GetLastError());
            return ZTAX_ERR_CONVERT;
        }
        // Never stores more characters than the caller's buffer holds. No NUL is added, so the
        // caller must go by *outlen.
        const std::size_t stored = wide.size() < static_cast<std::size_t>(capacity) ? wide.size()
                                                                                   : static_cast<std::size_t>(capacity);
        std::memcpy(out, wide.data(), stored * sizeof(char16_t));
        *outlen = static_cast<int>(stored);
        return ZTAX_OK;
    } catch (...) {
        return ZTAX_ERR_START;
    }
}

} // extern "C"

// Loading and unloading, in the place of the library's entry point.
__attribute__((constructor)) static void ZtaxAttach()
{
    // The folder has to be set first: ClientLog drops its line while the folder is empty.
    ztax::SetLogFolder(ztax::DefaultLogFolder());
    ztax::ClientLog("DLL_PROCESS_ATTACH");
}

__attribute__((destructor)) static void ZtaxDetach()
{
    // The closing line is written once StopSockets has returned. Logging still works this late
    // because the log's folder and program name are never destroyed.
    ztax::StopSockets();
    ztax::ClientLog("DLL_PROCESS_DETACH");
}
