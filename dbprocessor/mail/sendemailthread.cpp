/*
 * Runs the mail thread: each cycle sends the waiting jobs when they are due and starts the export
 * and the load of the directory groups at their times. A sending pass makes one relay client and
 * hands it each job file in turn; the job becomes a message, is sent, and its outcome goes into
 * the send log table. The send log and the group load share one database connection, one command
 * and the set of tables known to exist. An error on that connection closes it and clears the
 * command and the set, so the next user starts afresh.
 */
#include "dbprocessor/mail/sendemailthread.h"

#include "dbprocessor/mail/emailjob.h"
#include "dbprocessor/mail/htmltotext.h"
#include "platform/base/stringlist.h"
#include "platform/base/text.h"
#include "platform/fs/filefind.h"
#include "platform/fs/fileops.h"
#include "platform/net/smtp.h"
#include "support/environ/logstream.h"
#include "support/environ/mailrelay.h"
#include "support/text/pathnames.h"

#include <cstdio>
#include <exception>
#include <vector>

namespace {

const char kExecute[] = "TSendEmailThread::Execute";
const char kProcess[] = "TSendEmailThread::ProcessEmailSend";
const char kSendLog[] = "TSendEmailThread::UpdateSendLog";
const char kPrepare[] = "TSendEmailThread::PrepareDbConnection";

// "dd/mm/yyyy hh:nn:ss" of a date-time, for the pass's log line.
std::string DateTimeText(platform::TDateTime when)
{
    platform::SYSTEMTIME st;
    if (!platform::DateTimeToSystemTime(when, st))
        return "?";
    char text[64];
    std::snprintf(text, sizeof text, "%02u/%02u/%04u %02u:%02u:%02u", st.wDay, st.wMonth, st.wYear, st.wHour,
                  st.wMinute, st.wSecond);
    return text;
}

// Job lines and mail settings are in code page 1253, while the message takes UTF-8.
std::vector<std::string> Utf8List(const std::vector<std::string>& list)
{
    std::vector<std::string> out;
    for (const std::string& item : list)
        out.push_back(platform::Cp1253ToUtf8(item));
    return out;
}

// Date-times count in days, so two hours are 2/24, about 0.083.
constexpr double kTwoHours = 2.0 / 24.0;

} // namespace

// env is kept by reference and used until the destructor has waited for the thread, so it must
// outlive this object.
TSendEmailThread::TSendEmailThread(cENVIRON& env) : env_(env) {}

TSendEmailThread::~TSendEmailThread()
{
    // Execute uses the members: it ends before they go.
    Terminate();
    WaitFor();
}

void TSendEmailThread::Log(const char* label, const std::string& text)
{
    LogStream << CLR(label) << text;
    env_.LogMessage(LogStream);
}

void TSendEmailThread::ComputeSchedule()
{
    const std::shared_ptr<const cSETTINGS> s = env_.Settings();
    Schedule.Compute(s->EmailSendAt, s->ADrunAt, s->ADloadAfter);
    // Set even when there are problems, so that a bad setting is logged once and not again in the
    // next cycle.
    schedule_done_ = true;
    if (!Schedule.Problems.empty())
        Log(kExecute, platform::TrimRight(Schedule.Problems));
}

void TSendEmailThread::Execute()
{
    while (!Terminated()) {
        try {
            RunCycle();
        } catch (const std::exception& e) {
            // Catches what the guards inside the cycle do not cover, such as a failure while the
            // schedule is computed; without it one exception would end the loop.
            Log(kExecute, std::string("error: ") + e.what());
        }
        // The pause is cut into steps of 100 ms so that a request to stop is noticed soon; 50
        // steps would make about 5 seconds.
        for (int i = 0; i < PauseSteps && !Terminated(); ++i)
            platform::Sleep(100);
    }
    // The command was made on the connection, so it goes first.
    DbCommand.reset();
    DbConnection.reset();
}

