/*
 * Turns a command and its argument into an encoded request, sends it, and turns the decoded answer
 * into a return value. Execute drives the steps: PreProcessCommand has BuildBody make the plain
 * body and encodes it, RunExchange sends header and body and reads the reply, and ProcessAnswer
 * derives the return value. Inner steps report failure by a code or a null stream, and Execute
 * decides what is left of the results. The temporary file in out_temp_ is shared by all three
 * stages: made while encoding, removed after sending, and removed once more at the end of Execute.
 */
#include "transport/client/commandcode.h"

#include "transport/client/clientthread.h"
#include "package/function/teskfunction.h"
#include "transport/util/split.h"
#include "transport/wire/answer.h"
#include "transport/wire/codec.h"

#include "platform/proc/sysinfo.h"

#include <ctime>
#include <deque>

namespace encdec {

namespace {

const char* const CLIENT_LOG = "c:\\clthread.log";

// Gives 0 when fewer than four bytes follow the offset. The bytes are read as unsigned so that
// values from 0x80 up do not spread their sign into the higher bits. 00 00 01 02 gives 258.
std::int32_t BigEndian32(const std::string& bytes, std::size_t offset = 0)
{
    if (bytes.size() < offset + 4)
        return 0;
    const auto* p = reinterpret_cast<const unsigned char*>(bytes.data() + offset);
    return static_cast<std::int32_t>((std::uint32_t{p[0]} << 24) | (std::uint32_t{p[1]} << 16) |
                                     (std::uint32_t{p[2]} << 8) | std::uint32_t{p[3]});
}

// Appends the lowest width bytes, highest first, and drops the bits above them. 258 becomes 01 02
// with width 2 and 00 00 01 02 with width 4.
void PutBigEndian(std::string& out, std::uint32_t value, int width)
{
    for (int shift = (width - 1) * 8; shift >= 0; shift -= 8)
        out += static_cast<char>((value >> shift) & 0xFF);
}

std::string TextOf(const std::string& answer)
{
    // Without a zero byte find gives npos, and substr then takes the whole answer.
    return answer.substr(0, answer.find('\0'));
}

// A field of the print request as a number, or the default when it is
// missing or no number.
std::int64_t FieldNumber(const std::deque<std::string>& fields, std::size_t number, std::int64_t fallback)
{
    std::int64_t value = 0;
    // Fields are counted from 1, as in the description of the print request, so field 7 is
    // fields[6].
    if (number == 0 || number > fields.size() || !ReadDecimal(fields[number - 1], value))
        return fallback;
    return value;
}

} // namespace

std::int32_t AnswerReturnValue(const std::string& command, const std::string& answer,
                               const std::string& answer_file)
{
    // Leaves before the answer file is opened, so an empty answer neither creates that file nor
    // empties an existing one.
    if (answer.empty())
        return 0;
    const std::string text = TextOf(answer);
    std::size_t file_start = 0;
    std::int32_t icon = 0;
    if (command == "PLGICON") {
        if (answer.size() < 4)
            return 0;
        icon = BigEndian32(answer);
        file_start = 4;
    } else if (command == "PLGFUNC" && LeadingDecimal(text) == 2) {
        // The two bytes are left out of the file only. The return value is still read from the
        // start of the text, so it stays 2.
        file_start = 2;
    }
    if (!answer_file.empty()) {
        // Errors while writing the answer file leave the result as it is.
        TFileStream file;
        // CREATE_ALWAYS empties the file even when nothing follows file_start. A PLGICON answer of
        // exactly four bytes therefore leaves an empty file and still returns its number.
        if (file.Open(answer_file, platform::GENERIC_WRITE, 0, platform::CREATE_ALWAYS) == 0 &&
            answer.size() > file_start)
            file.WriteAll(answer.data() + file_start, static_cast<std::int64_t>(answer.size() - file_start));
    }
    if (command == "SENDFILE" || command == "CONFIRM" || command == "UPDPRN" || command == "CHKPASS")
        return text == "OK" ? 1 : 0;
    if (command == "PLGICON")
        return icon;
    // An answer shorter than four bytes gives 0, and for PRFILE a 0 means that no CONFIRM is sent.
    if (command == "PRFILE" || command == "NEWSESSION" || command == "CHKINTR")
        return BigEndian32(answer);
    if (command == "RCMD" || command == "PLGSTG" || command == "PLGFUNC")
        return LeadingDecimal(text);
    if (command == "WJOBS" || command == "OJOBS") {
        // Only the first two pieces count. "3" and "7" give 3 * 1000 + 7 = 3007, and a piece that
        // is missing or no number counts as 0.
        std::deque<std::string> pieces;
        split(answer, std::string(1, '\x04'), pieces, 3);
        std::int64_t a = 0, b = 0;
        if (pieces.empty() || !ReadDecimal(pieces[0], a))
            a = 0;
        if (pieces.size() < 2 || !ReadDecimal(pieces[1], b))
            b = 0;
        // The code is a 32-bit number: huge counts wrap as they do there,
        // instead of overflowing the sum.
        return static_cast<std::int32_t>(static_cast<std::uint64_t>(a) * 1000u + static_cast<std::uint64_t>(b));
    }
    // For the remaining commands it is enough that the answer is not empty.
    return 1;
}

// The owner and the socket are borrowed and must outlive Execute; this class does not delete them.
// The bool is ignored.
MyClientThreadCode::MyClientThreadCode(bool, TClientThread* owner, TConnection* socket, const std::string& command,
                                       const std::string& argument, TransportType type, int session,
                                       const std::string& answer_file)
    : owner_(owner), socket_(socket), command_(command), argument_(argument), type_(type), session_(session),
      answer_file_(answer_file)
{
    ClearAnswer();
}

MyClientThreadCode::~MyClientThreadCode()
{
    ClearAnswer();
}

void MyClientThreadCode::ClearAnswer()
{
    answer_.clear();
    // Kept apart from the text because a decoded answer may be empty and still be an answer.
    has_answer_ = false;
}

std::string MyClientThreadCode::GetAnswer() const
{
    return has_answer_ ? TextOf(answer_) : std::string();
}

void MyClientThreadCode::Terminate()
{
    if (owner_)
        owner_->Terminate();
}

bool MyClientThreadCode::GetTerminated() const
{
    return owner_ && owner_->Terminated();
}

int MyClientThreadCode::WaitForConnection()
{
    // RunExchange uses socket_ without a test of its own and relies on this one, so connecting has
    // to stay its first step.
    if (!socket_ || !owner_)
        return ERR_CONNECT_FAILED;
    if (GetTerminated())
        return ERR_CANCELLED;
    return socket_->Connect(owner_->Host(), owner_->Port());
}

bool MyClientThreadCode::WaitForData(int)
{
    return socket_ && socket_->WaitForData() == 0 && !GetTerminated();
}

// Makes the plain body, positioned at 0 when it was assembled here. On failure it returns null and
// sets ErrorCode only for a bad argument; PreProcessCommand fills in the general code otherwise.
// The caller owns body_temp because the returned stream may still read from that file.
std::unique_ptr<TStream> MyClientThreadCode::BuildBody(TTempFile& body_temp)
{
    if (command_ == "SENDFILE") {
        auto file = std::make_unique<TFileStream>();
        if (file->OpenRead(argument_) != 0)
            return nullptr;
        return file;
    }
    if (command_.compare(0, 6, "PRFILE") == 0) {
        std::deque<std::string> fields;
        split(argument_, std::string(1, '\x04'), fields, 0);
        if (fields.size() < 2) {
            ErrorCode = ERR_BAD_ARGUMENT;
            return nullptr;
        }
        TFileStream source;
        if (source.OpenRead(fields[1]) != 0)
            return nullptr;
        const std::int64_t length = source.Size();
        std::unique_ptr<TStream> body;
        // The limit is compared with the length of the file to print; the strings and numbers in
        // front of it come on top.
        if (length <= MEMORY_BODY_LIMIT) {
            body = std::make_unique<TMemStream>();
        } else {
            auto file = std::make_unique<TFileStream>();
            if (!body_temp.Make("tmp") || file->Create(body_temp.Name()) != 0)
                return nullptr;
            body = std::move(file);
        }
        std::string head;
        // A missing field 8 still gets its zero byte, so the numbers follow the third zero either
        // way. Fields "a" and "b" alone give a, 0, b, 0, 0.
        for (const std::string* field : {&fields[0], &fields[1], fields.size() >= 8 ? &fields[7] : nullptr}) {
            if (field)
                head.append(*field);
            head.push_back('\0');
        }
        // The order here is the order on the wire, not that of the field numbers. Four numbers of
        // 4 bytes and four of 2 bytes make up the 24-byte record.
        PutBigEndian(head, static_cast<std::uint32_t>(length), 4);
        PutBigEndian(head, static_cast<std::uint32_t>(FieldNumber(fields, 7, 0)), 4);
        PutBigEndian(head, static_cast<std::uint32_t>(FieldNumber(fields, 9, 0)), 4);
        PutBigEndian(head, static_cast<std::uint32_t>(FieldNumber(fields, 10, 0)), 4);
        PutBigEndian(head, static_cast<std::uint32_t>(FieldNumber(fields, 3, 0)), 2);
        PutBigEndian(head, static_cast<std::uint32_t>(FieldNumber(fields, 4, 1)), 2);
        PutBigEndian(head, static_cast<std::uint32_t>(FieldNumber(fields, 5, 0)), 2);
        PutBigEndian(head, static_cast<std::uint32_t>(FieldNumber(fields, 6, 0)), 2);
        if (!body->WriteAll(head.data(), static_cast<std::int64_t>(head.size())))
            return nullptr;
        source.SetPosition(0);
        // Copies the same length that the record already announces, so both must come from the one
        // Size() call above.
        if (!body->CopyFrom(source, length))
            return nullptr;
        body->SetPosition(0);
        return body;
    }
    if (command_ == "CONFIRM") {
        std::int64_t number = 0;
        // 0 is what a failed print returns, so there is no print to confirm under that number.
        if (!ReadDecimal(argument_, number) || number == 0) {
            ErrorCode = ERR_BAD_ARGUMENT;
            return nullptr;
        }
        std::string bytes;
        PutBigEndian(bytes, static_cast<std::uint32_t>(number), 4);
        auto body = std::make_unique<TMemStream>();
        body->WriteAll(bytes.data(), 4);
        body->SetPosition(0);
        return body;
    }
    // Replaces whatever argument the caller gave and cuts the name at 256 characters. The general
    // case below then adds the zero byte.
    if (command_ == "NEWSESSION")
        argument_ = platform::GetUserLogonName().substr(0, 256);
    auto body = std::make_unique<TMemStream>();
    // The extra byte is the terminating zero of c_str(), so an empty argument still makes a body
    // of one byte.
    body->WriteAll(argument_.c_str(), static_cast<std::int64_t>(argument_.size()) + 1);
    body->SetPosition(0);
    return body;
}

std::unique_ptr<TStream> MyClientThreadCode::PreProcessCommand(std::string& temp_name)
{
    temp_name.clear();
    TTempFile body_temp; // the "tmp" file of a large print request
    // Declared after body_temp so that the stream is destroyed before the temporary file object it
    // may be reading from.
    std::unique_ptr<TStream> body;
    try {
        body = BuildBody(body_temp);
    } catch (...) {
        body.reset();
    }
    if (!body) {
        // Keeps a more precise code that BuildBody has already set, such as ERR_BAD_ARGUMENT.
        if (ErrorCode == 0)
            ErrorCode = ERR_BUILD_FAILED;
        return nullptr;
    }
    const std::int64_t size = body->Size();
    std::unique_ptr<TStream> encoded;
    if (size <= MEMORY_BODY_LIMIT) {
        encoded = std::make_unique<TMemStream>();
    } else {
        auto file = std::make_unique<TFileStream>();
        // This file belongs to a member, unlike body_temp, because the encoded stream is returned
        // and read after this function has ended.
        if (!out_temp_.Make("out") || file->Create(out_temp_.Name()) != 0) {
            ErrorCode = ERR_BUILD_FAILED;
            return nullptr;
        }
        temp_name = out_temp_.Name();
        encoded = std::move(file);
    }
    // The job works on plain pointers to both streams, so neither may go away before WaitFor
    // returns.
    EncCmpThread job(true, type_, body.get(), encoded.get());
    job.Resume();
    job.WaitFor();
    if (!job.IsSuccessful()) {
        // A body that did not encode is never sent.
        ErrorCode = ERR_BUILD_FAILED;
        out_temp_.Remove();
        temp_name.clear();
        return nullptr;
    }
    // The size before encoding goes into the request header later. For types that do not compress
    // it stays 0.
    if (IsCompressedOnSend(type_))
        UncompressedSize = static_cast<std::int32_t>(size);
    // RunExchange announces the size of this stream in the header, so the stream has to end where
    // the encoded bytes end.
    encoded->SetSize(job.GetOutputSize());
    encoded->SetPosition(0);
    return encoded;
}

std::int32_t MyClientThreadCode::ProcessAnswer()
{
    if (!has_answer_)
        return 0;
    return AnswerReturnValue(command_, answer_, answer_file_);
}

// Returns 0 when a whole reply was read, even if the server reported an error in it; that error is
// in ErrorCode. A nonzero result means the exchange itself broke off, and Execute then discards
// the answer.
int MyClientThreadCode::RunExchange(TStream& body)
{
    if (const int rc = WaitForConnection())
        return rc;
    TCommHeader header;
    header.SetEnccmp(type_);
    header.SetVersion(PROTOCOL_VERSION);
    // This is the encoded size. A body of 10000 bytes that compresses to 3000 goes out with size
    // 3000 and uncompressed size 10000.
    header.SetSize(static_cast<long>(body.Size()));
    header.SetUncSize(UncompressedSize);
    header.SetTime(static_cast<long>(std::time(nullptr)));
    header.SetSession(session_);
    header.SetAckError(0);
    header.SetCommand(command_);
    header.SetAckErrMsg("");
    if (const int rc = socket_->Send(header.GetData(), HEADER_SIZE))
        return rc;
    if (const int rc = socket_->SendStream(body))
        return rc;
    out_temp_.Remove();
    if (const int rc = socket_->WaitForData())
        return rc;
    char raw[HEADER_SIZE];
    if (const int rc = socket_->ReceiveExact(raw, HEADER_SIZE))
        return rc;
    const TCommHeader reply(raw, HEADER_SIZE);
    const std::uint32_t cap = owner_ ? owner_->Settings().MaxAnswerSize : DEFAULT_MAX_ANSWER;
    // Must come before reply.Size() is used to receive anything, since that number comes from the
    // other side.
    if (const int rc = CheckAnswerHeader(reply, cap))
        return rc;
    // The server's code does not end the exchange: an answer that comes with an error is still
    // read and kept.
    ErrorCode = reply.AckError();
    ErrorMsg = reply.AckErrMsg();
    // Without a body ReturnValue keeps the 0 that Execute set, and there is no answer.
    if (reply.Size() != 0) {
        TTeskFunction::dlog(CLIENT_LOG, "Command completed! Waiting for answer", "");
        TMemStream received;
        if (const int rc = socket_->ReceiveInto(received, reply.Size()))
            return rc;
        std::string answer;
        if (const int rc = DecodeAnswerBody(reply, received, cap, answer))
            return rc;
        // Stored only after decoding succeeded, so a body that fails to decode leaves no partial
        // answer behind.
        answer_ = std::move(answer);
        has_answer_ = true;
        // ProcessAnswer gives 0 unless has_answer_ is set, so it has to follow the two lines
        // above.
        ReturnValue = ProcessAnswer();
    }
    if (owner_)
        owner_->Delay();
    return 0;
}

void MyClientThreadCode::Execute()
{
    ReturnValue = 0;
    std::string temp_name;
    try {
        std::unique_ptr<TStream> body = PreProcessCommand(temp_name);
        // Without a body no connection is opened, and ErrorCode already holds the reason.
        if (body) {
            if (const int rc = RunExchange(*body)) {
                // Replaces any code taken from the reply, for example when the header arrived but
                // its body did not. ErrorMsg keeps what the header brought.
                ErrorCode = rc;
                ReturnValue = 0;
                ClearAnswer();
            }
        }
    } catch (...) {
        ErrorCode = ERR_NO_ANSWER;
        ReturnValue = 0;
        ClearAnswer();
    }
    // Reached on success and failure alike, and by now the body stream has gone out of scope.
    out_temp_.Remove();
    TTeskFunction::dlog(CLIENT_LOG, command_ + " finished with ReturnValue=" + std::to_string(ReturnValue), "");
    if (socket_)
        socket_->Close();
    Finished = true;
}

} // namespace encdec
