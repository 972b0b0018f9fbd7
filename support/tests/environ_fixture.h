// A test with a cENVIRON of its own: the registry root and the data folder
// lie in a scratch folder of the test, and the day log can be read back.
#pragma once

#include "platform/tests/scratch.h"
#include "support/environ/environ.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>
#include <filesystem>
#include <memory>
#include <string>
#include <vector>

// ORVIK_ROOT ("root", made) and TESKLOGD ("data") into a scratch folder.
inline void PointOrvikFolders(const ScratchFolder& scratch)
{
    std::filesystem::create_directories(scratch / "root");
    setenv("ORVIK_ROOT", (scratch / "root").c_str(), 1);
    setenv("TESKLOGD", (scratch / "data").c_str(), 1);
}

// The text of every day file of the folder so far, oldest first.
inline std::string DayLogText(const std::string& folder)
{
    std::vector<std::filesystem::path> days;
    std::error_code ec;
    for (const auto& e : std::filesystem::directory_iterator(folder, ec))
        if (e.path().extension() == ".log")
            days.push_back(e.path());
    std::sort(days.begin(), days.end());
    std::string text;
    for (const auto& day : days)
        text += ReadFileText(day);
    return text;
}

class EnvironTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        PointFolders();
        env_ = std::make_unique<cENVIRON>();
        TheEnviron = env_.get();
    }
    void TearDown() override
    {
        TheEnviron = nullptr;
        env_.reset();
    }

    // ORVIK_ROOT and TESKLOGD into the scratch folder, for tests that build
    // their environment themselves.
    void PointFolders() { PointOrvikFolders(scratch_); }

    // The text of every day file so far, oldest first.
    std::string DayLog() const { return DayLogText(scratch_ / "data"); }

    // How many times the day log holds the text.
    int LogCount(const std::string& line) const
    {
        return CountOf(DayLog(), line);
    }

    ScratchFolder scratch_;
    std::unique_ptr<cENVIRON> env_;
};
