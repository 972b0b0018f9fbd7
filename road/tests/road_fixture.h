// The whole road of a printed document on a scratch root, for the tests
// that follow one invoice (or many) from an application's print job to its
// filed row: the demo configuration set up by scripts/demo/setup-root.sh
// (document definition INVOICES with its Greek invoice form, a database of
// the test's own on the test services' MariaDB, a capture queue and the
// print actions' printer queue on their private CUPS), the service orviksv
// of the build starting the four workers, jobs printed with lp, and what
// each stage leaves read back: the spool and output folders, the archive
// and the database.
//
//   class MyRoad : public RoadTest {};
//   TEST_F(MyRoad, X) {
//       StartService();
//       const int job = Print(Sample());
//       ASSERT_TRUE(WaitUntil([&] { return FiledRows() == 1; })) << DayLog();
//   }
#pragma once

#include "platform/ipc/presence.h"
#include "platform/proc/process.h"
#include "platform/tests/cupstest.h"
#include "platform/tests/dbtest.h"
#include "platform/tests/runtool.h"
#include "support/tests/program_fixture.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <csignal>
#include <filesystem>
#include <functional>
#include <map>
#include <memory>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

class RoadTest : public ProgramTest {
protected:
    void SetUp() override
    {
        ProgramTest::SetUp();
        ASSERT_FALSE(CupsServiceEnv("CUPS_SERVER").empty());
        db_ = std::make_unique<TestDatabase>();
        ASSERT_TRUE(db_->Ready());
        const std::string tag = std::to_string(getpid()) + "_" + std::to_string(++Count());
        queue_ = "orvik_road_" + tag;
        printer_ = "orvik_road_pdf_" + tag;
        std::string out;
        // The scratch folder is the demo root: its root/ and data/ are the
        // ORVIK_ROOT and TESKLOGD this test already points at.
        ASSERT_EQ(RunTool({"bash", std::string(ORVIK_SOURCE_DIR) + "/scripts/demo/setup-root.sh", scratch_.Path()},
                          &out,
                          {{"ORVIK_PROGRAM_BIN", ProgramFile("")},
                           {"ORVIK_DEMO_DB", db_->Name()},
                           {"ORVIK_DEMO_QUEUE", queue_},
                           {"ORVIK_DEMO_PRINTER", printer_}}),
                  0)
            << out;
        settings_ = ReadEnvFile(scratch_ / "demo.env");
        ASSERT_EQ(settings_["ORVIK_ROOT"], scratch_ / "root");
        ASSERT_EQ(settings_["TESKLOGD"], scratch_ / "data");
    }

    void TearDown() override
    {
        StopService();
        // Deleting a queue cancels what it still holds.
        for (const auto& q : {queue_, printer_})
            if (!q.empty())
                RunTool({"lpadmin", "-x", q});
        ProgramTest::TearDown();
        db_.reset();
    }

    // Starts the service of the build, which starts the four workers from
    // its own folder.
    void StartService()
    {
        platform::ProcessOptions how;
        how.Stdin = platform::StdStream::Null;
        StartProgram("orviksv", {}, how);
    }

    // Stops the service, which closes the workers, and waits for the end
    // of all five; false when one did not end in time and was killed.
    bool StopService(int limit_ms = 60000)
    {
        bool ended = true;
        if (program_.Started() && !program_.HasEnded()) {
            kill(static_cast<pid_t>(program_.Pid()), SIGTERM);
            if (program_.Wait(static_cast<platform::DWORD>(limit_ms)) != platform::WAIT_OBJECT_0) {
                program_.Terminate(2000);
                ended = false;
            }
        }
        for (const char* worker : kWorkers) {
            if (WaitUntil([&] { return WorkerPid(worker) == 0; }, limit_ms))
                continue;
            ended = false;
            if (const platform::DWORD pid = WorkerPid(worker))
                kill(static_cast<pid_t>(pid), SIGKILL);
        }
        return ended;
    }

