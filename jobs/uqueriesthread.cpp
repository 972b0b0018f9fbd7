/*
 * Answers the stored queries of one database source on a thread of its own. Execute turns the
 * alias into a source number and claims it, Run connects and reads the pending requests into a
 * list, and Answer takes them one by one from query to CSV, archive, database record and notices.
 * One query object and connection serve the whole run, so each step closes the previous result
 * first. Two process-wide sets, each with its own mutex, hold the existing thread objects, for the
 * shutdown, and the sources in use, against overlapping runs. Database text is handled as code
 * page 1253 and becomes UTF-8 on its way into files and mails.
 */
#include "jobs/uqueriesthread.h"

#include "platform/base/text.h"
#include "platform/base/time.h"
#include "platform/db/db.h"
#include "platform/fs/file.h"
#include "platform/fs/filefind.h"
#include "platform/fs/fileops.h"
#include "platform/net/smtp.h"
#include "support/database/readonlyquery.h"
#include "support/documents/zipwriter.h"
#include "support/environ/environ.h"
#include "support/environ/logstream.h"
#include "support/environ/mailrelay.h"
#include "support/net/mailsettings.h"
#include "support/text/charconv.h"
#include "support/text/pathnames.h"

#include <chrono>
#include <cstdio>
#include <exception>
#include <condition_variable>
#include <mutex>
#include <set>
#include <vector>

namespace {

// Run and Answer log under this label too, not only Execute.
const char kLabel[] = "TUqueriesThread::Execute";
const char kMailLabel[] = "TUqueriesThread::SendEmailForQuery";

// The runs that exist now, so that the program's end can wait for them.
std::mutex runs_mutex;
// Signalled by the destructor of a run after it has left live_runs; StopUserQueries waits on it.
std::condition_variable runs_changed;
std::set<TUqueriesThread*> live_runs;

// The database sources that a run works on now.
std::mutex running_mutex;
// Holds source numbers, not aliases, so two spellings of one alias meet in the same entry. It
// excludes runs within this process only.
std::set<std::int32_t> running_sources;

// Holds a database source for one run; a second run of the same source
// does not get it.
class cSOURCECLAIM {
public:
    explicit cSOURCECLAIM(std::int32_t number) : number_(number)
    {
        std::lock_guard<std::mutex> lock(running_mutex);
        // insert reports true only if the number was absent, so testing and claiming are one step
        // under the lock.
        held_ = running_sources.insert(number).second;
    }
    ~cSOURCECLAIM()
    {
        // Only the holder may remove the number; a refused run would otherwise release the source
        // while the first is still working on it.
        if (held_) {
            std::lock_guard<std::mutex> lock(running_mutex);
            running_sources.erase(number_);
        }
    }
    // A copy would release the same claim a second time.
    cSOURCECLAIM(const cSOURCECLAIM&) = delete;
    cSOURCECLAIM& operator=(const cSOURCECLAIM&) = delete;
    bool Held() const { return held_; }

private:
    std::int32_t number_;
    bool held_ = false;
};

// "yyyy-mm-dd hh:nn:ss" of the local time now.
std::string NowText()
{
    const platform::SYSTEMTIME t = platform::GetLocalTime();
    char text[64];
    std::snprintf(text, sizeof text, "%04u-%02u-%02u %02u:%02u:%02u", t.wYear, t.wMonth, t.wDay, t.wHour, t.wMinute,
                  t.wSecond);
    return text;
}

// Takes an unsigned char so that Greek letters, which lie above 0x7F in code page 1253, don't turn
// negative and get trimmed as control characters.
bool BlankOrControl(unsigned char c)
{
    return c <= 0x20 || c == 0x7F;
}

// Writes text to the file; 0 or the Windows error.
platform::DWORD WriteText(platform::FileHandle& file, const std::string& text)
{
    return file.Write(text.data(), text.size());
}

} // namespace

// For the value `  say "hi"  ` of 12 characters, begin stops at 2 and end at 10, and the line gets
// "say ""hi""" and a comma. Only the ends are trimmed, so a line break inside a value stays within
// its quotes.
std::string UqueryCsvLine(platform::TADOQuery& query)
{
    std::string line;
    for (int i = 0; i < query.FieldCount(); ++i) {
        const std::string value = query.Fields(i).AsString();
        std::size_t begin = 0, end = value.size();
        // A value of nothing but blanks moves begin up to end; the second loop then does nothing
        // and the result is an empty pair of quotes.
        while (begin < end && BlankOrControl(static_cast<unsigned char>(value[begin])))
            ++begin;
        while (end > begin && BlankOrControl(static_cast<unsigned char>(value[end - 1])))
            --end;
        line += '"';
        for (std::size_t k = begin; k < end; ++k) {
            if (value[k] == '"')
                line += '"';
            line += value[k];
        }
        line += "\",";
    }
    line += "\r\n";
    return line;
}

