// How the programs read their mail settings: the relay of "SmtpHostPort"
// and the address lists of "SmtpCc", "SmtpBcc" and similar texts. Shared by
// every program that sends mail, so that all read the settings alike.
#pragma once

#include <string>
#include <vector>

// The relay of a "host:port" text: the host is the text before the first
// ":" (the whole text when there is none), the port the text between the
// first and the second ":" read as a decimal number, 25 when it is empty,
// not a number or outside 1 to 65535.
void SplitSmtpHostPort(const std::string& text, std::string& host, unsigned& port);

// The addresses of a list separated by ";": each trimmed of blanks and
// control characters at both ends, empty ones dropped, in their order.
std::vector<std::string> SplitAddressList(const std::string& text);
