/*
 * Turns the filters of the query window into SQL, runs it on the window's own connection and keeps
 * the rows in memory for the grid. FormShow lists the databases and calls DatabaseChanged, which
 * finds the source; LoadPropertyNames then opens the connection if it is closed and fills the
 * property rows. Run takes a snapshot of the fields through Filter, and RunBuilt reads the answer
 * into Result. The queries need that connection open; FormClose shuts it and drops the result and
 * the exported files. Errors from the queries are caught here and shown as messages.
 */
#include "control/dbtools/query/querydb.h"

#include "control/widgets/stationids.h"
#include "platform/base/text.h"
#include "platform/db/db.h"
#include "support/environ/environ.h"
#include "support/environ/msgbox.h"

#include <cmath>
#include <cstdlib>
#include <exception>

namespace {

const char* const kNotConnected = "Connection to database not established!";

// A number as the window reads it from an edit: anything else is 0.
int NumberOrZero(const std::string& text)
{
    const std::string t = platform::Trim(text);
    if (t.empty())
        return 0;
    // strtol stops at the first character it cannot use, and the number counts only if that is the
    // end of the text: "12" gives 12, "12a" gives 0.
    char* end = nullptr;
    const long v = std::strtol(t.c_str(), &end, 10);
    return (end && *end == '\0') ? static_cast<int>(v) : 0;
}

std::string DateText(platform::TDateTime value)
{
    platform::SYSTEMTIME st{};
    if (!platform::DateTimeToSystemTime(value, st))
        return "";
    return platform::FormatSystemTime(st);
}

} // namespace

std::string FieldText(const platform::TField& field)
{
    return field.IsBlob() ? field.AsBytes() : field.AsString();
}

// host_ is declared before con_ and so is initialised first; NewToolConnection must be given the
// member, because the parameter has been moved from by then.
cQUERYDB::cQUERYDB(cENVIRON& env, cDBTOOLHOST host)
    : env_(env), host_(std::move(host)), con_(NewToolConnection(host_))
{
}

cQUERYDB::~cQUERYDB() = default;

void cQUERYDB::FormShow()
{
    Aliases = DatabaseAliases(env_);
    // The database chosen last time stays selected while its index fits the new list; otherwise
    // the first one is taken, or -1 when the list is empty.
    if (DbIndex < 0 || DbIndex >= static_cast<int>(Aliases.size()))
        DbIndex = Aliases.empty() ? -1 : 0;
    // A TDateTime counts days with the time of day as the fraction, so floor gives today at
    // 00:00:00, and 86399/86400 of a day later is 23:59:59.
    const platform::TDateTime today = std::floor(platform::Now());
    FromDate = today;
    ToDate = today + (86399.0 / 86400.0);
    ToTicked = false;
    DatabaseChanged(DbIndex);
    if (View.ShowFiltersPage)
        View.ShowFiltersPage();
}

// Drops what belonged to the previous database before looking up the new one. An index outside the
// list, such as -1, leaves source_ empty and the connection closed.
void cQUERYDB::DatabaseChanged(int index)
{
    DbIndex = index;
    ResetFilterGrid();
    Stations.clear();
    StationText.clear();
    source_.reset();
    if (DbIndex < 0 || DbIndex >= static_cast<int>(Aliases.size())) {
        if (con_->Connected())
            con_->Close();
        return;
    }
    source_ = ListStationIds(Aliases[DbIndex], Stations, *con_);
    if (source_) {
        DbHint = ShownConnectionString(source_->AdoCoStr);
        LoadPropertyNames();
    }
}

// Reloading the names also empties Word and the values typed in the property rows, since
// LoadPropertyNames starts with ResetFilterGrid.
void cQUERYDB::StationChanged(const std::string& text)
{
    StationText = text;
    LoadPropertyNames();
}

void cQUERYDB::ResetFilterGrid()
{
    Word.clear();
    Properties.clear();
}

void cQUERYDB::LoadPropertyNames()
{
    ResetFilterGrid();
    if (!source_) {
        ShowMessage("Database not set!");
        return;
    }
    if (!con_->Connected()) {
        try {
            con_->SetConnectionString(source_->AdoCoStr);
            con_->Open();
        } catch (const std::exception& e) {
            ShowMessage(ErrorText(e));
            return;
        }
    }
    engine_ = source_->dbType;
    DbHint = ShownConnectionString(source_->AdoCoStr);
    Catalog = source_->PdfDbCatalog;
    if (source_->AdoCoStr.empty())
        return;
    RecordsCaption = "Records";
    station_ = NumberOrZero(StationText);
    std::string sql = "SELECT PNAME FROM ORVIK_PNAME";
    if (station_ > 0)
        sql += " WHERE STATIONID=" + std::to_string(station_);
    sql += " ORDER BY PNAME";
    platform::TADOQuery query(con_.get());
    try {
        query.SetSQL(sql);
        const platform::DWORD start = platform::GetTickCount();
        query.Open();
        QueryInfo += (QueryInfo.empty() ? "" : "\n") + std::string("Time for props. = ") +
                     std::to_string(platform::GetTickCount() - start);
        // A failure while reading rows is caught apart from a failure to open: the names read so
        // far stay in the grid.
        try {
            for (; !query.Eof(); query.Next()) {
                const std::string name = platform::Trim(query.Fields(0).AsString());
                if (!name.empty())
                    Properties.push_back({name, "", ""});
            }
        } catch (const std::exception& e) {
            ShowMessage(ErrorText(e));
        }
    } catch (const std::exception& e) {
        ShowMessage(ErrorText(e));
    }
}