// The run registers itself on construction, before it is resumed, so StopUserQueries counts it
// from the start.
TUqueriesThread::TUqueriesThread(cENVIRON& env, std::string alias) : env_(env), alias_(std::move(alias))
{
    std::lock_guard<std::mutex> lock(runs_mutex);
    live_runs.insert(this);
}

// The thread must have ended before the connections and other members it uses go away. Leaving
// live_runs comes last, because StopUserQueries may return as soon as the set is empty and the
// caller may then tear down the environment.
TUqueriesThread::~TUqueriesThread()
{
    Terminate();
    WaitFor();
    connections_.CloseAll();
    std::lock_guard<std::mutex> lock(runs_mutex);
    live_runs.erase(this);
    runs_changed.notify_all();
}

// Holding runs_mutex during the loop keeps each run from being destroyed while it is told to stop;
// the wait releases it so that the destructors can get in. With no runs it returns true at once.
// After a timeout it returns false and the remaining runs carry on.
bool StopUserQueries(unsigned timeout_ms)
{
    std::unique_lock<std::mutex> lock(runs_mutex);
    for (TUqueriesThread* run : live_runs)
        run->Terminate();
    return runs_changed.wait_for(lock, std::chrono::milliseconds(timeout_ms), [] { return live_runs.empty(); });
}

void TUqueriesThread::Log(const char* label, const std::string& text)
{
    // The stream belongs to the run, so messages of runs working side by side don't mix while
    // being put together.
    log_ << CLR(label) << text;
    env_.LogMessage(log_);
}

void StartUserQueries(cENVIRON& env, const std::string& alias)
{
    auto* thread = new TUqueriesThread(env, alias);
    // Must be set before Resume, since a short run could end first. After Resume the pointer may
    // no longer be valid, so it isn't kept; env has to outlive the run.
    thread->SetFreeOnTerminate(true);
    thread->Resume();
}

void TUqueriesThread::Execute()
{
    const std::shared_ptr<const cSETTINGS> settings = env_.Settings();
    std::int32_t number = -1;
    // The loop goes on after a match, so the last one wins: with source 1 "Sales" and source 2
    // "SALES", number ends as 2.
    for (const auto& [n, source] : settings->AdoMap) {
        if (Terminated())
            return;
        if (platform::AnsiCompareText(source.AdoAlias, alias_) == 0)
            number = n;
    }
    if (number < 0) {
        Log(kLabel, "Could not find database connection: " + alias_);
        return;
    }
    // The claim lasts until Execute returns, so it also covers the closing of the connections.
    cSOURCECLAIM claim(number);
    if (!claim.Held()) {
        // The run before is still answering; it takes what is pending.
        Log(kLabel, "Queries of " + alias_ + " are still being answered by an earlier run");
        return;
    }
    Run(number);
    connections_.CloseAll();
}