void TSendEmailThread::RunCycle()
{
    if (!schedule_done_)
        ComputeSchedule();
    // One snapshot and one time serve all the checks of the cycle, so a long sending pass does not
    // move the windows of the duties after it.
    const std::shared_ptr<const cSETTINGS> s = env_.Settings();
    const platform::TDateTime now = Clock();

    // Each duty is guarded by itself: one that fails is logged and leaves
    // the others, and the thread, running.
    auto guarded = [this](auto&& duty) {
        // True means only that nothing was thrown: a duty that logs its error and returns counts
        // as done, and its last time moves on.
        try {
            duty();
            return true;
        } catch (const std::exception& e) {
            Log(kExecute, std::string("error: ") + e.what());
            return false;
        }
    };

    switch (s->EmailSendHow) {
    case 0:
        if (now - Schedule.LastSend >= kTwoHours) {
            env_.LogMessage("Calling ProcessEmailSend(repeat)...");
            guarded([&] { ProcessEmailSend(0); });
            // Set after a failure too, so the next try comes two hours later and not in the next
            // cycle. The interval counts from the start of the pass.
            Schedule.LastSend = now;
        }
        break;
    case 1:
        // Once per window: a pass that throws leaves LastSend alone, so it is tried again while
        // the window is open.
        if (Schedule.SendValid && InWindow(now, Schedule.SendTime, Schedule.SendEnd) &&
            IsDue(now, Schedule.LastSend, Schedule.SendTime)) {
            env_.LogMessage("Calling ProcessEmailSend(on time)...");
            ReleaseCommand();
            if (guarded([&] { ProcessEmailSend(0); }))
                Schedule.LastSend = now;
        }
        break;
    case 2:
        // SendTime is an age here, not a time of day: 0.25 makes a job wait six hours from the
        // time it carries. The folder is looked through in every cycle, and each job is judged by
        // itself.
        if (Schedule.SendValid)
            guarded([&] { ProcessEmailSend(Schedule.SendTime); });
        break;
    default:
        break;
    }

    if (s->ADrunAt > 0 && Schedule.RunEnabled && InWindow(now, Schedule.RunTime, Schedule.RunEnd) &&
        IsDue(now, Schedule.LastRun, Schedule.RunTime)) {
        env_.LogMessage("Calling ADrun(on time)...");
        if (guarded([&] { StartADrun(); }))
            Schedule.LastRun = now;
    }
    if (s->ADrunAt > 0 && Schedule.LoadEnabled && InWindow(now, Schedule.LoadTime, Schedule.LoadEnd) &&
        IsDue(now, Schedule.LastLoad, Schedule.LoadTime)) {
        env_.LogMessage("Calling ADload(on time)...");
        // The command may still hold the statement of the send log; the load has to begin with one
        // of its own.
        ReleaseCommand();
        if (guarded([&] { StartADload(); }))
            Schedule.LastLoad = now;
    }
}

// A min_age of 0 sends every job regardless of its time.
void TSendEmailThread::ProcessEmailSend(platform::TDateTime min_age)
{
    const std::shared_ptr<const cSETTINGS> snapshot = env_.Settings();
    const cSETTINGS& s = *snapshot;
    if (s.EmailSendFolder.empty())
        return;
    std::string host;
    const std::unique_ptr<platform::SmtpClient> relay = NewMailClient(s, host);
    if (!relay)
        return;
    platform::SmtpClient& client = *relay;

    const platform::TDateTime now = Clock();
    Log(kProcess, "Running now=" + DateTimeText(now) + ", prev=" + DateTimeText(now - min_age));
    client.ResponseTimeout = SmtpTimeout;

    const std::string pattern = s.EmailSendFolder + "/*.snd";
    std::vector<platform::FileInfo> entries;
    if (const platform::DWORD err = platform::FindFiles(pattern, entries)) {
        LastError = err;
        // A missing file or folder just means that no job is waiting, so it is not logged.
        if (err != platform::ERROR_FILE_NOT_FOUND && err != platform::ERROR_PATH_NOT_FOUND)
            Log(kProcess, "FindFirstFile(" + pattern + ") error " + std::to_string(err));
        return;
    }
    std::vector<std::string> jobs;
    for (const platform::FileInfo& entry : entries) {
        if (Terminated())
            break;
        // "12_345.snd" gives three parts and is taken; "note.snd" gives two and is left alone.
        if (!entry.IsFolder() && IsEmailJobName(entry.Name))
            jobs.push_back(s.EmailSendFolder + "/" + entry.Name);
    }
    // All jobs share the client, so a connection that is still open after one job can serve the
    // next.
    for (const std::string& job : jobs)
        SendJob(client, host, job, min_age, s, env_.DataDir);
}

