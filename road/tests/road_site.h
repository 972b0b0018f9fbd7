// One machine's whole road on a scratch folder, set up with the demo
// configuration (scripts/demo/setup-root.sh): the service manager of the
// build starts the listener, the processor, the database processor and the
// background jobs on an ORVIK_ROOT of their own; document definition
// INVOICES composes each captured Greek DOS invoice on the invoice form
// into a PDF that the background jobs deliver and into one that, with the
// invoice's text and fields, is filed into a database of its own on the
// test services' MariaDB and archived. Jobs come in through the spooler
// client library, as the capture backend sends them, or with lp through the
// site's capture queue. The site starts and stops the service and reads
// back what each stage leaves: the folders, the database and the day log.
// Used by the road's tests (road/tests/road_fixture.h) and its benchmark.
#pragma once

#include "capture/tests/capture_queues.h"
#include "listener/tests/listener_fixture.h"
#include "platform/base/text.h"
#include "platform/ipc/presence.h"
#include "platform/ipc/window.h"
#include "platform/proc/process.h"
#include "platform/tests/cupstest.h"
#include "platform/tests/dbtest.h"
#include "platform/tests/loopback.h"
#include "platform/tests/runtool.h"
#include "support/tests/environ_fixture.h"

#include <signal.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <map>
#include <memory>
#include <sstream>
#include <string>
#include <vector>

// The worker programs the service manager keeps running: the logical name
// each claims its presence under, and its binary in the build.
struct RoadWorker {
    const char* Name;
    const char* Binary;
};

inline const std::vector<RoadWorker>& RoadWorkers()
{
    static const std::vector<RoadWorker> workers{{"Orviklis.Exe", "orviklis"},
                                                 {"Orvikex.Exe", "orvikex"},
                                                 {"Orvikdb.Exe", "orvikdb"},
                                                 {"Orvikcpy.Exe", "orvikcpy"}};
    return workers;
}

class RoadSite {
public:
    // The road's folders go under folder: ORVIK_ROOT and TESKLOGD of this
    // process (and so of the programs it starts) point into it. Its CUPS
    // queues are named after this process and the site.
    explicit RoadSite(const ScratchFolder& folder)
        : folder_(folder.Path()), port_(FreeLoopbackPort()), db_(std::make_unique<TestDatabase>())
    {
        static int sites = 0;
        const std::string prefix = "orvik_road" + std::to_string(getpid()) + "_" + std::to_string(++sites);
        printer_ = prefix + "_pdf";
        queue_ = prefix + "_in";
        PointOrvikFolders(folder);
    }
    ~RoadSite()
    {
        StopService();
        // Deleting a queue cancels what it still holds.
        if (configured_)
            for (const std::string& q : {queue_, printer_})
                RunTool({"lpadmin", "-x", q});
    }
    RoadSite(const RoadSite&) = delete;
    RoadSite& operator=(const RoadSite&) = delete;

    // --- Set-up ------------------------------------------------------------------

    // Sets up the road with the demo configuration: the registry, the form,
    // the site's database made anew with the document tables, the capture
    // backend and the site's queues. Empty, or what went wrong.
    std::string Configure()
    {
        if (!db_->Ready())
            return "no test database";
        std::string out;
        configured_ = true;
        if (RunTool({"bash", std::string(ORVIK_SOURCE_DIR) + "/scripts/demo/setup-root.sh", folder_}, &out,
                    {{"ORVIK_DEMO_DB", db_->Name()},
                     {"ORVIK_DEMO_PORT", std::to_string(port_)},
                     {"ORVIK_DEMO_PRINTER", printer_},
                     {"ORVIK_DEMO_QUEUE", queue_},
                     {"ORVIK_PROGRAM_BIN", ProgramFolder()}}) != 0)
            return "setup-root.sh failed: " + out;
        // The database was made anew under the test's connection.
        db_->Admin().Close();
        db_->Admin().Open();
        settings_ = ReadEnvFile(folder_ + "/demo.env");
        return {};
    }

    // A value of FOLDER/demo.env, as the set-up wrote it ("" when none).
    std::string Setting(const std::string& name) const
    {
        const auto it = settings_.find(name);
        return it == settings_.end() ? std::string() : it->second;
    }

    // Starts the service manager of the build, which starts the workers from
    // its own folder; waits until each of them has started. Empty, or what
    // went wrong.
    std::string StartService()
    {
        platform::ProcessOptions how;
        how.Stdin = platform::StdStream::Null;
        if (service_.Start({ProgramFile("orviksv")}, how) != 0)
            return "orviksv did not start";
        for (const RoadWorker& worker : RoadWorkers())
            if (!WaitUntil(
                    [&] {
                        const platform::DWORD pid = WorkerPid(worker.Name);
                        return pid != 0 && platform::FindWindowByPropOfProcess(worker.Name, pid);
                    },
                    60000))
                return std::string(worker.Name) + " was not started\n" + DayLog();
        if (!WaitLog("Orviklis.Exe temp ascii: ") || !WaitLog("Did start ") || !WaitLog("Orvikdb.Exe 1.0"))
            return "a worker did not get going\n" + DayLog();
        return {};
    }

    // Stops the service manager as systemd does, which closes the workers,
    // and waits for the end of all five; false when one did not end in
    // time and was killed.
    bool StopService(int limit_ms = 60000)
    {
        bool ended = true;
        if (service_.Started() && !service_.HasEnded()) {
            kill(static_cast<pid_t>(service_.Pid()), SIGTERM);
            if (service_.Wait(static_cast<platform::DWORD>(limit_ms)) != platform::WAIT_OBJECT_0) {
                service_.Terminate(2000);
                ended = false;
            }
        }
        for (const RoadWorker& worker : RoadWorkers()) {
            if (WaitUntil([&] { return WorkerPid(worker.Name) == 0; }, limit_ms))
                continue;
            ended = false;
            if (const platform::DWORD pid = WorkerPid(worker.Name))
                kill(static_cast<pid_t>(pid), SIGKILL);
        }
        return ended;
    }

