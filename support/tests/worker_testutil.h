// What the tests of the worker programs' shared pieces have in common: a
// scratch ORVIK_ROOT and data folder per test, the worker helper program,
// and the day log.
#pragma once

#include "platform/tests/childlines.h"
#include "platform/tests/scratch.h"
#include "support/tests/environ_fixture.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

class WorkerTest : public ::testing::Test {
protected:
    void SetUp() override { PointOrvikFolders(scratch_); }

    static std::string Worker() { return TestHelperProgram("support_helper_worker"); }

    std::string DataDir() const { return scratch_ / "data"; }

    // Every day log of the data folder, oldest first, as one text.
    std::string DayLog() const { return DayLogText(DataDir()); }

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
