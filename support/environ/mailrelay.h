// The mail relay of the settings, as every program that sends mail speaks
// to it: the host and port of "SmtpHostPort", STARTTLS when "SmtpTls" is
// set, a login with "SmtpUser" and "SmtpPassword" (and then always TLS)
// when "SmtpUser" is set. The e-mail thread of the database processor and
// the users' query notices of the background jobs send through it alike.
#pragma once

#include "platform/net/smtp.h"
#include "support/environ/environ.h"

#include <memory>
#include <string>

// A client for the relay the settings name, host receiving that relay's
// host (1253 text, for log lines: never the password). Null when
// "SmtpHostPort" names no host.
std::unique_ptr<platform::SmtpClient> NewMailClient(const cSETTINGS& settings, std::string& host);
