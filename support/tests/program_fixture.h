// A program of the system tested as the process it is: a scratch ORVIK_ROOT
// and data folder, a REGEDIT4 fixture imported with orvikreg, the binary
// started from the build tree, its start line awaited in the day log,
// messages posted to its published main window, and the close by WM_CLOSE.
//
// The build puts every program, library and support file (escape
// definitions ...) into one folder, $ORVIK_PROGRAM_BIN, which is also each
// program's own folder when it runs.
#pragma once

#include "platform/ipc/window.h"
#include "platform/proc/process.h"
#include "platform/tests/loopback.h"
#include "platform/tests/scratch.h"
#include "support/tests/worker_testutil.h"

#include <gtest/gtest.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <thread>
#include <vector>

// $ORVIK_PROGRAM_BIN/name: a program or library of the build.
inline std::string ProgramFile(const std::string& name)
{
    const char* bin = std::getenv("ORVIK_PROGRAM_BIN");
    EXPECT_NE(bin, nullptr) << "ORVIK_PROGRAM_BIN is not set";
    return std::string(bin ? bin : ".") + "/" + name;
}

class ProgramTest : public WorkerTest {
protected:
    void TearDown() override
    {
        if (program_.Started() && !program_.HasEnded())
            program_.Terminate(2000);
    }

    // Imports REGEDIT4 text into the scratch root's registry with orvikreg;
    // a failed import fails the test.
    void ImportRegistry(const std::string& regedit4_text)
    {
        const std::string file = scratch_ / ("fixture" + std::to_string(++imports_) + ".reg");
        WriteFileText(file, regedit4_text);
        platform::Process tool;
        ASSERT_EQ(tool.Start({ProgramFile("orvikreg"), "import", file}), 0u);
        ASSERT_EQ(tool.Wait(30000), platform::WAIT_OBJECT_0);
        ASSERT_EQ(tool.ExitCode(), 0u) << "orvikreg import of " << file;
    }

    // The settings every worker program starts with on the scratch root:
    // the listener on a free loopback port, the spool folder in the
    // scratch folder, and extra values (REGEDIT4 lines of the settings key).
    void ImportWorkerSettings(const std::string& extra_values = "")
    {
        char port[16];
        std::snprintf(port, sizeof port, "%08x", static_cast<unsigned>(FreeLoopbackPort()));
        ImportRegistry("REGEDIT4\r\n\r\n[HKEY_LOCAL_MACHINE\\Software\\Tesk Marlov\\Orvik]\r\n\"ListenPort\"=dword:" +
                       std::string(port) + "\r\n\"TempAscii\"=\"" + (scratch_ / "spool") + "\"\r\n" + extra_values);
    }

    // Starts the program (a binary name of the build) with the arguments
    // (and its standard streams and environment as options say).
    void StartProgram(const std::string& binary, const std::vector<std::string>& args = {},
                      const platform::ProcessOptions& options = {})
    {
        std::vector<std::string> argv{ProgramFile(binary)};
        argv.insert(argv.end(), args.begin(), args.end());
        ASSERT_EQ(program_.Start(argv, options), 0u) << argv[0];
    }

    // Waits until the day log holds the text (from the start of the log, or
    // counted times); false when the time ran out or the program ended first.
    bool WaitLog(const std::string& text, int limit_ms = 20000, int times = 1)
    {
        const auto deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds(limit_ms);
        for (;;) {
            if (CountLog(text) >= times)
                return true;
            if (std::chrono::steady_clock::now() > deadline)
                return false;
            std::this_thread::sleep_for(std::chrono::milliseconds(20));
        }
    }

    // How many times the day log holds the text.
    int CountLog(const std::string& text) const
    {
        return CountOf(DayLog(), text);
    }

    // The program's published main window (found by its logical file name,
    // such as "Orvikex.Exe"), waiting for it to appear; nullptr after the
    // time limit.
    platform::HWND ProgramWindow(const std::string& logical_name, int limit_ms = 20000)
    {
        const auto deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds(limit_ms);
        for (;;) {
            if (platform::HWND w = platform::FindWindowByProp(logical_name))
                return w;
            if (std::chrono::steady_clock::now() > deadline)
                return nullptr;
            std::this_thread::sleep_for(std::chrono::milliseconds(20));
        }
    }

    // Posts a message to the program's main window; false when there is none.
    bool PostToProgram(const std::string& logical_name, platform::UINT message, platform::WPARAM w = 0,
                       platform::LPARAM l = 0)
    {
        platform::HWND hwnd = ProgramWindow(logical_name, 5000);
        return hwnd && platform::PostMessage(hwnd, message, w, l);
    }

    // Posts WM_CLOSE and waits for the end: the exit code, or -1 when the
    // program did not end within the limit.
    long CloseProgram(const std::string& logical_name, int limit_ms = 30000)
    {
        if (!PostToProgram(logical_name, platform::WM_CLOSE))
            return program_.HasEnded() ? static_cast<long>(program_.ExitCode()) : -1;
        return WaitProgramExit(limit_ms);
    }

    // The program's exit code, waiting at most limit_ms; -1 when it runs on.
    long WaitProgramExit(int limit_ms = 30000)
    {
        if (program_.Wait(static_cast<platform::DWORD>(limit_ms)) != platform::WAIT_OBJECT_0)
            return -1;
        return static_cast<long>(program_.ExitCode());
    }

    platform::Process program_;

private:
    int imports_ = 0;
};
