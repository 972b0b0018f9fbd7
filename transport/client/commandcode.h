// The work of one command exchange: the command and its argument become a
// request body, header and body go out on the connection, the answer is
// read, checked, decoded and turned into a return value. It runs on its
// TClientThread's thread.
//
// Request bodies by command (compared exactly; PRFILE by its first six
// letters):
//   SENDFILE    the contents of the file named by the argument
//   PRFILE...   the print request of the 0x04-separated fields (below)
//   CONFIRM     the argument as a 32-bit big-endian number
//   NEWSESSION  the user name of this process and a zero byte
//   any other   the argument and a zero byte
//
// The print request: field 1 and a zero, field 2 (the file to print) and a
// zero, field 8 (or nothing) and a zero, a 24-byte big-endian record (the
// file's length; fields 7, 9, 10 as 32-bit numbers; fields 3, 4, 5, 6 as
// 16-bit numbers, field 4 defaulting to 1, the others to 0), then the file.
#pragma once

#include "transport/client/connection.h"
#include "transport/wire/header.h"
#include "transport/wire/stream.h"

#include <cstdint>
#include <memory>
#include <string>

namespace encdec {

class TClientThread;

// The return value of an answer for the command (the table of the protocol:
// "OK" answers, big-endian numbers, decimal texts, WJOBS counts ...), and,
// when answer_file is not empty, the answer (after the PLGICON number or a
// PLGFUNC prefix) written to that file. 0 for an empty answer.
std::int32_t AnswerReturnValue(const std::string& command, const std::string& answer,
                               const std::string& answer_file);

class MyClientThreadCode {
public:
    MyClientThreadCode(bool unused, TClientThread* owner, TConnection* socket, const std::string& command,
                       const std::string& argument, TransportType type, int session, const std::string& answer_file);
    virtual ~MyClientThreadCode();
    MyClientThreadCode(const MyClientThreadCode&) = delete;
    MyClientThreadCode& operator=(const MyClientThreadCode&) = delete;

    // The exchange; the outcome stays in ReturnValue, ErrorCode, the
    // message and the answer.
    void Execute();
    // The encoded request body positioned at 0, or null (the error code then
    // says why: 2000 for an argument that makes no request, 2001 when
    // building or encoding failed). temp_name receives the name of a
    // temporary file that holds the body, to delete after sending.
    std::unique_ptr<TStream> PreProcessCommand(std::string& temp_name);
    std::int32_t ProcessAnswer();
    // The answer text up to its first zero byte.
    std::string GetAnswer() const;
    // The answer bytes followed by one zero byte; null without an answer.
    const char* GetAnswerPointer() const { return has_answer_ ? answer_.c_str() : nullptr; }
    std::size_t GetAnswerLength() const { return has_answer_ ? answer_.size() : 0; }
    void ClearAnswer();

    // Connects the socket, within the exchange's deadline; 0 or an error.
    int WaitForConnection();
    // Waits for answer data within the deadline (the minutes are the
    // protocol's 15, bounded by the deadline).
    bool WaitForData(int minutes);
    void Terminate();
    bool GetTerminated() const;

    std::int32_t ReturnValue = 0;
    std::int32_t ErrorCode = 0;
    std::string ErrorMsg;
    bool Finished = false;
    std::int32_t UncompressedSize = 0;

private:
    std::unique_ptr<TStream> BuildBody(TTempFile& body_temp);
    int RunExchange(TStream& body);

    TClientThread* owner_;
    TConnection* socket_;
    std::string command_;
    std::string argument_;
    TransportType type_;
    int session_;
    std::string answer_file_;
    std::string answer_;
    bool has_answer_ = false;
    TTempFile out_temp_;
};

} // namespace encdec
