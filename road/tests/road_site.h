// One machine's whole road on a scratch folder: the service manager of the
// build starts the listener, the processor, the database processor and the
// background jobs on an ORVIK_ROOT of their own; one document definition
// ("INVOICES") composes each captured Greek DOS invoice on its form into a
// PDF that, with the invoice's text and fields, is filed into a database of
// its own on the test services' MariaDB and archived. Jobs come in through
// the spooler client library, as the capture backend sends them, or through
// a CUPS queue of the capture backend. Used by the road's tests and by its
// benchmark.
#pragma once

#include "listener/tests/listener_fixture.h"
#include "platform/base/text.h"
#include "platform/ipc/presence.h"
#include "platform/ipc/window.h"
#include "platform/proc/process.h"
#include "platform/tests/dbtest.h"
#include "support/tests/environ_fixture.h"

#include <signal.h>

#include <chrono>
#include <cstdio>
#include <filesystem>
#include <functional>
#include <memory>
#include <string>
#include <thread>
#include <vector>

// The worker programs the service manager keeps running, by logical name.
inline const std::vector<std::string>& RoadWorkers()
{
    static const std::vector<std::string> names{"Orviklis.Exe", "Orvikex.Exe", "Orvikdb.Exe", "Orvikcpy.Exe"};
    return names;
}

// Waits until the condition holds (checked every 20 ms); false when the
// time ran out first.
inline bool WaitFor(const std::function<bool()>& condition, int limit_ms = 30000)
{
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds(limit_ms);
    while (!condition()) {
        if (std::chrono::steady_clock::now() > deadline)
            return false;
        std::this_thread::sleep_for(std::chrono::milliseconds(20));
    }
    return true;
}

class RoadSite {
public:
    // The road's folders go under folder: ORVIK_ROOT and TESKLOGD of this
    // process (and so of the programs it starts) point into it.
    explicit RoadSite(const ScratchFolder& folder)
        : folder_(folder.Path()), port_(FreePort()), db_(std::make_unique<TestDatabase>())
    {
        PointOrvikFolders(folder);
        for (const char* f : {"spool", "rdbms", "archive", "data", "tmp"})
            std::filesystem::create_directories(folder_ + "/" + f);
        if (db_->Ready())
            db_->RunScript(std::string(ORVIK_SOURCE_DIR) + "/dbprocessor/tests/data/tables.sql");
    }
    ~RoadSite() { StopService(); }
    RoadSite(const RoadSite&) = delete;
    RoadSite& operator=(const RoadSite&) = delete;

    // --- Set-up ------------------------------------------------------------------

    // Imports the road's settings; more_values go into the base key as they
    // are (REGEDIT4 lines). Empty, or what went wrong.
    std::string Configure(const std::string& more_values = "")
    {
        WriteFileText(Form(), FormXml());
        const std::string base = "[HKEY_LOCAL_MACHINE\\Software\\Tesk Marlov\\Orvik";
        std::string r = "REGEDIT4\r\n\r\n" + base + "]\r\n";
        r += "\"StationId\"=" + RegDword(1) + "\r\n";
        r += "\"ListenPort\"=" + RegDword(port_) + "\r\n";
        r += "\"TempAscii\"=" + RegText(Spool()) + "\r\n";
        r += "\"RdbmsTempDir\"=" + RegText(folder_ + "/rdbms") + "\r\n";
        r += more_values;
        r += "\r\n" + base + "\\maps\\1]\r\n\"Alias\"=\"INVOICES\"\r\n\"TxtDbPref\"=" + RegDword(1) +
             "\r\n\"SaveImage\"=" + RegDword(1) +
             "\r\n\"Encoding\"=" + RegDword(437) + "\r\n";
        // The form's PDF goes to the database processor, which files it with
        // the document and archives it.
        r += "\r\n" + base + "\\maps\\1\\Master]\r\n\"Printer\"=\"orvik_targets\"\r\n\"ServerIp\"=" +
             RegText("\\\\RDBMS") + "\r\n\"PrnExType\"=\"pdf\"\r\n\"XmlFile\"=" + RegText(Form()) + "\r\n";
        r += "\r\n" + base + "\\ADO\\1]\r\n\"AdoAlias\"=\"Main\"\r\n\"dbType\"=\"mysql\"\r\n\"AdoCoStr\"=" +
             RegText(db_->AdoMySql()) + "\r\n\"PdfDbCatalog\"=" + RegText(Archive()) + "\r\n";
        const std::string file = folder_ + "/road.reg";
        WriteFileText(file, platform::Utf8ToCp1253(r));
        platform::Process tool;
        if (tool.Start({ProgramFile("orvikreg"), "import", file}) != 0 || tool.Wait(30000) != platform::WAIT_OBJECT_0 ||
            tool.ExitCode() != 0)
            return "orvikreg import of " + file + " failed";
        return {};
    }

