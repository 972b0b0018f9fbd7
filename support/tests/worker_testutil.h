// What the tests of the worker programs' shared pieces have in common: a
// scratch ORVIK_ROOT and data folder per test, the worker helper program,
// and the day log.
#pragma once

#include "platform/ipc/presence.h"
#include "platform/tests/childlines.h"
#include "platform/tests/scratch.h"
#include "support/environ/workerprograms.h"
#include "support/tests/environ_fixture.h"

#include <gtest/gtest.h>

#include <csignal>

#include <string>
#include <vector>

// Ends, by the ids of their mutexes' holders, the worker programs that
// still run on the test's root (those a test started and let go).
inline void EndRunningWorkers()
{
    for (const cWORKERPROGRAM& program : WorkerPrograms) {
        platform::DWORD pid = 0;
        platform::GetNamedMutexOwner(std::string("Global\\") + program.FileName, pid);
        if (pid)
            kill(static_cast<pid_t>(pid), SIGKILL);
    }
}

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
