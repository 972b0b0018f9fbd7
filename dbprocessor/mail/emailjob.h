// E-mail jobs that other applications leave for the database processor,
// and the pieces of the message made from them.
//
// A job is a text file "<station>_<seqno>.snd" (any name that gives at
// least three parts when split at "_" and ".") in the e-mail send folder,
// with the document to send beside it under the same name with ".pdf":
//
//   line 1  recipients, separated by ";"
//   line 2  the job's date and time, "2026-06-18 11:38:59"
//   line 3  "ID=<station>.<seqno>" of the document the e-mail carries
//
// Further lines are ignored. Every message carries the same body, the HTML
// template "smtpbody.htm" of the data folder, with a plain-text copy of it.
#pragma once

#include "platform/base/time.h"
#include "support/net/mailsettings.h"

#include <cstdint>
#include <string>
#include <vector>

// True when the job file name gives at least three parts at "_" and ".".
bool IsEmailJobName(const std::string& name);

// The relay ("host:port") and the recipient lists are read as every
// program reads its mail settings (support/net/mailsettings.h).

// Line 2 of a job: year, month, day, hours, minutes and seconds separated
// by "-", ":" and single blanks (exactly six parts). False for another
// number of parts or a date or time that does not exist.
bool ParseJobTime(const std::string& line, platform::TDateTime& when);

// Line 3 of a job: false unless it begins with "ID=" (this case); else the
// text after it (at most 64 characters) split at "." into station and
// sequence number, each 0 when it is no number.
bool ParseJobId(const std::string& line, std::int32_t& station, std::int32_t& seq_no);

// The body template as UTF-8: a template that is valid UTF-8 (a leading
// byte-order mark dropped) is taken as it is, any other is code page 1253
// and converted, so that the charset the message declares matches its
// bytes.
std::string TemplateToUtf8(const std::string& bytes);

// True when the bytes are well-formed UTF-8 (no overlong forms, no
// surrogates, nothing above U+10FFFF).
bool IsValidUtf8(const std::string& bytes);