void TUqueriesThread::Run(std::int32_t number)
{
    const std::shared_ptr<const cSETTINGS> settings = env_.Settings();
    if (!connections_.ADO_Reset1(number)) {
        Log(kLabel, "vconnections.ADO_Reset1(1) failed!");
        return;
    }
    if (connections_.Map.empty()) {
        Log(kLabel, std::to_string(number) + " not in connections list!");
        return;
    }
    platform::TADOQuery query;
    query.SetConnection(connections_.Map.begin()->second.get());
    // Gives the connection a second chance before the run is given up.
    if (!query.Connection() || !query.Connection()->Connected()) {
        if (!connections_.ADO_Reset1(number)) {
            Log(kLabel, "vconnections.ADO_Reset1(2) failed!");
            return;
        }
        query.SetConnection(connections_.Map.begin()->second.get());
    }
    const auto source = settings->AdoMap.find(number);
    const bool ms_sql = source != settings->AdoMap.end() && source->second.IsMsSql();

    // The requests are copied out before the first is answered, because Answer reuses the query
    // object and would close an open result.
    std::vector<cUXQUERY> requests;
    try {
        query.Close();
        query.SetSQL("SELECT RXID, UQUERY, QRYTITLE FROM orvik_uxquery WHERE QREADY IS NULL OR QREADY = 0 "
                     "ORDER BY CREDAYTIME");
        Log(kLabel, "About to execute: " + query.SQL());
        query.Open();
        for (; !query.Eof(); query.Next()) {
            cUXQUERY request;
            request.RXID = query.FieldByName("RXID").AsInteger();
            request.UQUERY = query.FieldByName("UQUERY").AsString();
            request.QRYTITLE = query.FieldByName("QRYTITLE").AsString();
            requests.push_back(std::move(request));
        }
        query.Close();
        Log(kLabel, "Got " + std::to_string(requests.size()) + " records");
    } catch (const std::exception& e) {
        Log(kLabel, std::string("error on get UQUERY: ") + e.what());
        return;
    }

    // Checked before any request is touched, so if the folder can't be made they all stay pending.
    const std::string folder = settings->UqueriesDir;
    if (!platform::DirectoryExists(folder)) {
        const platform::DWORD err = platform::ForceDirectories(folder);
        if (err != platform::ERROR_SUCCESS) {
            Log(kLabel, std::string("error creating UqueriesDir: ") + platform::ErrorText(err));
            return;
        }
    }
    for (const cUXQUERY& request : requests) {
        // A stop request takes effect between two requests; those not reached stay pending for a
        // later run.
        if (Terminated())
            break;
        Answer(request, query, ms_sql);
    }
}

// A request stays pending if its CSV can't be created or given its title, or if the packing fails.
// If the stored query itself fails, the request is closed with the error text instead.
void TUqueriesThread::Answer(const cUXQUERY& request, platform::TADOQuery& query, bool ms_sql)
{
    const std::shared_ptr<const cSETTINGS> settings = env_.Settings();
    const std::string rxid = std::to_string(request.RXID);

    std::vector<std::string> recipients;
    try {
        query.Close();
        query.SetSQL("SELECT DISTINCT EMAILTO FROM orvik_usrquery WHERE RXID = :RXID");
        query.Parameters().ParamByName("RXID").SetInteger(request.RXID);
        Log(kLabel, "About to execute: " + query.SQL());
        query.Open();
        for (; !query.Eof(); query.Next()) {
            const std::string address = query.Fields(0).AsString();
            if (!address.empty())
                recipients.push_back(address);
        }
        query.Close();
    } catch (const std::exception& e) {
        // Not fatal: the query is still answered, and only the recipients read so far get a
        // notice.
        Log(kLabel, std::string("error on get UQUERY: ") + e.what());
    }

    const std::string base = IncludeTrailingPathDelimiter(settings->UqueriesDir) + rxid;
    const std::string csv = base + ".csv";
    platform::FileHandle file;
    // CREATE_ALWAYS replaces a CSV left by an earlier attempt, so a retry doesn't append to old
    // rows.
    platform::DWORD err = file.Open(csv, platform::GENERIC_WRITE, platform::FILE_SHARE_READ, platform::CREATE_ALWAYS,
                                    platform::FILE_FLAG_SEQUENTIAL_SCAN);
    if (err != platform::ERROR_SUCCESS) {
        Log(kLabel, "Could not create " + csv + ", error " + std::to_string(err));
        return;
    }
    err = WriteText(file, CodePageToUtf8(request.QRYTITLE, 1253) + "\r\n");
    if (err != platform::ERROR_SUCCESS) {
        Log(kLabel, "Could not write Header into " + csv + ", error " + std::to_string(err));
        return;
    }

    try {
        query.Close();
        query.SetSQL("UPDATE orvik_uxquery SET STARTRUN = :STARTRUN WHERE RXID = :RXID");
        query.Parameters().ParamByName("STARTRUN").SetString(NowText());
        query.Parameters().ParamByName("RXID").SetInteger(request.RXID);
        query.ExecSQL();
    } catch (const std::exception& e) {
        Log(kLabel, std::string("error on orvik_uxquery: ") + e.what());
    }

    try {
        query.Close();
        query.SetSQL(request.UQUERY);
        Log(kLabel, "About to execute: " + request.UQUERY);
        // The limit stays set on the shared query object, so it isn't confined to the stored
        // query.
        query.CommandTimeout = settings->UqryTimeout;
        // What a user stored may not change the database.
        OpenReadOnly(query, ms_sql);
        for (; !query.Eof(); query.Next()) {
            err = WriteText(file, CodePageToUtf8(UqueryCsvLine(query), 1253));
            if (err != platform::ERROR_SUCCESS)
                Log(kLabel, "Could not write into " + csv + ", error " + std::to_string(err));
        }
        query.Close();
        // The handle shares the file for reading only, so it is closed before the file is packed
        // and deleted.
        file.Close();

        std::string zip_error;
        ZipEntryMap entries;
        // The key is the name inside the archive and the value the path on disk, so 7.zip holds a
        // plain "7.csv" without folders.
        entries[platform::WideFrom1253(rxid + ".csv")] = platform::WideFrom1253(csv);
        if (!AddFilesToZip(platform::WideFrom1253(base + ".zip"), entries, zip_error)) {
            // The answer stays where it is and the request stays pending,
            // so that the next run packs it again.
            env_.LogMessage("ZIP error: " + zip_error);
            return;
        }
        // Reached only when the archive was written, so there is always one copy of the answer.
        platform::DeleteFile(csv);

        // The inner try keeps a failed update from reaching the outer handler, which would record
        // it as the error of the user's query. The notices are skipped then, and the request stays
        // pending.
        try {
            query.Close();
            query.SetSQL("UPDATE orvik_uxquery SET QREADY = 1, ENDRUN = :ENDRUN WHERE RXID = :RXID");
            query.Parameters().ParamByName("ENDRUN").SetString(NowText());
            query.Parameters().ParamByName("RXID").SetInteger(request.RXID);
            query.ExecSQL();
            // Notices follow the update, so nobody is told about an answer that isn't recorded.
            for (const std::string& address : recipients)
                SendEmailForQuery(request.RXID, address);
        } catch (const std::exception& e) {
            Log(kLabel, std::string("error updating orvik_usrquery: ") + e.what());
        }
    } catch (const std::exception& e) {
        Log(kLabel, std::string("error on get UQUERY: ") + e.what());
        // Setting QREADY to 1 keeps a broken query from being run again each time. The CSV is left
        // with the title and the rows written before the error, and no notice goes out.
        try {
            query.Close();
            query.SetSQL("UPDATE orvik_uxquery SET ENDRUN = :ENDRUN, QREADY = 1, QRESULT = :QRESULT WHERE RXID = :RXID");
            query.Parameters().ParamByName("ENDRUN").SetString(NowText());
            query.Parameters().ParamByName("QRESULT").SetString(std::string(e.what()));
            query.Parameters().ParamByName("RXID").SetInteger(request.RXID);
            query.ExecSQL();
        } catch (const std::exception& e2) {
            Log(kLabel, std::string("error on orvik_uxquery: ") + e2.what());
        }
    }
}

