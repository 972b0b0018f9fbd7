// Hands a finished print file to the network spooler client (Corvane), a
// separate program on this machine: the file goes into the client's spool
// folder under the first free number, a description of the job beside it,
// and the client's window is told with a message.
#pragma once

#include "platform/base/time.h"

#include <cstdint>
#include <string>

namespace encdec {

// A 32-bit number that starts at 0.
struct ZINT {
    ZINT() = default;
    ZINT(std::int32_t v) : value(v) {}
    operator std::int32_t() const { return value; }
    std::int32_t value = 0;
};

struct CORVANE_JOBDATA {
    // Strings empty, numbers 0, Submitted the current UTC time.
    CORVANE_JOBDATA();

    std::string DocName;
    std::string UserName;
    std::string Orientation;
    ZINT Papersize;
    ZINT Pages;
    ZINT Copies;
    ZINT PaperWidth;
    ZINT PaperLength;
    ZINT PrintQuality;
    ZINT Color;
    ZINT Scale;
    ZINT MediaType;
    platform::SYSTEMTIME Submitted;
};

// The client's settings key and its spool folder value; the property its
// window carries; the message that tells it about a new file.
inline constexpr const char* CORVANE_KEY = "SOFTWARE\\Tesk Marlov\\Corvane Client";
inline constexpr const char* CORVANE_WINDOW_PROPERTY = "CORVANECLIENT_IPC";
inline constexpr unsigned CORVANE_NEW_FILE_MESSAGE = 0x8002;

// The description file's text: one CR LF line per member, control
// characters removed from the texts, "Copies=1" for 0 copies.
std::string CorvaneDescription(const CORVANE_JOBDATA& job);

// Copies the print file to "corvane_<n>.corvane" in the spool folder, for
// the first n from 1 to 999 whose name it can create exclusively (so two
// submitters never share a number), writes the description as
// "corvane_<n>.txt" (under a temporary name, renamed when complete), and
// posts 0x8002 with a global atom of the new file's name to the client's
// window. True once both files are written; error_message gets the text of
// a step that failed (it is not cleared first). notified, when given, tells
// whether the client's window was told: a true result with notified false
// is "written but not notified" (the client is not running).
bool SubmitFileToNetClient(const std::string& file_name, const CORVANE_JOBDATA* job, std::string& error_message,
                           bool* notified = nullptr);

} // namespace encdec
