// One command sent to a spooler server and its answer, on a thread of its
// own (TClientThread), and the blocking call that runs one and waits for it
// (Communicate).
//
// One exchange is one TCP connection: connect, send one request, read one
// answer, close, all within the deadline of the settings (util/settings.h).
// When the thread has run it posts WM_APP to its owner window, with the
// thread as wParam and the return value as lParam; the owner deletes the
// thread once it has read the answer.
#pragma once

#include "transport/client/commandcode.h"
#include "transport/util/settings.h"
#include "transport/wire/header.h"

#include "platform/base/stringlist.h"
#include "platform/ipc/window.h"
#include "platform/proc/thread.h"

#include <atomic>
#include <memory>
#include <string>

namespace encdec {

class TClientThread : public platform::TThread {
public:
    // Stores everything, reads the settings and sets the ready flag last;
    // with create_suspended false the thread starts at once.
    TClientThread(bool create_suspended, const std::string& command, std::string argument, std::string host_port,
                  platform::Window* owner, TransportType type, int session, unsigned delay_ms,
                  std::string answer_file);
    // Stops the thread (a stop request, then waits for its end) and writes
    // the "Entering/Exiting ~TClientThread" debug lines.
    ~TClientThread() override;

    // ReturnValue() (of the thread) is the exchange's return value.
    std::int32_t ErrorCode() const { return error_code_.load(); }
    bool IsFinished() const { return finished_.load(); }

    // The answer text (up to its first zero byte) split at CR and LF, empty
    // pieces dropped, appended to the cleared list.
    void GetAnswerAsStrings(platform::TStringList* list) const;
    // The server's message; empty when the command code never ran.
    std::string GetErrorMsg() const;
    // The answer bytes and one zero byte, owned by the thread; null without
    // an answer.
    const char* GetAnswerAsPointer() const;
    std::size_t GetAnswerLength() const;
    // Sleeps the delay, when it is not 0.
    void Delay() const;

    const std::string& Host() const { return host_; }
    int Port() const { return port_; }
    const TTransportSettings& Settings() const { return settings_; }

protected:
    void Execute() override;

private:
    std::string command_;
    std::string argument_;
    std::string host_port_;
    std::string answer_file_;
    TransportType type_;
    int session_;
    unsigned delay_ms_;
    platform::HWND owner_window_ = nullptr;
    std::string host_;
    int port_ = DEFAULT_PORT;
    TTransportSettings settings_;
    std::atomic<bool> ready_{false};
    std::atomic<bool> finished_{false};
    std::atomic<std::int32_t> error_code_{0};
    std::unique_ptr<MyClientThreadCode> code_;
};

// Runs one exchange and waits for it, letting the owner window (when given,
// and when the call runs on its thread) handle its messages meanwhile. The
// finished thread (the caller reads the answer from it, then lets it go), or
// null when it did not finish within the exchange's deadline (result: 0,
// ERR_NO_ANSWER, "0").
std::unique_ptr<TClientThread> Communicate(const std::string& command, const std::string& argument,
                                           const std::string& host_port, platform::Window* owner,
                                           TCommResult& result, TransportType type, int session,
                                           unsigned delay_ms, std::string answer_file);

} // namespace encdec
