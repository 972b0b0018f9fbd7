// The e-mail sending thread (TSendEmailThread), the third worker of the
// database processor, with three timed duties:
//
// - e-mail passes: every job (emailjob.h) waiting in EmailSendFolder is sent
//   over SMTP as one message: a body made of the HTML template and its
//   plain-text copy (as alternatives), and the job's PDF attached. A sent
//   job and its PDF are deleted; one that fails stays for the next pass.
//   Every attempt of a job with an ID line adds a row to orvik_srv_emlog of
//   the e-mail database (ScanEmailDbms);
// - the daily start of the directory export program "AD.exe" from the
//   program folder, which writes its groups and users into "ad_out.txt" of
//   the spool root;
// - the load of that file, ADloadAfter minutes later, into orvik_ad_groups,
//   replacing this station's rows in one transaction.
//
// EmailSendHow chooses the passes: 0 every 2 hours, 1 once a day in the
// hour from EmailSendAt, 2 every cycle, holding back jobs younger than
// EmailSendAt (read as a span). The thread wakes every 10 minutes. The
// schedule (sendschedule.h) is fixed when the thread first runs; a value
// that is no time of day switches its duty off with a line in the log. A
// pass, a run or a load that fails is logged and the thread goes on.
//
// The relay is reached as the settings say: plain by default, with STARTTLS
// when SmtpTls is set, with a login (and then always over TLS) when
// SmtpUser is set; the password never reaches the log.
//
// The thread owns its connection to the e-mail database; after a database
// error it closes it, so that the next use connects anew. It reads the
// settings through one snapshot per cycle.
#pragma once

#include "dbprocessor/mail/sendschedule.h"
#include "platform/db/db.h"
#include "platform/proc/thread.h"
#include "support/environ/environ.h"

#include <cstdint>
#include <functional>
#include <memory>
#include <set>
#include <sstream>
#include <string>
#include <vector>

namespace platform {
class SmtpClient;
}

class TSendEmailThread : public platform::TThread {
public:
    // Suspended; the main window resumes it. env must outlive the thread.
    explicit TSendEmailThread(cENVIRON& env);
    ~TSendEmailThread() override;

    // One cycle: the e-mail pass by EmailSendHow, the export run and the
    // load when due. Computes the schedule first when it has not been.
    void RunCycle();
    // The schedule from the settings in force (done once by the first cycle).
    void ComputeSchedule();

    // One e-mail pass; jobs younger than min_age (a span in days) wait
    // when min_age > 0.
    void ProcessEmailSend(platform::TDateTime min_age);
    // One send-log row; failures are logged.
    void UpdateSendLog(std::int32_t station, std::int32_t seq_no, const std::string& recipients);
    // Makes sure the e-mail database connection exists and is connected.
    bool PrepareDbConnection();

    // The directory export program (adgroups.cpp).
    bool ADexeIsRunning();
    void StartADrun();
    void StartADload();
    bool DeleteOldRecords();
    bool UpdateADvalue(const std::string& group, const std::string& user);

    // The clock the schedule reads (tests set it).
    std::function<platform::TDateTime()> Clock = platform::Now;
    // Steps of 100 ms between two cycles (10 minutes).
    int PauseSteps = 6000;
    // Seconds the relay gets to answer.
    long SmtpTimeout = 60;

    cSENDSCHEDULE Schedule;
    bool SentOk = false;
    platform::DWORD LastError = 0;

protected:
    void Execute() override;

private:
    // The e-mail database's connection, made when missing; null (logged
    // under label) when ScanEmailDbms names no source. alias receives it.
    platform::TADOConnection* EmailConnection(const char* label, std::string& alias);
    // Closes the connection after a database error, so that the next use
    // connects anew.
    void DropConnection();
    // Makes the table when the database lacks it.
    void EnsureTable(const char* table, const char* columns_mysql, const char* columns_mssql);
    void ReleaseCommand() { DbCommand.reset(); }
    void Log(const char* label, const std::string& text);
    // One job of a pass.
    void SendJob(platform::SmtpClient& client, const std::string& host, const std::string& path,
                 platform::TDateTime min_age, const cSETTINGS& s, const std::string& data_dir);

    cENVIRON& env_;
    bool schedule_done_ = false;
    std::unique_ptr<platform::TADOConnection> DbConnection;
    std::unique_ptr<platform::TADOQuery> DbCommand;
    std::ostringstream LogStream;
    // The alias the connection was made for, and the tables known to exist
    // on it.
    std::string db_alias_;
    std::set<std::string> ensured_;
};

// The rows of the directory export's output lines, in file order: "[group]"
// starts a group, every other line (an empty one too) is a user of the
// current group (of the empty group before the first group line), each
// user once per group.
struct cADROW {
    std::string Group;
    std::string User;
};
std::vector<cADROW> ReadAdGroups(const std::vector<std::string>& lines);

// A new, suspended TSendEmailThread on the program's environment.
std::unique_ptr<platform::TThread> NewSendEmailThread(cENVIRON& env);
