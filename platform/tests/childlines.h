// A helper program started by a test, followed line by line on its stdout.
#pragma once

#include "platform/proc/process.h"
#include "platform/base/time.h"

#include <chrono>
#include <string>
#include <thread>
#include <vector>

class ChildLines {
public:
    ChildLines() = default;
    ~ChildLines()
    {
        if (process_.Started() && !process_.HasEnded())
            process_.Terminate(0);
    }
    ChildLines(const ChildLines&) = delete;
    ChildLines& operator=(const ChildLines&) = delete;

    platform::DWORD Start(const std::vector<std::string>& argv)
    {
        platform::ProcessOptions options;
        options.Stdout = platform::StdStream::Pipe;
        return process_.Start(argv, options);
    }

    // The next line that begins with prefix (lines before it are passed
    // over), waiting at most limit_ms; "" when the child ended or the time
    // ran out without one.
    std::string WaitLine(const std::string& prefix, int limit_ms = 30000)
    {
        auto deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds(limit_ms);
        for (;;) {
            platform::DWORD rc = process_.ReadAvailable(&buffer_, nullptr);
            for (;;) {
                std::size_t end = buffer_.find('\n', consumed_);
                if (end == std::string::npos)
                    break;
                std::string line = buffer_.substr(consumed_, end - consumed_);
                consumed_ = end + 1;
                if (line.compare(0, prefix.size(), prefix) == 0)
                    return line;
            }
            if (rc != 0 || std::chrono::steady_clock::now() > deadline)
                return "";
            std::this_thread::sleep_for(std::chrono::milliseconds(5));
        }
    }

    // The exit code, waiting at most limit_ms; -1 when it has not ended.
    long WaitExit(int limit_ms = 30000)
    {
        if (process_.Wait(static_cast<platform::DWORD>(limit_ms)) != platform::WAIT_OBJECT_0)
            return -1;
        return static_cast<long>(process_.ExitCode());
    }

    platform::Process& Proc() { return process_; }
    int Pid() const { return static_cast<int>(process_.Pid()); }

private:
    platform::Process process_;
    std::string buffer_;
    std::size_t consumed_ = 0;
};
