// The directory groups of the e-mail thread: the daily start of the export
// program "AD.exe" and the load of its output "ad_out.txt" into
// orvik_ad_groups.
//
// The export program lies in the program folder, is started with the
// output file's path as its only argument and is not waited for; it holds
// the named mutex "Global\TESK_AD" while it runs, so the thread neither
// starts a second copy nor reads the file while it is still being written.
//
// The output is a text of lines: "[group]" starts a group, every other line
// (an empty one too) is a user of the current group, loaded once per group.
// The load replaces this station's rows in one transaction: a load that
// fails or is stopped leaves the previous rows, and the file, as they were.
#include "dbprocessor/mail/sendemailthread.h"

#include "platform/base/stringlist.h"
#include "platform/base/text.h"
#include "platform/fs/filefind.h"
#include "platform/fs/fileops.h"
#include "platform/ipc/named_mutex.h"
#include "platform/proc/process.h"

#include <exception>
#include <set>

namespace {

const char kRun[] = "TSendEmailThread::StartADrun";
const char kLoad[] = "TSendEmailThread::StartADload";
const char kDelete[] = "TSendEmailThread::DeleteOldRecords";
const char kInsert[] = "TSendEmailThread::UpdateADvalue";
const char kMutex[] = "Global\\TESK_AD";

std::string OutputPath(const cSETTINGS& s)
{
    std::string folder = platform::WideTo1253(s.TempAscii);
    while (folder.size() > 1 && folder.back() == '/')
        folder.pop_back();
    return folder + "/ad_out.txt";
}

} // namespace

bool TSendEmailThread::ADexeIsRunning()
{
    return platform::IsNamedMutexHeld(kMutex);
}

void TSendEmailThread::StartADrun()
{
    const std::shared_ptr<const cSETTINGS> s = env_.Settings();
    const std::string program = env_.ExeDir + "/AD.exe";
    if (!platform::FileExists(program)) {
        Log(kRun, program + " not found");
        return;
    }
    if (ADexeIsRunning()) {
        Log(kRun, "AD.exe still running");
        return;
    }
    platform::Process export_run;
    if (const platform::DWORD err = export_run.Start({program, OutputPath(*s)})) {
        LastError = err;
        Log(kRun, "CreateProcess() error " + std::to_string(err));
    }
    // Not waited for: it runs on by itself and the load comes later.
}

std::vector<cADROW> ReadAdGroups(const std::vector<std::string>& lines)
{
    std::vector<cADROW> rows;
    std::string group;
    std::set<std::string> seen;
    for (const std::string& line : lines) {
        if (line.size() >= 2 && line.front() == '[' && line.back() == ']') {
            group = line.substr(1, line.size() - 2);
            seen.clear();
            continue;
        }
        if (seen.insert(line).second)
            rows.push_back({group, line});
    }
    return rows;
}

void TSendEmailThread::StartADload()
{
    const std::shared_ptr<const cSETTINGS> s = env_.Settings();
    const std::string path = OutputPath(*s);
    if (ADexeIsRunning()) {
        Log(kLoad, "AD.exe still running");
        return;
    }
    platform::TStringList lines;
    if (!platform::FileExists(path) || !lines.LoadFromFile(path)) {
        env_.LogMessage("Could not open AD results file!");
        return;
    }
    if (!PrepareDbConnection())
        return;
    try {
        EnsureTable("orvik_ad_groups", "STATIONID INT, AD_GROUP VARCHAR(256), AD_USER VARCHAR(256)",
                    "STATIONID INT, AD_GROUP NVARCHAR(256), AD_USER NVARCHAR(256)");
        DbConnection->BeginTrans();
    } catch (const std::exception& e) {
        Log(kLoad, std::string("BeginTrans() error: ") + e.what());
        DropConnection();
        return;
    }
    auto roll_back = [this] {
        try {
            DbConnection->RollbackTrans();
        } catch (const std::exception&) {
            // The rows stay as they were either way.
        }
    };
    if (!DeleteOldRecords()) {
        roll_back();
        return;
    }
    // The first insert makes a command with its own statement.
    ReleaseCommand();

    for (const cADROW& row : ReadAdGroups(lines.Items())) {
        if (Terminated()) {
            roll_back();
            return;
        }
        if (!UpdateADvalue(row.Group, row.User)) {
            roll_back();
            return;
        }
    }
    try {
        DbConnection->CommitTrans();
    } catch (const std::exception& e) {
        Log(kLoad, std::string("CommitTrans() error: ") + e.what());
        // A commit that failed leaves no transaction open behind it.
        roll_back();
        DropConnection();
        return;
    }
    platform::DeleteFile(path);
}

bool TSendEmailThread::DeleteOldRecords()
{
    try {
        if (!DbCommand)
            DbCommand = std::make_unique<platform::TADOQuery>(DbConnection.get());
        DbCommand->SetSQL("DELETE FROM orvik_ad_groups WHERE STATIONID = :STATIONID");
        DbCommand->Parameters().ParamByName("STATIONID").SetInteger(env_.Settings()->StationId);
        DbCommand->ExecSQL();
        return true;
    } catch (const std::exception& e) {
        Log(kDelete, std::string("ADO error: ") + e.what());
        return false;
    }
}

bool TSendEmailThread::UpdateADvalue(const std::string& group, const std::string& user)
{
    try {
        if (!DbCommand) {
            DbCommand = std::make_unique<platform::TADOQuery>(DbConnection.get());
            DbCommand->SetSQL("INSERT INTO orvik_ad_groups (STATIONID, AD_GROUP, AD_USER) VALUES (:STATIONID, "
                              ":AD_GROUP, :AD_USER)");
            DbCommand->SetPrepared(true);
        }
    } catch (const std::exception& e) {
        Log(kInsert, std::string("ADO error: ") + e.what());
        return false;
    }
    try {
        // Never reconnected here: a connection lost in the middle of the
        // load took its transaction with it.
        DbCommand->Parameters().ParamByName("STATIONID").SetInteger(env_.Settings()->StationId);
        DbCommand->Parameters().ParamByName("AD_GROUP").SetString(group);
        DbCommand->Parameters().ParamByName("AD_USER").SetString(user);
        DbCommand->ExecSQL();
        return true;
    } catch (const std::exception& e) {
        Log(kInsert, std::string("ADO error: ") + e.what());
        return false;
    }
}
