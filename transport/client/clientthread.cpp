/*
 * Runs one command exchange on a thread of its own and hands the outcome back to the thread that
 * asked for it. Execute builds the connection and the command code, copies the return value and
 * error code out, and then raises finished_, the flag that the answer getters and Communicate go
 * by. Communicate polls that flag and either returns the finished thread with its answer or stops
 * the thread and returns null. A PRFILE that yields a nonzero number starts a second, nested
 * TClientThread that sends CONFIRM.
 */
#include "transport/client/clientthread.h"

#include "transport/client/connection.h"
#include "package/function/teskfunction.h"
#include "transport/util/split.h"

#include <chrono>
#include <deque>

namespace encdec {

namespace {

const char* const CLIENT_LOG = "c:\\clthread.log";
// Communicate looks at its thread this often.
constexpr unsigned POLL_MS = 100;
// What Communicate allows beyond the exchange's own deadline, for the
// thread to wind up.
constexpr unsigned GRACE_MS = 5000;

} // namespace

TClientThread::TClientThread(bool create_suspended, const std::string& command, std::string argument,
                             std::string host_port, platform::Window* owner, TransportType type, int session,
                             unsigned delay_ms, std::string answer_file)
    : command_(command), argument_(std::move(argument)), host_port_(std::move(host_port)),
      answer_file_(std::move(answer_file)), type_(type), session_(session), delay_ms_(delay_ms),
      owner_window_(owner ? owner->Handle() : nullptr), settings_(ReadTransportSettings())
{
    SplitHostPort(host_port_, host_, port_);
    // Execute waits for this flag before it uses the members, so they must all be set by now.
    ready_.store(true);
    if (!create_suspended)
        Resume();
}

TClientThread::~TClientThread()
{
    TTeskFunction::dlog(CLIENT_LOG, "Entering ~TClientThread", "");
    Terminate();
    WaitFor();
    // Must come after WaitFor: Execute works with code_ on the other thread, and code_ holds a
    // plain pointer back to this object.
    code_.reset();
    TTeskFunction::dlog(CLIENT_LOG, "Exiting ~TClientThread", "");
}

void TClientThread::Delay() const
{
    if (delay_ms_ != 0)
        platform::Sleep(delay_ms_);
}

void TClientThread::GetAnswerAsStrings(platform::TStringList* list) const
{
    if (!list)
        return;
    // Cleared before the check below, so an unfinished exchange gives an empty list and not the
    // caller's old lines.
    list->Clear();
    if (!code_ || !finished_.load())
        return;
    std::deque<std::string> lines;
    split(code_->GetAnswer(), "\r\n", lines, 0);
    for (const auto& line : lines)
        list->Add(line);
}

std::string TClientThread::GetErrorMsg() const
{
    return code_ && finished_.load() ? code_->ErrorMsg : std::string();
}

const char* TClientThread::GetAnswerAsPointer() const
{
    return code_ && finished_.load() ? code_->GetAnswerPointer() : nullptr;
}

std::size_t TClientThread::GetAnswerLength() const
{
    return code_ && finished_.load() ? code_->GetAnswerLength() : 0;
}

void TClientThread::Execute()
{
    while (!ready_.load())
        platform::Sleep(50);
    error_code_.store(ERR_NO_ANSWER);
    bool escaped = false;
    try {
        // The socket lives only in this block, while code_ stays behind as a member to keep the
        // answer. Once Execute has left the block, use code_ only for its stored results, not for
        // calls that need the connection.
        TConnection socket(settings_, [this] { return Terminated(); });
        code_ = std::make_unique<MyClientThreadCode>(false, this, &socket, command_, argument_, type_, session_,
                                                     answer_file_);
        code_->Execute();
        SetReturnValue(code_->ReturnValue);
        error_code_.store(code_->ErrorCode);
        // The comparison is exact. A longer command that merely begins with PRFILE also gets a
        // print request body, but it is not confirmed here.
        if (command_ == "PRFILE" && ReturnValue() != 0) {
            // The server holds the print until it is confirmed; a print
            // whose confirmation failed has failed.
            try {
                // The null owner keeps the nested thread from posting a message of its own. The
                // number travels as decimal text and becomes four bytes in the request: 1234 is
                // passed as "1234" and sent as 00 00 04 D2.
                TClientThread confirm(true, "CONFIRM", std::to_string(ReturnValue()), host_port_, nullptr, ttPlain,
                                      session_, 0, "");
                confirm.Resume();
                confirm.WaitFor();
                // CONFIRM returns 1 only for the answer "OK". An error code from the confirmation
                // is passed on; ERR_CONFIRM_FAILED covers an answer that was not "OK" but carried
                // no code.
                if (confirm.ReturnValue() != 1) {
                    error_code_.store(confirm.ErrorCode() != 0 ? confirm.ErrorCode() : ERR_CONFIRM_FAILED);
                    SetReturnValue(0);
                }
            } catch (...) {
                SetReturnValue(0);
                error_code_.store(ERR_NO_ANSWER);
            }
        }
        socket.Close();
    } catch (...) {
        escaped = true;
        SetReturnValue(0);
        error_code_.store(ERR_NO_ANSWER);
    }
    // Raised after the results are stored, because other threads read them as soon as they see it.
    finished_.store(true);
    if (!escaped && owner_window_ && platform::IsWindow(owner_window_))
        platform::PostMessage(owner_window_, platform::WM_APP, reinterpret_cast<platform::WPARAM>(this),
                              static_cast<platform::LPARAM>(ReturnValue()));
}

std::unique_ptr<TClientThread> Communicate(const std::string& command, const std::string& argument,
                                           const std::string& host_port, platform::Window* owner,
                                           TCommResult& result, TransportType type, int session,
                                           unsigned delay_ms, std::string answer_file)
{
    result.Clear();
    std::unique_ptr<TClientThread> thread;
    try {
        thread = std::make_unique<TClientThread>(false, command, argument, host_port, owner, type, session, delay_ms,
                                                 std::move(answer_file));
        // The delay is part of the limit because the thread sleeps it before it finishes. With a
        // timeout of 60000 and a delay of 2000 the limit is 67000 ms.
        const unsigned limit = thread->Settings().ExchangeTimeoutMs + GRACE_MS + delay_ms;
        const auto start = std::chrono::steady_clock::now();
        while (!thread->IsFinished()) {
            const auto spent =
                std::chrono::duration_cast<std::chrono::milliseconds>(std::chrono::steady_clock::now() - start).count();
            if (spent >= limit)
                break;
            if (owner && !owner->Destroyed())
                owner->ProcessMessages();
            thread->WaitForEnd(POLL_MS);
        }
        // Asked again because the loop also ends at the limit, and an exchange that finished just
        // then still counts.
        if (thread->IsFinished()) {
            result.ReturnValue = thread->ReturnValue();
            result.ErrorCode = thread->ErrorCode();
            result.ErrorMsg = thread->GetErrorMsg();
            return thread;
        }
        result.ReturnValue = 0;
        result.ErrorCode = ERR_NO_ANSWER;
        thread->Terminate();
        // The destructor waits for the thread to end, so this call returns only after the thread
        // has reacted to the stop request.
        thread.reset();
        return nullptr;
    } catch (...) {
        return thread;
    }
}

} // namespace encdec
