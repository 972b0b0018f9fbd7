// A loopback fake of the local log-message service for tests: it records
// every AddLog request, can refuse one of them or hold every answer back
// (a service that hangs), and answers QueryLog with a fixed text.
#pragma once

#include "loopback_http.h"

#include <httplib.h>

#include <chrono>
#include <condition_variable>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

class FakeLogService {
public:
    // port 0: any free loopback port. refuse_at: the AddLog request
    // (counted from 1) answered with status 500.
    explicit FakeLogService(int port = 0, int refuse_at = 0) : refuse_at_(refuse_at)
    {
        server_.Post("/msg/AddLog", [this](const httplib::Request& req, httplib::Response& res) {
            std::unique_lock<std::mutex> lock(mutex_);
            ++arrived_;
            changed_.notify_all();
            // A held request waits for Release (or the fake's end).
            changed_.wait(lock, [this] { return !holding_; });
            ++requests_;
            bodies_.push_back(req.body);
            if (requests_ == refuse_at_) {
                res.status = 500;
                return;
            }
            apps_.push_back(req.get_param_value("app"));
            lines_.push_back(req.get_param_value("txt"));
            res.set_content("OK", "text/plain");
        });
        server_.Post("/msg/QueryLog", [this](const httplib::Request& req, httplib::Response& res) {
            std::lock_guard<std::mutex> lock(mutex_);
            bodies_.push_back(req.body);
            res.set_content("42\r\n12:00:00.000 X first\r\n12:00:01.000 X \xce\xb1\r\n", "text/plain");
        });
        runner_.Start(port);
    }
    ~FakeLogService() { Release(); }

    // From now on every AddLog request waits before it is answered.
    void Hold()
    {
        std::lock_guard<std::mutex> lock(mutex_);
        holding_ = true;
    }
    // The waiting requests are answered, and the later ones at once.
    void Release()
    {
        std::lock_guard<std::mutex> lock(mutex_);
        holding_ = false;
        changed_.notify_all();
    }
    // Waits up to limit_ms until count AddLog requests have arrived
    // (answered or held).
    bool WaitForArrivals(int count, int limit_ms)
    {
        std::unique_lock<std::mutex> lock(mutex_);
        return changed_.wait_for(lock, std::chrono::milliseconds(limit_ms), [&] { return arrived_ >= count; });
    }
    // 0 or less when the port could not be bound.
    int Port() const { return runner_.Port(); }
    std::vector<std::string> Lines()
    {
        std::lock_guard<std::mutex> lock(mutex_);
        return lines_;
    }
    std::vector<std::string> Bodies()
    {
        std::lock_guard<std::mutex> lock(mutex_);
        return bodies_;
    }
    std::vector<std::string> Apps()
    {
        std::lock_guard<std::mutex> lock(mutex_);
        return apps_;
    }
    // Waits up to limit_ms for at least count accepted lines.
    bool WaitForLines(std::size_t count, int limit_ms)
    {
        for (int waited = 0; waited < limit_ms; waited += 10) {
            if (Lines().size() >= count)
                return true;
            std::this_thread::sleep_for(std::chrono::milliseconds(10));
        }
        return Lines().size() >= count;
    }

private:
    httplib::Server server_;
    int refuse_at_;
    int requests_ = 0;
    int arrived_ = 0;
    bool holding_ = false;
    std::mutex mutex_;
    std::condition_variable changed_;
    std::vector<std::string> lines_, bodies_, apps_;
    // Last, so that serving stops before the state its handlers use goes.
    LoopbackHttp runner_{server_};
};