void TSendEmailThread::SendJob(platform::SmtpClient& client, const std::string& host, const std::string& path,
                               platform::TDateTime min_age, const cSETTINGS& s, const std::string& data_dir)
{
    platform::TStringList lines;
    if (!lines.LoadFromFile(path)) {
        Log(kProcess, "Could not load " + path);
        return;
    }
    if (lines.Count() < 3 || lines[0].empty())
        return;
    if (min_age > 0) {
        // "After some time": a job waits until it is that old. A job whose
        // time cannot be read has no age to wait for.
        platform::TDateTime written = 0;
        // With a min_age of 0.25, a job written at 11:38:59 is passed over until 17:38:59.
        if (ParseJobTime(lines[1], written) && Clock() - written < min_age)
            return;
    }

    platform::SmtpMessage message;
    message.Subject = platform::Cp1253ToUtf8(s.SmtpSubject);
    message.From = platform::Cp1253ToUtf8(s.SmtpFrom);
    message.To = Utf8List(SplitAddressList(lines[0]));
    if (message.To.empty())
        return;
    message.Cc = Utf8List(SplitAddressList(s.SmtpCc));
    message.Bcc = Utf8List(SplitAddressList(s.SmtpBcc));

    platform::TStringList body;
    if (!body.LoadFromFile(data_dir + "/smtpbody.htm")) {
        Log(kProcess, std::string("Load body error: ") + platform::ErrorText(platform::GetLastError()));
        return;
    }
    platform::SmtpPart alternatives;
    alternatives.ContentType = "multipart/alternative";
    platform::SmtpPart text, html;
    html.ContentType = "text/html; charset=UTF-8";
    // Converted before the plain copy is made: HtmlToText passes bytes of 128 and above through,
    // so both parts come out as the UTF-8 they declare.
    html.Data = TemplateToUtf8(body.Text());
    text.ContentType = "text/plain; charset=UTF-8";
    HtmlToText(html.Data, text.Data);
    // Mail readers prefer the last alternative they can show, so the plain text must stand before
    // the HTML.
    alternatives.Parts = {text, html};
    platform::SmtpPart pdf;
    pdf.ContentType = "application/pdf";
    pdf.FilePath = ChangeFileExt(path, ".pdf");
    message.Parts = {alternatives, pdf};

    // UpdateSendLog reads this member, so the result of the job before must not linger.
    SentOk = false;
    if (!client.Connected())
        Log(kProcess, "About to connect to: " + host);
    if (client.Send(message))
        SentOk = true;
    else
        Log(kProcess, "TIdSMTP error: " + platform::Utf8ToCp1253(client.ErrorText()));

    // The files go only after a successful send; a failed job stays and is tried again, adding
    // another log row each time. The job file goes first, so that a document which cannot be
    // deleted does not cause a second e-mail.
    if (SentOk) {
        platform::DeleteFile(path);
        platform::DeleteFile(pdf.FilePath);
    }
    std::int32_t station = 0, seq_no = 0;
    if (ParseJobId(lines[2], station, seq_no))
        UpdateSendLog(station, seq_no, lines[0]);
}

// Makes the connection object on first use and returns the same one afterwards, not necessarily
// open: the callers open it. Null when no source is configured or none has that name. alias is the
// name the connection was made for, which keeps the log lines right if the setting changes later.
platform::TADOConnection* TSendEmailThread::EmailConnection(const char* label, std::string& alias)
{
    if (!DbConnection) {
        const std::shared_ptr<const cSETTINGS> s = env_.Settings();
        if (s->ScanEmailDbms.empty()) {
            Log(label, "Email DBMS empty!");
            return nullptr;
        }
        const cPDFINDEX* source = nullptr;
        for (const auto& [number, def] : s->AdoMap) {
            (void)number;
            if (platform::AnsiSameText(def.AdoAlias, s->ScanEmailDbms)) {
                source = &def;
                break;
            }
        }
        if (!source) {
            Log(label, "Email DBMS not found: " + s->ScanEmailDbms);
            return nullptr;
        }
        DbConnection = std::make_unique<platform::TADOConnection>();
        DbConnection->LoginPrompt = false;
        DbConnection->SetConnectionString(source->AdoCoStr);
        db_alias_ = s->ScanEmailDbms;
    }
    alias = db_alias_;
    return DbConnection.get();
}