    // Starts the service manager of the build, which starts the workers from
    // its own folder; waits until each of them has started. Empty, or what
    // went wrong.
    std::string StartService()
    {
        if (service_.Start({ProgramFile("orviksv")}) != 0)
            return "orviksv did not start";
        for (const std::string& name : RoadWorkers())
            if (WorkerPid(name, 0, 60000) == 0)
                return name + " was not started\n" + DayLog();
        if (!WaitLog("Orviklis.Exe temp ascii: ") || !WaitLog("Did start ") || !WaitLog("Orvikdb.Exe 1.0"))
            return "a worker did not get going\n" + DayLog();
        return {};
    }

    // Stops the service manager as systemd does; it closes the workers.
    void StopService()
    {
        if (!service_.Started() || service_.HasEnded())
            return;
        kill(static_cast<pid_t>(service_.Pid()), SIGTERM);
        if (service_.Wait(60000) != platform::WAIT_OBJECT_0)
            service_.Terminate(2000);
        for (const std::string& name : RoadWorkers())
            WaitFor([&] { return WorkerPid(name, 0, 0) == 0; }, 30000);
    }

    // The process id of the running worker (a logical name) other than
    // other_than, waiting up to limit_ms; 0 when there is none by then.
    static platform::DWORD WorkerPid(const std::string& name, platform::DWORD other_than = 0, int limit_ms = 0)
    {
        platform::DWORD found = 0;
        WaitFor(
            [&] {
                platform::DWORD pid = 0;
                platform::GetNamedMutexOwner("Global\\" + name, pid);
                if (pid && pid != other_than && platform::FindWindowByPropOfProcess(name, pid))
                    found = pid;
                return found != 0;
            },
            limit_ms);
        return found;
    }

    // --- Documents ---------------------------------------------------------------

    // The number of invoice n, which the form gives the database as its
    // document id.
    static std::string InvoiceId(int n)
    {
        char id[16];
        std::snprintf(id, sizeof id, "INV-%05d", n);
        return id;
    }

    // Invoice n as a DOS program prints it: printer escapes, Greek in code
    // page 737, CR LF line ends and a form feed.
    static std::string Invoice(int n)
    {
        const std::string text = "ΤΙΜΟΛΟΓΙΟ ΑΡ. " + InvoiceId(n) + "\r\nΠΕΛΑΤΗΣ   Παπαδόπουλος Α.Ε.\r\nΣΥΝΟΛΟ    " +
                                 std::to_string(100 + n) + ",50\r\n";
        std::string dos;
        platform::WideToMultiByte(737, platform::WideFromUtf8(text), dos);
        return "\x1b@\x1bx1" + dos + "\x0c";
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

    // The device URI of a capture queue for the road's definition.
    std::string CaptureUri() const { return "orviktcpw://" + Host() + "/INVOICES"; }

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
    std::string Form() const { return folder_ + "/invoice.xml"; }
    std::string Host() const { return "127.0.0.1:" + std::to_string(port_); }
    std::uint16_t Port() const { return port_; }
    TestDatabase& Db() { return *db_; }

    std::string DayLog() const { return DayLogText(folder_ + "/data"); }
    int CountLog(const std::string& text) const
    {
        const std::string log = DayLog();
        int n = 0;
        for (std::size_t at = log.find(text); at != std::string::npos; at = log.find(text, at + 1))
            ++n;
        return n;
    }
    bool WaitLog(const std::string& text, int limit_ms = 30000, int times = 1) const
    {
        return WaitFor([&] { return CountLog(text) >= times; }, limit_ms);
    }

private:
    // The invoice's form: its number (the document id), customer and total
    // as fields, in a frame under a title.
    static std::string FormXml()
    {
        return "<?xml version=\"1.0\" encoding=\"utf-8\"?>\n<orvik>\n"
               "<Transformation cpi=\"10.000000\" lpi=\"6.000000\" marginLeft=\"0\" marginTop=\"0\"/>\n"
               "<Rectangle Line_color=\"0\" Line_width=\"3\" Out_Height=\"850\" Out_Width=\"1280\" Out_X=\"100\" "
               "Out_Y=\"100\"/>\n"
               "<Text FieldName=\"Kind\" Text=\"ΤΙΜΟΛΟΓΙΟ\" Out_X=\"150\" Out_Y=\"150\" Out_Width=\"600\" "
               "Out_Height=\"60\"/>\n"
               "<Source FieldName=\"DOCID\" Line=\"1\" Col=\"15\" Width=\"9\" Out_X=\"800\" Out_Y=\"150\" "
               "Out_Width=\"400\" Out_Height=\"60\"/>\n"
               "<Source FieldName=\"Customer\" Line=\"2\" Col=\"11\" Width=\"30\" Out_X=\"150\" Out_Y=\"300\" "
               "Out_Width=\"900\" Out_Height=\"60\"/>\n"
               "<Source FieldName=\"Total\" Line=\"3\" Col=\"11\" Width=\"10\" Out_X=\"150\" Out_Y=\"450\" "
               "Out_Width=\"400\" Out_Height=\"60\"/>\n"
               "</orvik>\n";
    }

    std::string folder_;
    std::uint16_t port_;
    std::unique_ptr<TestDatabase> db_;
    platform::Process service_;
};
