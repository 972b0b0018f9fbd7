#include "capture/jobsender.h"

#include "platform/base/text.h"
#include "platform/fs/file.h"
#include "support/net/spoolerframe.h"

#include <vector>

namespace {

// The job goes out in pieces of this size, the first behind the header.
constexpr std::size_t kPieceSize = 64 * 1024;
constexpr platform::DWORD kStepMs = kStepTimeLimitSeconds * 1000u;

std::string SocketErrorText(platform::DWORD error)
{
    switch (error) {
    case platform::WSAECONNREFUSED:
        return "connection refused";
    case platform::WSAETIMEDOUT:
        return "timed out";
    case platform::WSAEHOSTUNREACH:
        return "no route to the host";
    case platform::WSAENETUNREACH:
        return "network unreachable";
    default:
        return "socket error " + std::to_string(error);
    }
}

TSendResult Failed(TSendFailure failure, platform::DWORD error = 0)
{
    TSendResult result;
    result.failure = error == platform::WSAEINTR ? TSendFailure::Stopped : failure;
    result.error = error;
    return result;
}

// The listener's address: a dotted IPv4 address as it is, a name looked up
// (the listener is reached over IPv4, as the spooler client reaches it).
platform::DWORD ListenerSocketAddress(const TCaptureUri& uri, platform::SocketAddress& to)
{
    const auto port = static_cast<std::uint16_t>(uri.Port);
    if (platform::SocketAddress::FromText(uri.Host, port, to) && to.Family() == platform::AddressFamily::IPv4)
        return platform::ERROR_SUCCESS;
    std::vector<platform::SocketAddress> found;
    const platform::DWORD error = platform::ResolveHost(uri.Host, platform::AddressFamily::IPv4, found);
    if (error != platform::ERROR_SUCCESS)
        return error;
    to = found.front();
    to.SetPort(port);
    return platform::ERROR_SUCCESS;
}

} // namespace

TSendResult SendJob(const TCaptureUri& uri, const std::string& text, bool with_note, const std::string& file,
                    std::int32_t request_id, const platform::StopRequest& stop)
{
    // The data first: a job that cannot be read fails whether or not a
    // listener is there.
    platform::FileHandle data;
    std::uint64_t size = 0;
    if (file.empty() ||
        data.Open(file, platform::GENERIC_READ, platform::FILE_SHARE_READ | platform::FILE_SHARE_WRITE,
                  platform::OPEN_EXISTING, platform::FILE_FLAG_SEQUENTIAL_SCAN) != platform::ERROR_SUCCESS ||
        data.GetSize(size) != platform::ERROR_SUCCESS || size > 0x7FFFFFFFu)
        return Failed(TSendFailure::Data);

    platform::SocketAddress to;
    if (const platform::DWORD error = ListenerSocketAddress(uri, to))
        return Failed(TSendFailure::Host, error);
    platform::Socket socket;
    if (const platform::DWORD error = socket.Create(platform::AddressFamily::IPv4))
        return Failed(TSendFailure::Socket, error);
    if (const platform::DWORD error = socket.Connect(to, kStepMs, stop))
        return Failed(TSendFailure::Connect, error);

    // The header, then the job's bytes as announced, the first piece of
    // them with the header.
    std::string out = SpoolerRequestHeader(with_note ? kSpoolerNotedJobAction : kSpoolerJobAction, static_cast<std::int32_t>(size),
                                           text, kStepTimeLimitSeconds, 0, request_id);
    for (std::uint64_t left = size;;) {
        const std::size_t want = left < kPieceSize ? static_cast<std::size_t>(left) : kPieceSize;
        const std::size_t at = out.size();
        out.resize(at + want);
        std::size_t got = 0;
        // A file that shrank, or a read that failed, would leave the
        // listener short of what was announced.
        if (want > 0 && (data.Read(out.data() + at, want, &got) != platform::ERROR_SUCCESS || got != want))
            return Failed(TSendFailure::Data);
        if (const platform::DWORD error = socket.SendAll(out.data(), out.size(), kStepMs, nullptr, stop))
            return Failed(TSendFailure::Send, error);
        left -= want;
        if (left == 0)
            break;
        out.clear();
    }

    // The status: what follows it, if anything, is of no use to a job.
    char reply[kSpoolerReplyHeaderSize];
    std::size_t have = 0;
    while (have < sizeof reply) {
        platform::DWORD error = platform::ERROR_SUCCESS;
        const long got = socket.Receive(reply + have, sizeof reply - have, kStepMs, error, false, stop);
        if (got <= 0)
            return Failed(TSendFailure::Answer, got == 0 ? 0 : error);
        have += static_cast<std::size_t>(got);
    }
    TSendResult result;
    result.status = ReadBigEndian32(reply);
    return result;
}

