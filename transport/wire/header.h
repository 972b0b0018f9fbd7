// The wire header of the encoded transport: exactly 256 bytes before every
// body, in both directions, numbers big-endian.
//
//   0   31  command, blank-padded      32  4  whole message length (body+256)
//   31   1  0                          36  4  body length before compression
//   40   4  sender's clock (Unix s)    44  4  session
//   48   4  server's error (answers)   52  2  transport type of the body
//   54   2  protocol version (256)     56 199 server's message, blank-padded
//   255  1  0
//
// Also the outcome of one exchange (TCommResult) and the error codes the
// client side produces.
#pragma once

#include <cstdint>
#include <string>

namespace encdec {

// How a body is encoded.
enum TransportType : std::uint8_t {
    ttPlain = 0,
    ttScrambled = 1,
    ttCompressed = 2,
    ttCompressedScrambled = 3,
    ttPrecompressed = 4,
    ttPrecompressedScrambled = 5,
};

inline bool IsScrambled(int type) { return type == ttScrambled || type == ttCompressedScrambled || type == ttPrecompressedScrambled; }
inline bool IsCompressedOnSend(int type) { return type == ttCompressed || type == ttCompressedScrambled; }
inline bool IsGzipOnReceive(int type) { return type >= ttCompressed && type <= ttPrecompressedScrambled; }

inline constexpr int HEADER_SIZE = 256;
inline constexpr short PROTOCOL_VERSION = 256;
inline constexpr int DEFAULT_PORT = 20202;

// Error codes of the client side; the server's own arrive in AckError and
// pass through unchanged.
enum : std::int32_t {
    ERR_BAD_ARGUMENT = 2000,   // the argument cannot be turned into a request
    ERR_BUILD_FAILED = 2001,   // building or encoding the request body failed
    ERR_NO_ANSWER = 2002,      // the exchange did not finish, or failed early
    ERR_CONNECT_FAILED = 2003, // no connection to the server
    ERR_CONNECTION_LOST = 2004, // the connection broke during the exchange
    ERR_TIMED_OUT = 2005,      // the exchange's deadline passed
    ERR_BAD_ANSWER = 2006,     // the answer was refused: size out of bounds, or
                               // a body that does not decode
    ERR_CANCELLED = 2007,      // the exchange was asked to stop
    ERR_TLS_FAILED = 2008,     // TLS handshake or certificate check failed
    ERR_CONFIRM_FAILED = 2009, // the print was sent but its CONFIRM failed
};

class TCommHeader {
public:
    // Builds a header from raw bytes (SetData); null and 0 give 256 zero
    // bytes.
    TCommHeader(const char* raw = nullptr, int length = 0);

    // Copies min(length, 256) bytes over the start of the raw header (the
    // rest stays) and parses every field: texts up to their first zero byte
    // without trailing blanks and control characters, a body length below 0
    // read as 0, the transport type from the low byte of its field.
    void SetData(const char* raw, int length);
    // The 256 raw bytes, ready to send.
    const char* GetData() const { return raw_; }

    void SetEnccmp(TransportType type);
    void SetVersion(short version);
    // Takes the body length and writes body length + 256.
    void SetSize(long body_length);
    void SetUncSize(long size);
    void SetTime(long time);
    void SetSession(long session);
    void SetAckError(long error);
    // Trailing blanks and control characters go; the text is cut to its
    // field's width (31 or 199) and padded with blanks.
    void SetCommand(const std::string& command);
    void SetAckErrMsg(const std::string& message);

    std::uint8_t Enccmp() const { return enccmp_; }
    short Version() const { return version_; }
    // The body length (the wire size less 256). WireSize is the raw size
    // field as it came, for callers that must refuse a size below 256.
    std::int32_t Size() const { return size_; }
    std::int32_t WireSize() const;
    std::int32_t UncSize() const { return unc_size_; }
    std::int32_t Time() const { return time_; }
    std::int32_t Session() const { return session_; }
    std::int32_t AckError() const { return ack_error_; }
    const std::string& Command() const { return command_; }
    const std::string& AckErrMsg() const { return ack_msg_; }

private:
    void PutInt(int offset, std::int32_t value);
    void PutText(int offset, int width, const std::string& text);

    char raw_[HEADER_SIZE] = {};
    std::uint8_t enccmp_ = 0;
    short version_ = 0;
    std::int32_t size_ = 0;
    std::int32_t unc_size_ = 0;
    std::int32_t time_ = 0;
    std::int32_t session_ = 0;
    std::int32_t ack_error_ = 0;
    std::string command_;
    std::string ack_msg_;
};

// The outcome of one exchange.
class TCommResult {
public:
    TCommResult() { Clear(); }
    TCommResult(const TCommResult& other) = default;
    TCommResult& operator=(const TCommResult& other) = default;

    // ReturnValue and ErrorCode 0, ErrorMsg "0".
    void Clear();

    std::int32_t ReturnValue = 0;
    std::int32_t ErrorCode = 0;
    std::string ErrorMsg;
};

} // namespace encdec
