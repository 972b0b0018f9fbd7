// E-mail over SMTP through libcurl, in the terms of the mail components the
// programs were written against: a message made of text parts and attached
// files, handed to a relay by a client that keeps its connection for the
// messages that follow.
//
// The relay is spoken to without login and without encryption, as the
// settings describe it (a relay of the local network that accepts the
// machine's mail). Every wait on it has a time limit.
//
// Text is UTF-8 here (the callers convert from 1253). Addresses, the
// subject and the parts are checked before anything is sent: a line break or
// another control character in an address or the subject would let the text
// change the message's headers or the dialogue with the relay.
#pragma once

#include <memory>
#include <string>
#include <vector>

namespace platform {

struct SmtpPart {
    // "text/plain; charset=UTF-8", "text/html", "application/pdf" ...
    std::string ContentType;
    // The part's bytes; text parts are sent quoted-printable, others base64.
    std::string Data;
    // An attached file (1253 path) read when the message is sent, in place
    // of Data; its name without the folder is the attachment's file name.
    std::string FilePath;
};

struct SmtpMessage {
    std::string From;
    std::vector<std::string> To, Cc, Bcc; // Bcc gets the message, not a header
    std::string Subject;
    // The message is multipart/mixed with these parts in this order.
    std::vector<SmtpPart> Parts;
};

class SmtpClient {
public:
    // The relay: a host name or address and a port.
    SmtpClient(std::string host, unsigned port);
    ~SmtpClient();
    SmtpClient(const SmtpClient&) = delete;
    SmtpClient& operator=(const SmtpClient&) = delete;

    // Seconds allowed for making the connection and for each answer of the
    // relay.
    long ConnectTimeout = 30;
    long ResponseTimeout = 60;

    // True while a connection made by an earlier Send is kept for the next.
    bool Connected() const { return connected_; }

    // Sends the message to every recipient of To, Cc and Bcc. True when the
    // relay took it. False, with ErrorText saying why, when the message is
    // refused before sending (no sender, no recipient, an address or
    // subject with a control character, an address with "<", ">" or a
    // blank, no part, a file that cannot be read) or when the relay could
    // not be reached or refused it; the connection is dropped then.
    bool Send(const SmtpMessage& message);
    const std::string& ErrorText() const { return error_; }

private:
    struct Handle;
    std::string host_;
    unsigned port_;
    std::unique_ptr<Handle> handle_;
    bool connected_ = false;
    std::string error_;
};

} // namespace platform