// Closes the connection but keeps the object, which the next caller opens again. The table set is
// emptied as well, so the tables are looked up anew after a reconnect.
void TSendEmailThread::DropConnection()
{
    DbCommand.reset();
    ensured_.clear();
    if (DbConnection) {
        try {
            DbConnection->Close();
        } catch (const std::exception&) {
            // Closing a connection that is gone already.
        }
    }
}

// Asks the database once per table and remembers the answer until the connection is dropped. Names
// are compared without regard to case. Call it before a transaction begins, as the group load
// does: in MySQL a CREATE TABLE commits the open transaction. The arguments go into the statement
// as they are, so pass constants of the program.
void TSendEmailThread::EnsureTable(const char* table, const char* columns_mysql, const char* columns_mssql)
{
    if (ensured_.count(table))
        return;
    for (const std::string& name : DbConnection->GetTableNames()) {
        if (platform::AnsiSameText(name, table)) {
            ensured_.insert(table);
            return;
        }
    }
    const bool ms_sql = DbConnection->Engine() == platform::TDbEngine::MsSql;
    DbConnection->Execute(std::string("CREATE TABLE ") + table + " (" + (ms_sql ? columns_mssql : columns_mysql) +
                          ")");
    ensured_.insert(table);
}

void TSendEmailThread::UpdateSendLog(std::int32_t station, std::int32_t seq_no, const std::string& recipients)
{
    std::string alias;
    platform::TADOConnection* connection = EmailConnection(kSendLog, alias);
    if (!connection)
        return;
    try {
        if (!connection->Connected())
            connection->Open();
    } catch (const std::exception& e) {
        Log(kSendLog, "ADO connection error for " + alias + ": " + e.what());
        DropConnection();
        return;
    }
    // An Open that threw nothing may still have left the connection closed, so the state is
    // checked again.
    if (!connection->Connected()) {
        Log(kSendLog, "Connection timeout for " + alias);
        return;
    }
    try {
        EnsureTable("orvik_srv_emlog", "EMAIL VARCHAR(2000), SENTOK INT, STATIONID INT, SEQNO INT",
                    "EMAIL NVARCHAR(2000), SENTOK INT, STATIONID INT, SEQNO INT");
        if (!DbCommand)
            DbCommand = std::make_unique<platform::TADOQuery>(connection);
        // Set on each call, since a command that is reused may hold another statement.
        DbCommand->SetSQL("INSERT INTO orvik_srv_emlog (EMAIL, SENTOK, STATIONID, SEQNO) VALUES (:EMAIL, :SENTOK, "
                          ":STATIONID, :SEQNO)");
        DbCommand->Parameters().ParamByName("EMAIL").SetString(recipients);
        DbCommand->Parameters().ParamByName("SENTOK").SetInteger(SentOk ? 1 : 0);
        DbCommand->Parameters().ParamByName("STATIONID").SetInteger(station);
        DbCommand->Parameters().ParamByName("SEQNO").SetInteger(seq_no);
        DbCommand->ExecSQL();
    } catch (const std::exception& e) {
        Log(kSendLog, "ADO error for " + alias + ": " + e.what());
        // The next job then opens the connection again and does not meet the same broken one.
        DropConnection();
    }
}

// Leaves the connection open on success, ready for the caller's transaction; on failure it is
// closed and the command is gone.
bool TSendEmailThread::PrepareDbConnection()
{
    std::string alias;
    platform::TADOConnection* connection = EmailConnection(kPrepare, alias);
    if (!connection)
        return false;
    try {
        if (!connection->Connected())
            connection->Open();
        return true;
    } catch (const std::exception& e) {
        Log(kPrepare, std::string("ADO error: ") + e.what());
        DropConnection();
        return false;
    }
}

// The caller owns the thread; destroying it asks it to stop and waits until the running cycle has
// ended.
std::unique_ptr<platform::TThread> NewSendEmailThread(cENVIRON& env)
{
    return std::make_unique<TSendEmailThread>(env);
}