    // The process of this root that runs a worker of the build (by its
    // file name, "Orvikex.Exe"); 0 when none does.
    static platform::DWORD WorkerPid(const std::string& file_name)
    {
        platform::DWORD pid = 0;
        platform::GetNamedMutexOwner("Global\\" + file_name, pid);
        const auto binary = std::find_if(std::begin(kWorkers), std::end(kWorkers),
                                         [&](const char* w) { return file_name == w; }) - std::begin(kWorkers);
        if (pid == 0 || binary == 4 || !platform::ProcessRunsProgram(pid, ProgramFile(kBinaries[binary])))
            return 0;
        return pid;
    }

    static constexpr const char* kWorkers[4] = {"Orviklis.Exe", "Orvikex.Exe", "Orvikdb.Exe", "Orvikcpy.Exe"};
    static constexpr const char* kBinaries[4] = {"orviklis", "orvikex", "orvikdb", "orvikcpy"};

    // Prints a file on the capture queue with lp; the job id (0 when lp
    // failed).
    int Print(const std::string& file, const std::vector<std::string>& lp_options = {})
    {
        return LpPrint(queue_, file, lp_options);
    }

    // Waits until the condition holds (checked every 100 ms); false when
    // the time ran out first.
    static bool WaitUntil(const std::function<bool()>& condition, int limit_ms = 60000)
    {
        const auto deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds(limit_ms);
        while (!condition()) {
            if (std::chrono::steady_clock::now() > deadline)
                return condition();
            std::this_thread::sleep_for(std::chrono::milliseconds(100));
        }
        return true;
    }

    // A value of one row of the road's database.
    std::string Q(const std::string& sql) { return db_->Scalar(sql); }
    // How many documents have their row and their archived PDF.
    // (None before the database processor has given the table its filing
    // columns.)
    int FiledRows()
    {
        try {
            return std::stoi(Q("SELECT COUNT(*) FROM ORVIK_MAIN WHERE IMGSIZE > 0"));
        } catch (const std::exception&) {
            return 0;
        }
    }

    // The regular files of a folder and all below it.
    static std::vector<std::string> FilesUnder(const std::string& folder)
    {
        std::vector<std::string> files;
        std::error_code ec;
        for (auto it = std::filesystem::recursive_directory_iterator(folder, ec);
             it != std::filesystem::recursive_directory_iterator(); it.increment(ec))
            if (it->is_regular_file())
                files.push_back(it->path().string());
        std::sort(files.begin(), files.end());
        return files;
    }

    // The sample invoice: Greek DOS text (code page 737) with printer escapes.
    std::string Sample() const { return Setting("ORVIK_DEMO_SAMPLE"); }
    std::string SpoolFolder() const { return Setting("ORVIK_DEMO_SPOOL") + "/1"; }
    std::string OutFolder() const { return Setting("ORVIK_DEMO_OUT"); }
    std::string ArchiveFolder() const { return Setting("ORVIK_DEMO_ARCHIVE"); }
    std::string Queue() const { return queue_; }
    TestDatabase& Db() { return *db_; }

    // A value of ROOT/demo.env.
    std::string Setting(const std::string& name) const
    {
        const auto it = settings_.find(name);
        return it == settings_.end() ? std::string() : it->second;
    }

private:
    static int& Count()
    {
        static int count = 0;
        return count;
    }

    // "export NAME='value'" lines.
    static std::map<std::string, std::string> ReadEnvFile(const std::string& path)
    {
        std::map<std::string, std::string> values;
        std::istringstream in(ReadFileText(path));
        std::string line;
        while (std::getline(in, line)) {
            const std::size_t eq = line.find('=');
            if (line.rfind("export ", 0) != 0 || eq == std::string::npos || line.size() < eq + 3)
                continue;
            values[line.substr(7, eq - 7)] = line.substr(eq + 2, line.size() - eq - 3);
        }
        return values;
    }

    std::unique_ptr<TestDatabase> db_;
    std::map<std::string, std::string> settings_;
    std::string queue_, printer_;
};
