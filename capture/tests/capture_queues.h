// Capture queues on the private CUPS scheduler of the test services: the
// backend of the build installed into the scheduler's server-bin folder by
// the tree's install script, queues whose device URI names a listener, jobs
// printed with lp, and what the scheduler says of them. Shared by the
// tests and the benchmarks, so it reports failures as results and texts
// rather than through a test framework.
#pragma once

#include "platform/proc/process.h"
#include "platform/tests/cupstest.h"

#include <unistd.h>

#include <charconv>
#include <chrono>
#include <cstdlib>
#include <string>
#include <thread>
#include <vector>

// Runs a command-line tool; its exit code (-1 when it could not be run or
// did not end), its output and error output in out.
inline long RunTool(const std::vector<std::string>& argv, std::string* out = nullptr)
{
    platform::Process tool;
    platform::ProcessOptions how;
    how.Stdin = platform::StdStream::Null;
    how.Stdout = platform::StdStream::Pipe;
    how.Stderr = platform::StdStream::Stdout;
    if (tool.Start(argv, how) != 0)
        return -1;
    std::string text;
    tool.ReadToEnd(&text, nullptr, 60000);
    if (out)
        *out = text;
    if (tool.Wait(10000) != platform::WAIT_OBJECT_0)
        return -1;
    return static_cast<long>(tool.ExitCode());
}

class CaptureQueues {
public:
    // Queue names start with the prefix and this process's id.
    explicit CaptureQueues(std::string prefix) : prefix_(std::move(prefix) + std::to_string(getpid()) + "_") {}
    // Deleting a queue cancels what it still holds.
    ~CaptureQueues()
    {
        for (const auto& q : queues_)
            RunTool({"lpadmin", "-x", q});
    }
    CaptureQueues(const CaptureQueues&) = delete;
    CaptureQueues& operator=(const CaptureQueues&) = delete;

    // Installs the backend of program_bin into the scheduler as an operator
    // does; empty, or what went wrong.
    static std::string InstallBackend(const std::string& source_dir, const std::string& program_bin)
    {
        const char* serverbin = std::getenv("ORVIK_TEST_CUPS_SERVERBIN");
        const char* folder = std::getenv("ORVIK_TEST_CUPS_CAPTURE_DIR");
        if (!serverbin || !folder)
            return "ORVIK_TEST_CUPS_SERVERBIN or ORVIK_TEST_CUPS_CAPTURE_DIR is not set: the test services are not "
                   "running";
        std::string out;
        if (RunTool({"bash", source_dir + "/scripts/install-capture.sh", program_bin, folder, serverbin}, &out) != 0)
            return "install-capture.sh failed: " + out;
        return {};
    }

    // A new queue whose device URI is uri; its name (empty when lpadmin
    // failed, with its output in error).
    std::string Add(const std::string& uri, std::string* error = nullptr)
    {
        const std::string name = prefix_ + std::to_string(queues_.size() + 1);
        std::string out;
        if (RunTool({"lpadmin", "-p", name, "-E", "-v", uri}, &out) != 0) {
            if (error)
                *error = out;
            return {};
        }
        queues_.push_back(name);
        return name;
    }

    // Prints a file on the queue with lp; the job id (0 when lp failed, with
    // its output in error).
    static int Print(const std::string& queue, const std::string& file, const std::vector<std::string>& options = {},
                     std::string* error = nullptr)
    {
        std::vector<std::string> argv{"lp", "-d", queue};
        for (const auto& o : options) {
            argv.push_back("-o");
            argv.push_back(o);
        }
        argv.push_back(file);
        std::string out;
        const long code = RunTool(argv, &out);
        // "request id is QUEUE-ID (1 file(s))"
        const std::string marker = "request id is " + queue + "-";
        const std::size_t at = out.find(marker);
        int id = 0;
        if (code == 0 && at != std::string::npos) {
            const char* digits = out.data() + at + marker.size();
            std::from_chars(digits, out.data() + out.size(), id);
        }
        if (id <= 0 && error)
            *error = out;
        return id;
    }

    // The job's state as ippAttributeString names it ("pending",
    // "processing", "completed" ...).
    static std::string JobState(int id) { return CupsJobAttributes(id)["job-state"]; }

    // Waits until every job is in the state; false when the time ran out.
    static bool WaitJobs(const std::vector<int>& ids, const std::string& state, int limit_ms = 30000)
    {
        const auto deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds(limit_ms);
        for (;;) {
            bool all = true;
            for (int id : ids)
                all = all && JobState(id) == state;
            if (all)
                return true;
            if (std::chrono::steady_clock::now() > deadline)
                return false;
            std::this_thread::sleep_for(std::chrono::milliseconds(100));
        }
    }

    // Waits until the queue's attribute holds the text; false when the time
    // ran out.
    static bool WaitQueue(const std::string& queue, const std::string& attribute, const std::string& text,
                          int limit_ms = 30000)
    {
        const auto deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds(limit_ms);
        while (CupsPrinterAttributes(queue)[attribute].find(text) == std::string::npos) {
            if (std::chrono::steady_clock::now() > deadline)
                return false;
            std::this_thread::sleep_for(std::chrono::milliseconds(100));
        }
        return true;
    }

    // The end of the scheduler's log, for a failure message.
    static std::string SchedulerLog()
    {
        const char* server = std::getenv("CUPS_SERVER");
        if (!server)
            return {};
        const std::string folder = std::string(server).substr(0, std::string(server).rfind('/'));
        std::string log;
        RunTool({"tail", "-c", "4000", folder + "/error.log"}, &log);
        return log;
    }

private:
    std::string prefix_;
    std::vector<std::string> queues_;
};
