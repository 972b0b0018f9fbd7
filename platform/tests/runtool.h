// A command-line tool run to its end by a test (lpadmin, a set-up script):
// its exit code and what it wrote; and a file printed with lp.
#pragma once

#include "platform/proc/process.h"

#include <gtest/gtest.h>

#include <charconv>
#include <string>
#include <utility>
#include <vector>

// Runs the tool with the environment variables added; its exit code (-1
// when it could not start or did not end), its output and error text
// together in out.
inline long RunTool(const std::vector<std::string>& argv, std::string* out = nullptr,
                    const std::vector<std::pair<std::string, std::string>>& environment = {})
{
    platform::Process tool;
    platform::ProcessOptions how;
    how.Stdin = platform::StdStream::Null;
    how.Stdout = platform::StdStream::Pipe;
    how.Stderr = platform::StdStream::Stdout;
    how.Environment = environment;
    if (tool.Start(argv, how) != 0)
        return -1;
    std::string text;
    tool.ReadToEnd(&text, nullptr, 120000);
    if (out)
        *out = text;
    if (tool.Wait(10000) != platform::WAIT_OBJECT_0)
        return -1;
    return static_cast<long>(tool.ExitCode());
}

// Prints a file on a CUPS queue with lp and the options (each given as
// "-o option"); the job id, 0 when lp failed (a test failure).
inline int LpPrint(const std::string& queue, const std::string& file, const std::vector<std::string>& options = {})
{
    std::vector<std::string> argv{"lp", "-d", queue};
    for (const auto& o : options) {
        argv.push_back("-o");
        argv.push_back(o);
    }
    argv.push_back(file);
    std::string out;
    EXPECT_EQ(RunTool(argv, &out), 0) << out;
    // "request id is QUEUE-ID (1 file(s))"
    const std::string marker = "request id is " + queue + "-";
    const std::size_t at = out.find(marker);
    int id = 0;
    if (at != std::string::npos)
        std::from_chars(out.data() + at + marker.size(), out.data() + out.size(), id);
    EXPECT_GT(id, 0) << out;
    return id;
}
