// The device URI of a capture queue, which names the listener that takes
// the queue's jobs and the document definition they are for, and the text
// that a job carries to the listener.
//
//     orviktcpw://HOST[:PORT]/ALIAS[#ACTION]
//
// HOST is a host name or an IPv4 address (the spooler client connects over
// IPv4); PORT the listener's port, 20004 when none is given; ALIAS the
// alias of a document definition of that listener; ACTION, when given, the
// name of one of the definition's print actions, which then prints the job
// alone. ALIAS and ACTION are percent-encoded UTF-8 (%20 a blank, %23 a
// "#", Greek letters as their UTF-8 bytes) and hold only characters of
// code page 1253, the listener's text.
//
// Whoever may set up a queue writes the URI, and a job's note comes from
// whoever prints: both are read strictly, and anything that the listener
// would read otherwise than meant is refused with the reason.
#pragma once

#include <cstddef>
#include <string>
#include <string_view>

constexpr const char* kCaptureScheme = "orviktcpw";
// The listener's port when the URI gives none (its ListenPort default).
constexpr int kListenerPort = 20004;
// The longest job text: the request header holds 44 bytes of it, and the
// listener reads it only up to a NUL inside those 44.
constexpr std::size_t kJobTextLimit = 43;

struct TCaptureUri {
    std::string Host;   // host name or IPv4 address (ASCII)
    int Port = kListenerPort;
    std::string Alias;  // the definition's alias (1253)
    std::string Action; // the print action's name (1253); empty: all of them
};

// Reads a device URI. True with its parts; false with the reason (UTF-8,
// for the operator) when the text is not such a URI, or its alias and
// action could not reach the listener as they are written.
bool ParseCaptureUri(std::string_view text, TCaptureUri& uri, std::string& why);

// "HOST:PORT", as the spooler client takes the listener's address.
std::string ListenerAddress(const TCaptureUri& uri);

// A job's note (the lp option orvik-note: the name of the document's
// e-invoice PDF) as the 1253 text the listener stores beside the job. True
// with the note, which is empty when the option is; false with the reason
// when it holds a character that 1253 lacks, a control character or a
// ":" (the listener would cut the note there).
bool ReadJobNote(std::string_view utf8, std::string& note, std::string& why);

// The text a job carries: "ALIAS" or "ALIAS#ACTION", followed by ":" and
// the note when there is one. False with the reason when it is longer than
// kJobTextLimit bytes.
bool MakeJobText(const TCaptureUri& uri, const std::string& note, std::string& text, std::string& why);
