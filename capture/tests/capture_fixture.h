// The print capture tested against the real listener (started from the
// build on a scratch root, listener/tests/listener_fixture.h) and the real
// spooler client library: the backend run as the process the scheduler
// starts, with its arguments, DEVICE_URI and the job on a file or the
// standard input; and what arrives in the definitions' spool folders.
#pragma once

#include "listener/tests/listener_fixture.h"
#include "platform/proc/process.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <filesystem>
#include <optional>
#include <string>
#include <thread>
#include <vector>

// What a backend run left: its exit code (128 + the signal when a signal
// ended it; -1 when it did not end in time) and its output.
struct BackendRun {
    long exit = -1;
    std::string out;
    std::string err;
};

class CaptureTest : public ListenerTest {
protected:
    void SetUp() override
    {
        ListenerTest::SetUp();
        std::filesystem::create_directories(TempDir());
    }

    // A device URI of this test's listener: "orviktcpw://127.0.0.1:PORT/" + rest.
    std::string Uri(const std::string& rest) const
    {
        return "orviktcpw://127.0.0.1:" + std::to_string(port_) + "/" + rest;
    }

    // The backend's temporary folder (TMPDIR), where it keeps a job that
    // comes on its standard input.
    std::string TempDir() const { return scratch_ / "tmp"; }

    // Starts the backend as the scheduler does for a job: DEVICE_URI, the
    // job id, user, title, copies and options, then the file when one is
    // given (else the job comes on the standard input, a pipe).
    void StartBackend(platform::Process& backend, const std::string& uri, const std::string& options,
                      const std::optional<std::string>& file, const std::string& job_id = "17")
    {
        std::vector<std::string> argv{ProgramFile("orviktcpw"), job_id, "anna", "Invoice 5", "1", options};
        if (file)
            argv.push_back(*file);
        platform::ProcessOptions how;
        how.Environment = {{"DEVICE_URI", uri}, {"TMPDIR", TempDir()}};
        how.Stdin = file ? platform::StdStream::Null : platform::StdStream::Pipe;
        how.Stdout = platform::StdStream::Pipe;
        how.Stderr = platform::StdStream::Pipe;
        ASSERT_EQ(backend.Start(argv, how), 0u);
    }

    // Runs the backend for one job to its end: the job from file, or the
    // bytes of input on its standard input.
    BackendRun RunBackend(const std::string& uri, const std::string& options, const std::optional<std::string>& file,
                          const std::string& input = "", int limit_ms = 60000)
    {
        platform::Process backend;
        StartBackend(backend, uri, options, file);
        if (!file) {
            EXPECT_EQ(backend.WriteStdin(input, 10000), 0u);
            backend.CloseStdin();
        }
        return Finish(backend, limit_ms);
    }

    // Reads the backend's output to its end and waits for its exit.
    static BackendRun Finish(platform::Process& backend, int limit_ms = 60000, BackendRun run = {})
    {
        backend.ReadToEnd(&run.out, &run.err, static_cast<platform::DWORD>(limit_ms));
        if (backend.Wait(5000) == platform::WAIT_OBJECT_0)
            run.exit = static_cast<long>(backend.ExitCode());
        else
            backend.Terminate(500);
        return run;
    }

    // Reads the backend's standard error until it holds text; false when
    // the time ran out or the backend ended first.
    static bool WaitOutput(platform::Process& backend, BackendRun& run, const std::string& text, int limit_ms = 20000)
    {
        const auto deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds(limit_ms);
        while (run.err.find(text) == std::string::npos) {
            if (std::chrono::steady_clock::now() > deadline ||
                backend.ReadAvailable(&run.out, &run.err) == platform::ERROR_BROKEN_PIPE)
                return run.err.find(text) != std::string::npos;
            std::this_thread::sleep_for(std::chrono::milliseconds(20));
        }
        return true;
    }

    // The names of the files in a definition's spool folder, sorted.
    std::vector<std::string> SpoolNames(int definition) const
    {
        return FolderNames(Spool() + "/" + std::to_string(definition));
    }

    // Waits until a definition's spool folder holds count files; false
    // when the time ran out first.
    bool WaitSpool(int definition, std::size_t count, int limit_ms = 30000) const
    {
        const auto deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds(limit_ms);
        while (SpoolNames(definition).size() < count) {
            if (std::chrono::steady_clock::now() > deadline)
                return false;
            std::this_thread::sleep_for(std::chrono::milliseconds(50));
        }
        return true;
    }

    // A job's bytes: every byte value, line ends of both kinds, printer
    // escapes and Greek DOS text, and more than one piece of the wire.
    static std::string JobBytes(const std::string& tag)
    {
        std::string bytes = "\x1b@\x1b(s10H" + tag + "\r\n\x80\x81\x82 \xe1\xe2\n";
        for (int i = 0; i < 5000; ++i)
            bytes += static_cast<char>(i % 256);
        return bytes + "\x0c";
    }

    // Writes bytes into a file of the scratch folder; its path.
    std::string JobFile(const std::string& name, const std::string& bytes) const
    {
        const std::string path = scratch_ / name;
        WriteFileText(path, bytes);
        return path;
    }
};
