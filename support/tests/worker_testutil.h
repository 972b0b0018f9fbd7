// What the tests of the worker programs' shared pieces have in common: a
// scratch ORVIK_ROOT and data folder per test, the worker helper program,
// and the day log.
#pragma once

#include "platform/tests/childlines.h"
#include "platform/tests/scratch.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

class WorkerTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        std::filesystem::create_directories(scratch_ / "root");
        setenv("ORVIK_ROOT", (scratch_ / "root").c_str(), 1);
        setenv("TESKLOGD", (scratch_ / "data").c_str(), 1);
    }

    static std::string Worker()
    {
        const char* bin = std::getenv("ORVIK_TEST_BIN");
        EXPECT_NE(bin, nullptr) << "ORVIK_TEST_BIN is not set";
        return std::string(bin ? bin : ".") + "/support_helper_worker";
    }

    std::string DataDir() const { return scratch_ / "data"; }

    // Every day log of the data folder, oldest first, as one text.
    std::string DayLog() const
    {
        std::vector<std::filesystem::path> logs;
        std::error_code ec;
        for (const auto& e : std::filesystem::directory_iterator(DataDir(), ec))
            if (e.path().extension() == ".log")
                logs.push_back(e.path());
        std::sort(logs.begin(), logs.end());
        std::string text;
        for (const auto& p : logs) {
            std::ifstream f(p, std::ios::binary);
            std::ostringstream s;
            s << f.rdbuf();
            text += s.str();
        }
        return text;
    }

    // True when the day log holds the lines in this order.
    ::testing::AssertionResult LogHasInOrder(const std::vector<std::string>& lines) const
    {
        std::string log = DayLog();
        std::size_t pos = 0;
        for (const auto& line : lines) {
            std::size_t at = log.find(line, pos);
            if (at == std::string::npos)
                return ::testing::AssertionFailure() << "no \"" << line << "\" (in order) in the day log:\n" << log;
            pos = at + line.size();
        }
        return ::testing::AssertionSuccess();
    }

    ScratchFolder scratch_;
};
