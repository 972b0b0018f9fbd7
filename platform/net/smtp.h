// E-mail over SMTP through libcurl, in the terms of the mail components the
// programs were written against: a message made of parts (text, HTML, a
// group of alternative forms of one body, attached files), handed to a relay
// by a client that keeps its connection for the messages that follow.
//
// By default the relay is spoken to as the settings have always described
// it: a relay of the local network, without login and without encryption.
// A client asked for TLS upgrades the connection with STARTTLS before
// anything else is said and refuses to go on without it; the relay's
// certificate is then checked against the trusted authorities and the host
// name. A client given a user name logs in, and only over TLS: a password
// never crosses the network in the clear, and no error text or log line
// carries it. Every wait on the relay has a time limit.
//
// Text is UTF-8 here (the callers convert from 1253). Addresses, the
// subject and the content types are checked before anything is sent: a line
// break or another control character in them would let the text change the
// message's headers or the dialogue with the relay.
#pragma once

#include <memory>
#include <string>
#include <vector>

namespace platform {

struct SmtpPart {
    // "text/plain; charset=UTF-8", "text/html; charset=UTF-8",
    // "application/pdf" ..., or "multipart/alternative" (or another
    // "multipart/" type) for a group made of Parts.
    std::string ContentType;
    // The part's bytes; text parts are sent quoted-printable, others base64.
    std::string Data;
    // An attached file (1253 path) read when the message is sent, in place
    // of Data; its name without the folder is the attachment's file name.
    std::string FilePath;
    // The parts of a "multipart/" part, in order (for an alternative group:
    // the plainest form first).
    std::vector<SmtpPart> Parts;
};

struct SmtpMessage {
    std::string From;
    std::vector<std::string> To, Cc, Bcc; // Bcc gets the message, not a header
    std::string Subject;
    // The message is multipart/mixed with these parts in this order.
    std::vector<SmtpPart> Parts;
};

// How the client talks to the relay beyond the plain dialogue.
struct SmtpSecurity {
    // STARTTLS before the mail dialogue, required: a relay that does not
    // offer it, or whose certificate does not check out, gets no message.
    bool StartTls = false;
    // A login (AUTH) with these credentials; a user name makes TLS required
    // as well. Empty: no login.
    std::string UserName;
    std::string Password;
    // Authorities trusted for the relay's certificate (a PEM file); empty:
    // those OpenSSL's variables name (SSL_CERT_FILE, SSL_CERT_DIR) when
    // set, else the system's.
    std::string CaFile;
};

class SmtpClient {
public:
    // The relay: a host name or address and a port.
    SmtpClient(std::string host, unsigned port, SmtpSecurity security = {});
    ~SmtpClient();
    SmtpClient(const SmtpClient&) = delete;
    SmtpClient& operator=(const SmtpClient&) = delete;

    // Seconds allowed for making the connection and for each answer of the
    // relay; a transfer that makes no progress for ResponseTimeout seconds
    // ends too.
    long ConnectTimeout = 30;
    long ResponseTimeout = 60;

    // True while a connection made by an earlier Send is kept for the next.
    bool Connected() const { return connected_; }
    // Whether TLS is used: asked for, or implied by a login.
    bool UsesTls() const;

    // Sends the message to every recipient of To, Cc and Bcc. True when the
    // relay took it. False, with ErrorText saying why, when the message is
    // refused before sending (no sender, no recipient, an address or
    // subject with a control character, an address with "<", ">", a blank
    // or a list separator, no part, an empty group, a file that cannot be
    // read) or when the relay could not be reached, did not offer TLS, did
    // not prove its identity, refused the login or refused the message; the
    // connection is dropped then.
    bool Send(const SmtpMessage& message);
    const std::string& ErrorText() const { return error_; }

private:
    struct Handle;
    std::string host_;
    unsigned port_;
    SmtpSecurity security_;
    std::unique_ptr<Handle> handle_;
    bool connected_ = false;
    std::string error_;
};

} // namespace platform
