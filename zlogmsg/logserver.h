// The HTTP side of the local log-message service, on the loopback address
// only:
//
//   POST /msg/AddLog    form fields app, txt (UTF-8)   -> 200 "OK"
//   POST /msg/QueryLog  form fields app, lastseq       -> 200, text/plain:
//       the program's newest number, then the lines after lastseq, one a
//       line in UTF-8, each ended by CR LF
//
// A request without its fields is answered 400; a body above 4 MiB 413.
#pragma once

#include "zlogmsg/logstore.h"

#include <atomic>
#include <memory>

namespace httplib {
class Server;
}

constexpr int kLogServicePort = 20110;

class LogServer {
public:
    explicit LogServer(LogStore& store);
    ~LogServer();
    LogServer(const LogServer&) = delete;
    LogServer& operator=(const LogServer&) = delete;

    // Binds 127.0.0.1:port (0: any free port); the port bound, or -1.
    int Bind(int port);
    // Serves until Stop; false when it could not.
    bool Serve();
    // Ends Serve from any thread; harmless when it does not run.
    void Stop();
    bool IsRunning() const;

private:
    LogStore& store_;
    std::unique_ptr<httplib::Server> server_;
    std::atomic<bool> serving_{false};
    std::atomic<bool> stop_requested_{false};
};