TSendOutcome OutcomeOf(const TSendResult& result)
{
    switch (result.failure) {
    case TSendFailure::None:
        break;
    case TSendFailure::Data:
        return TSendOutcome::FailJob;
    // No answer after the job went out: the listener may have stored it
    // or not. Sending it again may capture it twice, which beats losing it.
    case TSendFailure::Stopped:
    case TSendFailure::Socket:
    case TSendFailure::Host:
    case TSendFailure::Connect:
    case TSendFailure::Send:
    case TSendFailure::Answer:
        return TSendOutcome::TryAgain;
    }
    switch (result.status) {
    case SPOOLER_STORED:
        return TSendOutcome::Delivered;
    // Nothing was stored, for a reason that passes.
    case SPOOLER_INCOMPLETE:
    case SPOOLER_FILE_ERROR:
    case SPOOLER_SHORT_PAYLOAD:
    case SPOOLER_COUNTER_ERROR:
    case SPOOLER_NOTE_OPEN_ERROR:
    case SPOOLER_NOTE_WRITE_ERROR:
        return TSendOutcome::TryAgain;
    // No definition of that alias, a request the listener does not take, or
    // a status no listener gives: the queue's set-up is wrong for every job.
    default:
        return TSendOutcome::StopQueue;
    }
}

std::string DescribeResult(const TSendResult& sent, const std::string& address, const std::string& text)
{
    const std::string listener = "the listener at " + address;
    switch (sent.failure) {
    case TSendFailure::None:
        break;
    case TSendFailure::Stopped:
        return "the job was stopped while it went to " + listener;
    case TSendFailure::Data:
        return "the job's data cannot be read (or it is larger than 2 GiB)";
    case TSendFailure::Socket:
        return "no network socket can be made (" + SocketErrorText(sent.error) + ")";
    case TSendFailure::Host:
        return "the host name of " + address + " cannot be resolved";
    case TSendFailure::Connect:
        return "cannot connect to " + listener + " (" + SocketErrorText(sent.error) + ")";
    case TSendFailure::Send:
        return "the job could not be sent whole to " + listener + " (" + SocketErrorText(sent.error) + ")";
    case TSendFailure::Answer:
        return listener + " did not answer" + (sent.error ? " (" + SocketErrorText(sent.error) + ")" : std::string());
    }
    switch (sent.status) {
    case SPOOLER_STORED:
        return listener + " stored the job";
    case SPOOLER_INCOMPLETE:
        return listener + " received an incomplete request";
    case SPOOLER_NO_DEFINITION:
        return listener + " has no document definition for \"" + platform::Cp1253ToUtf8(text) + "\"";
    case SPOOLER_FILE_ERROR:
        return listener + " could not write the job into its spool folder";
    case SPOOLER_SHORT_PAYLOAD:
        return listener + " received fewer bytes than announced";
    case SPOOLER_COUNTER_ERROR:
        return listener + " could not draw a document number";
    case SPOOLER_PART_MISSING:
        return listener + " found a part of \"" + platform::Cp1253ToUtf8(text) + "\" missing";
    case SPOOLER_UNKNOWN_ACTION:
        return listener + " does not take job requests";
    case SPOOLER_NOTE_OPEN_ERROR:
    case SPOOLER_NOTE_WRITE_ERROR:
        return listener + " could not write the job's note";
    default:
        return listener + " answered status " + std::to_string(sent.status) + ", which a listener never gives for a job";
    }
}