    // The process of this root that runs a worker of the build (by its
    // logical name, "Orvikex.Exe") other than other_than, waiting up to
    // limit_ms; 0 when there is none by then.
    static platform::DWORD WorkerPid(const std::string& name, platform::DWORD other_than = 0, int limit_ms = 0)
    {
        const auto worker = std::find_if(RoadWorkers().begin(), RoadWorkers().end(),
                                         [&](const RoadWorker& w) { return name == w.Name; });
        if (worker == RoadWorkers().end())
            return 0;
        platform::DWORD found = 0;
        WaitUntil(
            [&] {
                platform::DWORD pid = 0;
                platform::GetNamedMutexOwner("Global\\" + name, pid);
                if (pid && pid != other_than && platform::ProcessRunsProgram(pid, ProgramFile(worker->Binary)))
                    found = pid;
                return found != 0;
            },
            limit_ms);
        return found;
    }

    // --- Documents ---------------------------------------------------------------

    // The number that invoice n carries in its document id (the demo
    // invoice's "ΤΠ-000123" with the number n).
    static std::string InvoiceNumber(int n)
    {
        char number[16];
        std::snprintf(number, sizeof number, "%06d", n);
        return number;
    }

    // Invoice n: the demo's sample invoice as a DOS program prints it
    // (printer escapes, Greek in code page 737), with its own number.
    static std::string Invoice(int n)
    {
        std::string bytes = ReadFileText(std::string(ORVIK_SOURCE_DIR) + "/scripts/demo/invoice.prn");
        const std::size_t at = bytes.find("000123");
        if (at != std::string::npos)
            bytes.replace(at, 6, InvoiceNumber(n));
        return bytes;
    }

    // Sends invoice n to the listener as the capture backend does; 0, or the
    // client library's result.
    int Send(int n) const
    {
        const std::string job = Invoice(n);
        char out[256] = {};
        return ListenerClient::Get().maicomm2("INVOICES", Host().c_str(), job.data(), static_cast<int>(job.size()),
                                              out, sizeof out, 30);
    }

    // Prints a file on the capture queue with lp; the job id (0 when lp
    // failed).
    int Print(const std::string& file, const std::vector<std::string>& lp_options = {}) const
    {
        return LpPrint(queue_, file, lp_options);
    }

    // Prints a file on the capture queue through the print system's
    // interface on the caller's connection; the job id (0 when refused).
    int Print(CupsPrintConnection& connection, const std::string& file) const
    {
        return connection.Print(queue_, file);
    }

    // The demo's sample invoice as the set-up copied it: Greek DOS text
    // (code page 737) with printer escapes.
    std::string Sample() const { return Setting("ORVIK_DEMO_SAMPLE"); }

    // The capture queue applications print to, and the printer whose
    // driver writes the print actions' PDFs.
    const std::string& CaptureQueue() const { return queue_; }
    const std::string& Printer() const { return printer_; }

    // --- What was filed ------------------------------------------------------------

    // One value of the road's database ("<no row>" when none); a lost
    // connection (the server went away) is opened again.
    std::string Query(const std::string& sql)
    {
        try {
            return db_->Scalar(sql);
        } catch (const std::exception&) {
            try {
                db_->Admin().Close();
                db_->Admin().Open();
                return db_->Scalar(sql);
            } catch (const std::exception& e) {
                return std::string("<error> ") + e.what();
            }
        }
    }
    int Filed() { return std::atoi(Query("SELECT COUNT(*) FROM ORVIK_MAIN").c_str()); }
    // Documents whose PDF is in the archive.
    int Archived() { return std::atoi(Query("SELECT COUNT(*) FROM ORVIK_MAIN WHERE IMGSIZE > 0").c_str()); }

    // --- Folders and the day log -------------------------------------------------------

    std::string Spool() const { return folder_ + "/spool"; }
    std::string Handoff() const { return folder_ + "/rdbms/1"; }
    std::string Archive() const { return folder_ + "/archive"; }
    std::string Delivered() const { return folder_ + "/out"; }
    std::string OutputQueue() const { return folder_ + "/spool/outdir"; }
    std::string Host() const { return "127.0.0.1:" + std::to_string(port_); }
    std::uint16_t Port() const { return port_; }
    TestDatabase& Db() { return *db_; }

    // The regular files of a folder and all below it, in byte order.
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
    static int Files(const std::string& folder) { return static_cast<int>(FilesUnder(folder).size()); }

    std::string DayLog() const { return DayLogText(folder_ + "/data"); }
    int CountLog(const std::string& text) const { return CountOf(DayLog(), text); }
    bool WaitLog(const std::string& text, int limit_ms = 30000, int times = 1) const
    {
        return WaitUntil([&] { return CountLog(text) >= times; }, limit_ms);
    }

private:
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

    static std::string ProgramFolder()
    {
        const std::string program = ProgramFile("orvikreg");
        return program.substr(0, program.rfind('/'));
    }

    std::string folder_;
    std::uint16_t port_;
    std::unique_ptr<TestDatabase> db_;
    std::string printer_, queue_;
    std::map<std::string, std::string> settings_;
    bool configured_ = false;
    platform::Process service_;
};
