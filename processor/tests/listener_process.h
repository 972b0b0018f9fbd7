// Another machine's listener for the processor's tests: the real orviklis
// of the build, with an ORVIK_ROOT, data folder and registry of its own, on
// a free loopback port, so that what the processor asks of "another
// machine" goes over TCP to the program that answers it in production. Its
// day log is read back to see what it was asked.
#pragma once

#include "listener/tests/listener_fixture.h"
#include "platform/proc/process.h"
#include "support/tests/environ_fixture.h"
#include "support/tests/program_fixture.h"

#include <gtest/gtest.h>

#include <signal.h>

#include <chrono>
#include <filesystem>
#include <string>
#include <thread>
#include <vector>

class ListenerProcess {
public:
    // The listener's folders go under folder (made).
    explicit ListenerProcess(std::string folder) : folder_(std::move(folder)), port_(FreeLoopbackPort())
    {
        std::filesystem::create_directories(folder_ + "/root");
        std::filesystem::create_directories(folder_ + "/spool");
    }
    ~ListenerProcess() { Stop(); }
    ListenerProcess(const ListenerProcess&) = delete;
    ListenerProcess& operator=(const ListenerProcess&) = delete;

    // Imports the base key (port, a short time limit, a spool root) and the
    // REGEDIT4 lines into its own registry, starts it and waits until it
    // listens. Lines are UTF-8 here, code page 1253 in the registry.
    void Start(const std::vector<std::string>& lines)
    {
        std::string text = "REGEDIT4\r\n\r\n[HKEY_LOCAL_MACHINE\\Software\\Tesk Marlov\\Orvik]\r\n";
        text += "\"ListenPort\"=" + RegDword(port_) + "\r\n";
        text += "\"TcpTimeout\"=" + RegDword(2) + "\r\n";
        text += "\"TempAscii\"=" + RegText(folder_ + "/spool") + "\r\n";
        for (const std::string& line : lines)
            text += platform::Utf8ToCp1253(line) + "\r\n";
        const std::string file = folder_ + "/fixture.reg";
        WriteFileText(file, text);
        platform::Process tool;
        ASSERT_EQ(tool.Start({ProgramFile("orvikreg"), "import", file}, Options()), 0u);
        ASSERT_EQ(tool.Wait(30000), platform::WAIT_OBJECT_0);
        ASSERT_EQ(tool.ExitCode(), 0u) << "orvikreg import of " << file;

        ASSERT_EQ(process_.Start({ProgramFile("orviklis")}, Options()), 0u);
        ASSERT_TRUE(WaitLog("Orviklis.Exe temp ascii: ")) << DayLog();
    }

    // Ends it the way the service manager's stop signal does.
    void Stop()
    {
        if (!process_.Started() || process_.HasEnded())
            return;
        kill(static_cast<pid_t>(process_.Pid()), SIGTERM);
        if (process_.Wait(30000) != platform::WAIT_OBJECT_0)
            process_.Terminate(2000);
    }

    std::uint16_t Port() const { return port_; }
    // "127.0.0.1:port", as a destination names it.
    std::string Host() const { return "127.0.0.1:" + std::to_string(port_); }

    std::string DayLog() const { return DayLogText(folder_ + "/data"); }
    int CountLog(const std::string& text) const
    {
        return CountOf(DayLog(), text);
    }
    bool WaitLog(const std::string& text, int limit_ms = 20000, int times = 1) const
    {
        const auto deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds(limit_ms);
        while (CountLog(text) < times) {
            if (std::chrono::steady_clock::now() > deadline)
                return false;
            std::this_thread::sleep_for(std::chrono::milliseconds(20));
        }
        return true;
    }

private:
    platform::ProcessOptions Options() const
    {
        platform::ProcessOptions options;
        options.Environment = {{"ORVIK_ROOT", folder_ + "/root"}, {"TESKLOGD", folder_ + "/data"}};
        return options;
    }

    std::string folder_;
    std::uint16_t port_;
    platform::Process process_;
};
