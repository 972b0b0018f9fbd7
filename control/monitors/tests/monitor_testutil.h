// What the monitor windows' tests share: a scratch environment whose spool
// root lies in the test's folder, with document and database definitions,
// and waiting for a window's worker thread to finish its pass.
#pragma once

#include "control/monitors/monitorform.h"
#include "desktop/tests/desktop_testutil.h"
#include "platform/base/text.h"
#include "platform/tests/scratch.h"
#include "support/tests/environ_fixture.h"

#include <QApplication>

#include <filesystem>
#include <initializer_list>
#include <string>

class MonitorTest : public EnvironTest {
protected:
    void SetUp() override
    {
        EnvironTest::SetUp();
        Root = scratch_ / "spool";
        std::filesystem::create_directories(Root);
    }

    // Document definitions and database definitions by number.
    void Define(std::initializer_list<int> documents, std::initializer_list<int> databases)
    {
        env_->UpdateSettings([&](cSETTINGS& s) {
            s.TempAscii = platform::WideFromUtf8(Root);
            s.DbRetryTimeout = 45;
            s.Maps.clear();
            for (int id : documents)
                s.Maps.emplace_back(id);
            s.AdoMap.clear();
            for (int id : databases)
                s.AdoMap[id] = cPDFINDEX();
        });
    }

    // A file (its folders made) under the spool root.
    std::string Put(const std::string& relative, const std::string& text = "x")
    {
        const std::string path = Root + "/" + relative;
        std::filesystem::create_directories(std::filesystem::path(path).parent_path());
        WriteFileText(path, text);
        return path;
    }

    // Waits until the window's thread has listed what was asked and the
    // window took it.
    static bool WaitPass(TMonitorForm& form)
    {
        const bool idle = WaitUntil([&] {
            QApplication::processEvents();
            return form.IsIdle();
        });
        QApplication::processEvents();
        return idle;
    }

    std::string Root;
};
