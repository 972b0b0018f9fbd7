// Serves an httplib server on a loopback port from a thread of its own, for
// the fakes of HTTP peers (the log service, the update service, any server
// the HTTP client talks to).
#pragma once

#include <httplib.h>

#include <thread>

class LoopbackHttp {
public:
    explicit LoopbackHttp(httplib::Server& server) : server_(server) {}
    ~LoopbackHttp() { Stop(); }
    LoopbackHttp(const LoopbackHttp&) = delete;
    LoopbackHttp& operator=(const LoopbackHttp&) = delete;

    // Binds the loopback address (port 0: any free port) and serves. False
    // when the port cannot be bound.
    bool Start(int port = 0, const char* address = "127.0.0.1")
    {
        if (port == 0)
            port_ = server_.bind_to_any_port(address);
        else if (server_.bind_to_port(address, port))
            port_ = port;
        if (port_ <= 0)
            return false;
        thread_ = std::thread([this] { server_.listen_after_bind(); });
        // A stop before the loop runs would be lost and the join would hang.
        while (!server_.is_running())
            std::this_thread::yield();
        return true;
    }

    void Stop()
    {
        if (thread_.joinable()) {
            server_.stop();
            thread_.join();
        }
    }

    // 0 or less when the port could not be bound.
    int Port() const { return port_; }

private:
    httplib::Server& server_;
    int port_ = 0;
    std::thread thread_;
};
