/*
 * Deletes the rows with given property names of one station from ORVIK_PROP and ORVIK_SRC_PROP,
 * batch by batch. FormShow or ComboBoxDbChange first connects to a source and lists its stations;
 * Ok then runs the whole job before it returns. Between batches Pump gives the caller a turn, and
 * a CloseQuery arriving then sets stop_, which the loop checks next. Progress and refusals go to a
 * log of limited length, with LogChanged called after each line.
 */
#include "control/dbtools/cleanup/neglected.h"

#include "control/widgets/stationids.h"
#include "platform/base/text.h"
#include "platform/base/time.h"
#include "platform/proc/application.h"
#include "support/environ/msgbox.h"

#include <cstdio>
#include <cstdlib>

// Only the values are parameters; table and batch size go into the text. With batch 5000 and count
// 2, SQL Server gets DELETE TOP(5000) and other engines LIMIT 5000 at the end, both with PNAME IN
// (:PNAME1, :PNAME2). A count of 0 would give an empty list, so the caller refuses that first.
std::string NeglectedStatement(schema::cENGINE engine, const std::string& table, int batch, std::size_t count)
{
    std::string names;
    for (std::size_t i = 1; i <= count; ++i)
        names += (i > 1 ? ", :PNAME" : ":PNAME") + std::to_string(i);
    const std::string where = " WHERE STATIONID=:STATIONID AND PNAME IN (" + names + ")";
    if (engine == schema::cENGINE::MsSql)
        return "DELETE TOP(" + std::to_string(batch) + ") FROM " + table + where;
    return "DELETE FROM " + table + where + " LIMIT " + std::to_string(batch);
}

namespace {

// The text read as a whole number; false when it is none.
bool ReadNumber(const std::string& text, long long& value)
{
    const std::string t = platform::Trim(text);
    if (t.empty())
        return false;
    char* end = nullptr;
    value = std::strtoll(t.c_str(), &end, 10);
    // The whole text must be used up: "12a" stops at the a and is refused, while a sign is
    // accepted.
    return end && *end == '\0';
}

} // namespace

cNEGLECTED::cNEGLECTED(cENVIRON& env, cDBTOOLHOST host)
    : env_(env), host_(std::move(host)), connection_(NewToolConnection(host_))
{
}

cNEGLECTED::~cNEGLECTED()
{
    CloseConnection(connection_.get());
}

void cNEGLECTED::FormShow()
{
    running_ = false;
    stop_ = false;
    Aliases = DatabaseAliases(env_);
    DbIndex = KeptIndex(DbIndex, Aliases.size());
    Station.clear();
    Stations.clear();
    source_.reset();
    // Stations are listed but none is chosen, unlike after a change of database, so Ok deletes
    // nothing until a station is set.
    if (DbIndex >= 0)
        source_ = ListStationIds(Aliases[static_cast<std::size_t>(DbIndex)], Stations, *connection_);
}

void cNEGLECTED::ComboBoxDbChange(int index)
{
    // The old station and source are dropped before the range check, so an invalid index leaves
    // nothing a later Ok could run on.
    DbIndex = index;
    Station.clear();
    source_.reset();
    Stations.clear();
    if (index < 0 || index >= static_cast<int>(Aliases.size()))
        return;
    source_ = ListStationIds(Aliases[static_cast<std::size_t>(index)], Stations, *connection_);
    if (!Stations.empty())
        Station = Stations.front();
}

void cNEGLECTED::Ok()
{
    // Pump can let a second click in while the job runs; it must not start another job or clear
    // the log.
    if (running_)
        return;
    Log.clear();
    if (LogChanged)
        LogChanged();
    running_ = true;
    stop_ = false;
    DeleteNeglected();
    running_ = false;
}

bool cNEGLECTED::CloseQuery()
{
    // While a job runs the answer is no, but the job is told to stop; closing works once it has
    // returned. A batch already sent to the database is finished first.
    stop_ = true;
    return !running_;
}

void cNEGLECTED::AddLogLine(const std::string& text)
{
    platform::SYSTEMTIME now{};
    platform::DateTimeToSystemTime(platform::Now(), now);
    char stamp[24];
    std::snprintf(stamp, sizeof stamp, "%02u:%02u:%02u", unsigned{now.wHour}, unsigned{now.wMinute},
                  unsigned{now.wSecond});
    Log.push_back(std::string(stamp) + " " + text);
    while (Log.size() > static_cast<std::size_t>(kMaxLogLines))
        Log.pop_front();
    if (LogChanged)
        LogChanged();
}

void cNEGLECTED::DeleteNeglected()
{
    long long station = 0;
    const bool chosen = ReadNumber(Station, station);
    std::vector<std::string> names;
    if (NeglectedNames) {
        for (const std::string& caption : NeglectedNames()) {
            const std::string name = platform::Trim(caption);
            if (!name.empty())
                names.push_back(name);
        }
    }
    long long batch = 0;
    // An unreadable batch size becomes 0 and so meets the same refusal as 999; 1000 is the
    // smallest that runs.
    if (!ReadNumber(Batch, batch))
        batch = 0;
    if (batch < 1000) {
        ShowMsgBox("Nrec < 1000", platform::MB_OK | platform::MB_ICONWARNING | platform::MB_TOPMOST);
        return;
    }
    // Without a station the job would clean station 0; without a name the
    // statement would be no statement. Neither runs.
    if (!chosen) {
        AddLogLine("No station chosen: nothing deleted");
        return;
    }
    if (names.empty()) {
        AddLogLine("The list of neglected names is empty: nothing deleted");
        return;
    }
    if (!source_ || !connection_->Connected()) {
        AddLogLine("Not connected to a database: nothing deleted");
        return;
    }
    const schema::cENGINE engine = schema::EngineOf(source_->dbType);
    // The cap keeps the conversion to int in range.
    const int rows_per_batch = batch > 1000000000 ? 1000000000 : static_cast<int>(batch);
    std::int64_t total = 0;
    for (const char* table : {"ORVIK_PROP", "ORVIK_SRC_PROP"}) {
        if (stop_)
            break;
        platform::TADOQuery command(connection_.get());
        command.SetSQL(NeglectedStatement(engine, table, rows_per_batch, names.size()));
        command.CommandTimeout = kCommandTimeout;
        for (;;) {
            if (Pump)
                Pump();
            // Checked right after Pump, so no further batch starts after a stop; the outer loop
            // then skips the second table.
            if (stop_)
                break;
            std::int64_t rows = 0;
            try {
                command.Parameters().ParamByName("STATIONID").SetInteger(station);
                for (std::size_t i = 0; i < names.size(); ++i)
                    command.Parameters().ParamByName("PNAME" + std::to_string(i + 1)).SetString(names[i]);
                rows = command.ExecSQL();
            } catch (const std::exception& e) {
                // An error ends the whole job: the next table is not tried and the closing line is
                // not written.
                AddLogLine(ErrorText(e));
                AddLogLine(command.SQL());
                AddLogLine("Stop");
                return;
            }
            if (rows < 0)
                rows = 0;
            total += rows;
            char line[200];
            std::snprintf(line, sizeof line, "%s: deleted %lld rows for combined, total %lld", table,
                          static_cast<long long>(rows), static_cast<long long>(total));
            AddLogLine(line);
            // A batch that is not full means the table has no more matches. With batches of 5000,
            // 12000 rows go as 5000, 5000 and 2000; exactly 10000 need a third pass that deletes
            // 0. The total runs on across both tables.
            if (rows != rows_per_batch)
                break;
        }
    }
    AddLogLine("End of job");
}