void TUqueriesThread::SendEmailForQuery(std::int32_t rxid, const std::string& address)
{
    const std::shared_ptr<const cSETTINGS> settings = env_.Settings();
    // The relay as the e-mail thread of the database processor reaches it:
    // with the TLS and the login that the settings ask for.
    std::string host;
    // host is filled in by the call and serves only the log line below.
    const std::unique_ptr<platform::SmtpClient> client = NewMailClient(*settings, host);
    if (!client) {
        Log(kMailLabel, "Email host not set!");
        return;
    }
    platform::SmtpMessage message;
    message.From = CodePageToUtf8(settings->SmtpFrom, 1253);
    message.To = {CodePageToUtf8(address, 1253)};
    for (const std::string& cc : SplitAddressList(settings->SmtpCc))
        message.Cc.push_back(CodePageToUtf8(cc, 1253));
    for (const std::string& bcc : SplitAddressList(settings->SmtpBcc))
        message.Bcc.push_back(CodePageToUtf8(bcc, 1253));
    message.Subject = "Your query is ready";
    platform::SmtpPart text;
    text.ContentType = "text/plain; charset=UTF-8";
    text.Data = "Your query with Id=" + std::to_string(rxid) + " is ready!\n\n";
    message.Parts.push_back(text);

    Log(kMailLabel, "About to connect to: " + host);
    // A failed delivery is logged and not repeated, and the remaining recipients still get their
    // turn. The client's error text is UTF-8 and is converted to 1253 for the log.
    if (!client->Send(message))
        Log(kMailLabel, "TIdSMTP error: " + platform::Utf8ToCp1253(client->ErrorText()));
}