cQUERYFILTER cQUERYDB::Filter() const
{
    cQUERYFILTER f;
    f.MsSql = MsSql();
    f.Word = Word;
    f.Properties = Properties;
    f.Station = NumberOrZero(StationText);
    f.SeqFrom = NumberOrZero(SeqFromText);
    f.SeqTo = NumberOrZero(SeqToText);
    f.Source = Source;
    f.FromTicked = FromTicked;
    f.From = DateText(FromDate);
    f.ToTicked = ToTicked;
    f.To = DateText(ToDate);
    return f;
}

// Appends to Result, so the caller must have emptied it. The time measured covers Open alone, not
// the reading of the rows.
void cQUERYDB::RunBuilt(const cBUILTQUERY& built, bool with_timeout)
{
    QueryInfo = built.Sql;
    platform::TADOQuery query(con_.get());
    if (with_timeout)
        query.CommandTimeout = 1800;
    if (View.WaitCursor)
        View.WaitCursor(true);
    try {
        PrepareQuery(query, built);
        const platform::DWORD start = platform::GetTickCount();
        query.Open();
        const platform::DWORD elapsed = platform::GetTickCount() - start;
        for (int i = 0; i < query.FieldCount(); ++i)
            Result.Columns.push_back(query.Fields(i).FieldName());
        for (; !query.Eof(); query.Next()) {
            std::vector<std::string> row;
            for (int i = 0; i < query.FieldCount(); ++i)
                row.push_back(FieldText(query.Fields(i)));
            Result.Rows.push_back(std::move(row));
        }
        Result.Current = Result.Rows.empty() ? -1 : 0;
        ResultHint = "Query done in " + std::to_string(elapsed) + " ms, got " + std::to_string(Result.Rows.size()) +
                     " records";
        QueryInfo += "\n" + ResultHint;
    } catch (const std::exception& e) {
        // Rows read before the failure are thrown away, so the grid never shows part of an answer
        // as if it were whole.
        Result = cRESULTSET{};
        if (View.WaitCursor)
            View.WaitCursor(false);
        ShowMessage(ErrorText(e));
        return;
    }
    if (View.WaitCursor)
        View.WaitCursor(false);
}

void cQUERYDB::RunQuery()
{
    Run(false);
}

void cQUERYDB::RunNoData()
{
    Run(true);
}

// The definition is looked up again by its alias for each run. A run without data leaves engine_
// and station_ as they were and turns the PDF/XPS button off. When the connection is closed the
// method returns before Result is emptied, so the earlier rows stay.
void cQUERYDB::Run(bool no_data)
{
    if (DbIndex < 0 || DbIndex >= static_cast<int>(Aliases.size()))
        return;
    std::int32_t number = 0;
    cPDFINDEX definition;
    if (!FindDatabase(env_, Aliases[DbIndex], number, definition))
        return;
    if (!no_data)
        engine_ = definition.dbType;
    if (View.ShowResultPage)
        View.ShowResultPage();
    if (!con_->Connected()) {
        ShowMessage(kNotConnected);
        return;
    }
    PdfEnabled = !no_data;
    Result = cRESULTSET{};
    const cQUERYFILTER f = Filter();
    if (no_data) {
        RunBuilt(BuildNoDataQuery(f), false);
        return;
    }
    station_ = f.Station;
    RunBuilt(AndMode ? BuildAndQuery(f) : BuildOrQuery(f), true);
}

void cQUERYDB::CountRecords()
{
    RecordsCaption.clear();
    try {
        platform::TADOQuery query(con_.get());
        query.SetSQL("SELECT COUNT(*) NROWS FROM ORVIK_MAIN");
        const platform::DWORD start = platform::GetTickCount();
        query.Open();
        QueryInfo += (QueryInfo.empty() ? "" : "\n") + std::string("Time for count = ") +
                     std::to_string(platform::GetTickCount() - start);
        RecordsCaption = query.Fields(0).AsString() + " records";
    } catch (const std::exception& e) {
        ShowMessage(ErrorText(e));
    }
}

// Both the name and the pattern travel as parameters, so quotes in them cannot alter the SQL.
// GROUP BY returns each value once. After an error the values read so far are returned.
std::vector<std::string> cQUERYDB::LoadValues(const std::string& name, const std::string& like_filter)
{
    std::vector<std::string> values;
    if (View.WaitCursor)
        View.WaitCursor(true);
    try {
        platform::TADOQuery query(con_.get());
        std::string sql = "SELECT PVALUE FROM ORVIK_PROP       WHERE PNAME=:PNAME ";
        if (!like_filter.empty())
            sql += "\n AND PVALUE LIKE :LIKE ";
        sql += "\n GROUP BY PVALUE       ORDER BY PVALUE";
        query.SetSQL(sql);
        query.Parameters().ParamByName("PNAME").SetString(name);
        if (!like_filter.empty())
            query.Parameters().ParamByName("LIKE").SetString(like_filter);
        query.Open();
        for (; !query.Eof(); query.Next())
            values.push_back(query.Fields(0).AsString());
    } catch (const std::exception& e) {
        if (View.WaitCursor)
            View.WaitCursor(false);
        ShowMessage(ErrorText(e));
        return values;
    }
    if (View.WaitCursor)
        View.WaitCursor(false);
    return values;
}

void cQUERYDB::FormClose()
{
    Result = cRESULTSET{};
    try {
        con_->Close();
    } catch (...) {
    }
    // Exported files live as long as the window is open.
    work_.reset();
}

const std::string& cQUERYDB::WorkFolder()
{
    // The folder is made on first use, and again after FormClose has dropped it or if it has no
    // path.
    if (!work_ || work_->Path().empty())
        work_ = std::make_unique<platform::PrivateWorkFolder>("orvik-query");
    return work_->Path();
}
