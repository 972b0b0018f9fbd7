// The database tools of the control program at 10,000 and 100,000 filed
// documents, each beside the plain SQL a database administrator would write
// for the same result.
//
// For each size a database of its own on the test services' MariaDB
// (ORVIK_TEST_MYSQL_*; source $ORVIK_SVC_DIR/env first) is filled by the
// database processor "orvikdb" of the build, running on a scratch root:
// invoices of a few lines (a dozen words each) with nine properties, the
// first 10,000 of station 1 filed today, the others of station 2, whose
// capture day is then moved back ten days, so that the tools that work on
// a station or on the days up to today meet 10,000 documents in either
// database. The tools run as the control program runs them, through their
// window models, on a settings root of their own:
//
// - Query: the OR form with one word and two properties ("Query database"),
//   beside the same SELECT written directly; and the same query without the
//   word index's index ORVIK_LEX (WID, STATIONID, SEQNO), as it ran before
//   the table maker made it. Each query is timed the second time it runs.
// - Rebuild: "All properties" of station 1 ("Remake Properties", one
//   transaction a document), beside the same work by hand: for each
//   document a transaction of one DELETE and one multi-row INSERT of the
//   properties its text gives.
// - Transfer: the documents of today to a second, empty database ("Transfer
//   Database", a transaction a document), beside the same work by hand: for
//   each document its row, properties and words read from the source and
//   written at the destination (the words with INSERT IGNORE and INSERT ...
//   SELECT) in a transaction of its own.
// - Deletion: the range of station 1 ("Delete (old) records", one
//   transaction), beside the three DELETE statements in one transaction.
// For the rebuild and the transfer the set-based SQL that writes the same
// rows for all documents at once, in one transaction, is measured too: the
// tools commit each document on its own, so that a stop or a failure never
// undoes another, and that costs what the commits cost.
//
// Each benchmark reports its time; the program then prints each tool's time
// as a multiple of the plain SQL's, and the query's speed-up by the index.
// ORVIK_BENCH_SIZES ("10000,100000" by default) chooses the sizes;
// ORVIK_BENCH_KEEP=1 keeps the databases for a look afterwards.
#include "control/dbtools/deletion/delrecords.h"
#include "control/dbtools/query/querydb.h"
#include "control/dbtools/rebuild/reprop.h"
#include "control/dbtools/transfer/transferdb.h"
#include "platform/base/text.h"
#include "platform/db/db.h"
#include "platform/proc/process.h"
#include "support/environ/environ.h"
#include "support/environ/msgbox.h"
#include "support/schema/schema.h"
#include "support/text/strutil.h"

#include "bench_mysql.h"
#include "rate_collector.h"

#include <benchmark/benchmark.h>

#include <algorithm>
#include <chrono>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <map>
#include <memory>
#include <sstream>
#include <string>
#include <thread>
#include <unistd.h>
#include <vector>

namespace fs = std::filesystem;

namespace {

constexpr int kStationDocuments = 10000;
constexpr int kRowsPerStatement = 1000;

std::vector<int> Sizes()
{
    std::vector<int> sizes;
    std::stringstream list(BenchEnv("ORVIK_BENCH_SIZES").empty() ? "10000,100000" : BenchEnv("ORVIK_BENCH_SIZES"));
    for (std::string item; std::getline(list, item, ',');)
        if (std::atoi(item.c_str()) >= kStationDocuments)
            sizes.push_back(std::atoi(item.c_str()));
    return sizes;
}

// --- The documents -------------------------------------------------------------

std::string Customer(int n)
{
    return "C" + std::to_string(n % 500);
}
std::string Total(int n)
{
    return std::to_string(n % 97) + ",00";
}
std::string Item(int n, int line)
{
    return "W" + std::to_string((n * 7 + line * 613) % 2000);
}

// An invoice as the form reads it: the number on line 2, the customer in
// the first 20 columns of line 3 and the total after them; three items.
std::string Text(int n)
{
    std::string customer = Customer(n);
    customer.resize(20, ' ');
    std::string text = "INVOICE\r\nN-" + std::to_string(n) + "\r\n" + customer + Total(n) + "\r\n";
    for (int line = 1; line <= 3; ++line)
        text += "ITEM " + Item(n, line) + " X " + std::to_string(line + n % 5) + "\r\n";
    return text;
}

// What the form finds in the text: the properties of "All properties".
std::vector<std::pair<std::string, std::string>> FormProperties(int n)
{
    return {{"CUSTOMER", Customer(n)}, {"NUMBER", "N-" + std::to_string(n)}, {"TOTAL", Total(n)}};
}

// The fields of the invoice's form as the processor hands them over: nine
// properties besides the row's own source, id and date.
constexpr int kPropertiesPerDocument = 9;
std::string IndexFile(int n)
{
    std::string lines = "Source=Sales\r\nDOCID=B-" + std::to_string(n) + "\r\nDOCDATE=2024-02-01\r\nNUMBER=N-" +
                        std::to_string(n) + "\r\nCUSTOMER=" + Customer(n) + "\r\nTOTAL=" + Total(n) +
                        "\r\nKIND=" + (n % 2 ? "A" : "B") + "\r\nAFM=" + std::to_string(90000000 + n % 5000) +
                        "\r\nINVDATE=" + std::to_string(1 + n % 28) + "/02/2024\r\n";
    for (int line = 1; line <= 3; ++line)
        lines += "ITEM" + std::to_string(line) + "=" + Item(n, line) + "\r\n";
    return lines;
}

const char* const kForm =
    "<?xml version=\"1.0\" encoding=\"utf-8\"?>\n<orvik>\n"
    "<Transformation cpi=\"10.000000\" lpi=\"6.000000\" marginLeft=\"0\" marginTop=\"0\"/>\n"
    "<Text Font=\"161;0;Arial;14;1;0;0;0;\" Out_Height=\"100\" Out_Width=\"700\" Out_X=\"100\" Out_Y=\"150\" "
    "Text=\"INVOICE\"/>\n"
    "<Source Col=\"1\" FieldName=\"NUMBER\" Line=\"2\" Width=\"10\" Out_Height=\"60\" Out_Width=\"600\" Out_X=\"150\" "
    "Out_Y=\"450\"/>\n"
    "<Source Col=\"1\" FieldName=\"CUSTOMER\" Line=\"3\" Width=\"20\" Out_Height=\"60\" Out_Width=\"600\" "
    "Out_X=\"150\" Out_Y=\"550\"/>\n"
    "<Source Col=\"21\" FieldName=\"TOTAL\" Line=\"3\" Width=\"10\" Out_Height=\"60\" Out_Width=\"600\" Out_X=\"150\" "
    "Out_Y=\"650\"/>\n</orvik>\n";

// The query's word and properties: the number of one invoice (its LIKE
// pattern meets it and the numbers that begin with it), and a customer or
// a kind.
std::string Word(int documents)
{
    return "N-" + std::to_string(documents - 5783);
}
const std::pair<const char*, const char*> kProperties[] = {{"CUSTOMER", "C217"}, {"KIND", "A"}};

// --- A database and the root of the programs -------------------------------------

int MsgBoxAnswer(platform::HWND, const char*, const char*, unsigned)
{
    return platform::IDYES;
}

// A database of the benchmark's own with the document tables, and a
// connection to it.
class cDATABASE {
public:
    explicit cDATABASE(std::string name) : db_(std::move(name))
    {
        Make();
        connection_.SetConnectionString(db_.Odbc());
        connection_.Open();
    }
    // Empty again, with the document tables.
    void Make()
    {
        db_.MakeEmpty();
        platform::TADOConnection c;
        c.SetConnectionString(db_.Odbc());
        c.Open();
        schema::MakeNewDatabase(c, schema::cENGINE::MySql);
    }
    const std::string& Name() const { return db_.Name(); }
    std::string Odbc() const { return db_.Odbc(); }
    platform::TADOConnection& Connection() { return connection_; }
    std::string Scalar(const std::string& sql) { return BenchScalar(connection_, sql); }

private:
    cBENCHDB db_;
    // Closed before its database is dropped.
    platform::TADOConnection connection_;
};

// One size: its database filled by orvikdb, a destination for the
// transfer, and the settings the tools read.
class cSITE {
public:
    explicit cSITE(int documents)
        : documents_(documents),
          root_(fs::temp_directory_path().string() + "/orvik_bench_dbtools." + std::to_string(getpid()) + "." +
                std::to_string(documents)),
          db_("orvik_bdt" + std::to_string(getpid()) + "_" + std::to_string(documents)),
          dest_("orvik_bdt" + std::to_string(getpid()) + "_" + std::to_string(documents) + "_to")
    {
        fs::remove_all(root_);
        for (const char* folder : {"root", "data", "stage", "spool", "rdbms", "forms"})
            fs::create_directories(root_ + "/" + folder);
        std::ofstream(root_ + "/forms/invoice.xml") << kForm;
        std::ofstream(root_ + "/settings.reg")
            << "REGEDIT4\n\n[HKEY_LOCAL_MACHINE\\Software\\Tesk Marlov\\Orvik]\n\"StationId\"=dword:00000001\n"
            << "\"TempAscii\"=\"" << root_ << "/spool\"\n\"RdbmsTempDir\"=\"" << root_ << "/rdbms\"\n\n"
            << "[HKEY_LOCAL_MACHINE\\Software\\Tesk Marlov\\Orvik\\ADO\\1]\n\"AdoAlias\"=\"Bench\"\n"
            << "\"dbType\"=\"mysql\"\n\"AdoCoStr\"=\"" << db_.Odbc() << "\"\n\"PdfDbCatalog\"=\"\"\n\n"
            << "[HKEY_LOCAL_MACHINE\\Software\\Tesk Marlov\\Orvik\\ADO\\2]\n\"AdoAlias\"=\"Second\"\n"
            << "\"dbType\"=\"mysql\"\n\"AdoCoStr\"=\"" << dest_.Odbc() << "\"\n\"PdfDbCatalog\"=\"\"\n\n"
            << "[HKEY_LOCAL_MACHINE\\Software\\Tesk Marlov\\Orvik\\maps\\1]\n\"Alias\"=\"Invoices\"\n"
            << "\"TxtDbPref\"=dword:00000001\n\n"
            << "[HKEY_LOCAL_MACHINE\\Software\\Tesk Marlov\\Orvik\\maps\\1\\Copy]\n\"XmlFile\"=\"" << root_
            << "/forms/invoice.xml\"\n";
        options_.Environment = {{"ORVIK_ROOT", root_ + "/root"}, {"TESKLOGD", root_ + "/data"}};
        platform::Process reg;
        reg.Start({ORVIK_PROGRAM_BIN "/orvikreg", "import", root_ + "/settings.reg"}, options_);
        reg.Wait(30000);
        File();
        // This program's tools read the same root.
        setenv("ORVIK_ROOT", (root_ + "/root").c_str(), 1);
        setenv("TESKLOGD", (root_ + "/data").c_str(), 1);
        env_ = std::make_unique<cENVIRON>();
        TheEnviron = env_.get();
        MsgBoxHook = MsgBoxAnswer;
        // Station 1 as filed, for the deletions to put back.
        for (const char* table : {"ORVIK_MAIN", "ORVIK_PROP", "ORVIK_LEX"}) {
            db_.Connection().Execute(std::string("CREATE TABLE KEPT_") + table + " LIKE " + table);
            db_.Connection().Execute(std::string("INSERT INTO KEPT_") + table + " SELECT * FROM " + table +
                                     " WHERE STATIONID=1");
        }
    }
    ~cSITE()
    {
        TheEnviron = nullptr;
        env_.reset();
        fs::remove_all(root_);
    }

    int Documents() const { return documents_; }
    cENVIRON& Environ() { return *env_; }
    cDATABASE& Db() { return db_; }
    cDATABASE& Destination() { return dest_; }
    const std::string& Error() const { return error_; }

    // Station 1 as it was filed.
    void PutStationBack()
    {
        for (const char* table : {"ORVIK_MAIN", "ORVIK_PROP", "ORVIK_LEX"}) {
            db_.Connection().Execute(std::string("DELETE FROM ") + table + " WHERE STATIONID=1");
            db_.Connection().Execute(std::string("INSERT INTO ") + table + " SELECT * FROM KEPT_" + table);
        }
    }

private:
    // The documents through orvikdb: the hand-off sets moved into its
    // hand-off folder at once, filed when the last properties are there.
    void File()
    {
        for (int n = 1; n <= documents_; ++n) {
            const std::string key = n <= kStationDocuments ? std::to_string(n) : "2-" + std::to_string(n);
            const std::string stem = root_ + "/stage/!orvik_" + key + "_0";
            std::ofstream(stem + ".dbt", std::ios::binary) << Text(n);
            std::ofstream(stem + ".dbi", std::ios::binary) << IndexFile(n);
        }
        platform::Process orvikdb;
        orvikdb.Start({ORVIK_PROGRAM_BIN "/orvikdb"}, options_);
        while (!fs::is_directory(root_ + "/rdbms/1"))
            std::this_thread::sleep_for(std::chrono::milliseconds(20));
        for (const auto& e : fs::directory_iterator(root_ + "/stage"))
            fs::rename(e.path(), root_ + "/rdbms/1/" + e.path().filename().string());
        const std::string want = std::to_string(documents_ * kPropertiesPerDocument);
        const auto start = std::chrono::steady_clock::now();
        while (db_.Scalar("SELECT COUNT(*) FROM ORVIK_PROP") != want || !fs::is_empty(root_ + "/rdbms/1")) {
            if (std::chrono::steady_clock::now() - start > std::chrono::hours(1)) {
                error_ = "orvikdb did not file every document within an hour";
                break;
            }
            std::this_thread::sleep_for(std::chrono::milliseconds(200));
        }
        orvikdb.Terminate(30000);
        std::printf("filed %d documents in %.0f s\n", documents_,
                    std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count());
        db_.Connection().Execute("UPDATE ORVIK_MAIN SET CREDAYTIME = CREDAYTIME - INTERVAL 10 DAY WHERE STATIONID=2");
        // The statistics as the server settles them after a bulk load, not
        // as the load left them: with those the optimizer may take a
        // document's properties by station alone and a query without the
        // word index's index runs for minutes or for seconds by chance.
        BenchScalar(db_.Connection(), "ANALYZE TABLE ORVIK_MAIN, ORVIK_PROP, ORVIK_LEX, ORVIK_WORD");
    }

    int documents_;
    std::string root_;
    cDATABASE db_;
    cDATABASE dest_;
    platform::ProcessOptions options_;
    std::unique_ptr<cENVIRON> env_;
    std::string error_;
};

cSITE* Site(benchmark::State& state)
{
    static std::map<int, std::unique_ptr<cSITE>> sites;
    if (BenchEnv("ORVIK_TEST_MYSQL_PORT").empty()) {
        state.SkipWithError("ORVIK_TEST_MYSQL_* not set: start the test services and source their env");
        return nullptr;
    }
    const int size = static_cast<int>(state.range(0));
    if (!sites.count(size)) {
        // One site at a time: a size's databases go before the next's.
        sites.clear();
        sites[size] = std::make_unique<cSITE>(size);
    }
    const std::unique_ptr<cSITE>& site = sites[size];
    if (!site->Error().empty()) {
        state.SkipWithError(site->Error().c_str());
        return nullptr;
    }
    return site.get();
}

double Seconds(std::chrono::steady_clock::time_point since)
{
    return std::chrono::duration<double>(std::chrono::steady_clock::now() - since).count();
}

void Report(benchmark::State& state, double seconds, std::int64_t rows)
{
    state.SetIterationTime(seconds);
    state.counters["seconds"] = seconds;
    state.counters["rows"] = static_cast<double>(rows);
}

// --- Query -------------------------------------------------------------------------

void RunToolQuery(benchmark::State& state, bool word_index)
{
    cSITE* site = Site(state);
    if (!site)
        return;
    platform::TADOConnection& c = site->Db().Connection();
    if (!word_index)
        c.Execute("DROP INDEX K2 ON ORVIK_LEX");
    for (auto _ : state) {
        cQUERYDB query(site->Environ(), cDBTOOLHOST{});
        query.FormShow();
        query.FromTicked = false;
        query.Word = Word(site->Documents());
        // Each name's first grid row (a name is listed once a station).
        for (const auto& [name, value] : kProperties)
            for (cPROPFILTER& p : query.Properties)
                if (p.Name == name) {
                    p.From = value;
                    break;
                }
        // Timed the second time, as the plain SQL is: the first reads the
        // tables into the server's memory.
        query.RunQuery();
        const auto start = std::chrono::steady_clock::now();
        query.RunQuery();
        Report(state, Seconds(start), static_cast<std::int64_t>(query.Result.Rows.size()));
        query.FormClose();
    }
    if (!word_index)
        c.Execute(schema::IndexStatements().back());
}

void BM_QueryTool(benchmark::State& state)
{
    RunToolQuery(state, true);
}

void BM_QueryToolWithoutWordIndex(benchmark::State& state)
{
    RunToolQuery(state, false);
}

void BM_QueryPlainSql(benchmark::State& state)
{
    cSITE* site = Site(state);
    if (!site)
        return;
    std::string like = Word(site->Documents());
    NormalizeWord(like.data());
    like = "%" + std::string(like.c_str()) + "%";
    auto run = [&] {
        platform::TADOQuery q(&site->Db().Connection());
        q.SetSQL("SELECT DISTINCT M.STATIONID, M.SEQNO, M.CREDAYTIME, M.PDFZIP, LENGTH(M.TEXTIN) TLEN, "
                 "LENGTH(M.PDFOUT) PDFLEN FROM ORVIK_WORD W JOIN ORVIK_LEX L ON L.WID=W.WID "
                 "JOIN ORVIK_MAIN M ON M.STATIONID=L.STATIONID AND M.SEQNO=L.SEQNO "
                 "JOIN ORVIK_PROP P ON P.STATIONID=M.STATIONID AND P.SEQNO=M.SEQNO "
                 "WHERE W.WSTR LIKE :LIKE AND ((P.PNAME=:N1 AND P.PVALUE=:V1) OR (P.PNAME=:N2 AND P.PVALUE=:V2)) "
                 "ORDER BY M.CREDAYTIME DESC, M.STATIONID, M.SEQNO DESC");
        q.Parameters().ParamByName("LIKE").SetString(like);
        q.Parameters().ParamByName("N1").SetString(kProperties[0].first);
        q.Parameters().ParamByName("V1").SetString(kProperties[0].second);
        q.Parameters().ParamByName("N2").SetString(kProperties[1].first);
        q.Parameters().ParamByName("V2").SetString(kProperties[1].second);
        q.Open();
        return static_cast<std::int64_t>(q.RecordCount());
    };
    for (auto _ : state) {
        run();
        const auto start = std::chrono::steady_clock::now();
        const std::int64_t rows = run();
        Report(state, Seconds(start), rows);
    }
}

// --- Rebuild -----------------------------------------------------------------------

void BM_RebuildTool(benchmark::State& state)
{
    cSITE* site = Site(state);
    if (!site)
        return;
    for (auto _ : state) {
        cREPROP model(site->Environ(), cDBTOOLHOST{});
        model.FormShow();
        model.StrIdIndex = 0;
        model.ComboStrIdChange();
        model.StationText = "1";
        model.What = static_cast<int>(cREPROPWHAT::AllProperties);
        const auto start = std::chrono::steady_clock::now();
        model.BitBtnOkClick();
        Report(state, Seconds(start),
               std::atoll(site->Db().Scalar("SELECT COUNT(*) FROM ORVIK_PROP WHERE STATIONID=1").c_str()));
    }
}

// One INSERT of the properties the form gives the documents first to last
// of station 1, the texts bound.
void InsertFormProperties(platform::TADOQuery& insert, int first, int last)
{
    std::string sql = "INSERT INTO ORVIK_PROP (STATIONID, SEQNO, PNAME, PVALUE) VALUES ";
    std::vector<std::string> texts;
    for (int n = first; n <= last; ++n)
        for (const auto& [name, value] : FormProperties(n)) {
            const std::string k = std::to_string(texts.size() / 2);
            sql += (texts.empty() ? "(1, " : ", (1, ") + std::to_string(n) + ", :N" + k + ", :V" + k + ")";
            texts.push_back(name);
            texts.push_back(value);
        }
    insert.SetSQL(sql);
    for (std::size_t k = 0; k < texts.size(); ++k)
        insert.Parameters()[static_cast<int>(k)].SetString(texts[k]);
    insert.ExecSQL();
}

void BM_RebuildSetBasedSql(benchmark::State& state)
{
    cSITE* site = Site(state);
    if (!site)
        return;
    platform::TADOConnection& c = site->Db().Connection();
    for (auto _ : state) {
        const auto start = std::chrono::steady_clock::now();
        c.BeginTrans();
        c.Execute("DELETE FROM ORVIK_PROP WHERE STATIONID=1");
        platform::TADOQuery insert(&c);
        for (int first = 1; first <= kStationDocuments; first += kRowsPerStatement / 3)
            InsertFormProperties(insert, first, std::min(kStationDocuments, first + kRowsPerStatement / 3 - 1));
        c.CommitTrans();
        Report(state, Seconds(start),
               std::atoll(site->Db().Scalar("SELECT COUNT(*) FROM ORVIK_PROP WHERE STATIONID=1").c_str()));
    }
}

void BM_RebuildPlainSql(benchmark::State& state)
{
    cSITE* site = Site(state);
    if (!site)
        return;
    platform::TADOConnection& c = site->Db().Connection();
    for (auto _ : state) {
        const auto start = std::chrono::steady_clock::now();
        platform::TADOQuery insert(&c);
        for (int n = 1; n <= kStationDocuments; ++n) {
            c.BeginTrans();
            c.Execute("DELETE FROM ORVIK_PROP WHERE STATIONID=1 AND SEQNO=" + std::to_string(n));
            InsertFormProperties(insert, n, n);
            c.CommitTrans();
        }
        Report(state, Seconds(start),
               std::atoll(site->Db().Scalar("SELECT COUNT(*) FROM ORVIK_PROP WHERE STATIONID=1").c_str()));
    }
}

// --- Transfer ----------------------------------------------------------------------

void BM_TransferTool(benchmark::State& state)
{
    cSITE* site = Site(state);
    if (!site)
        return;
    for (auto _ : state) {
        site->Destination().Make();
        cTRANSFERDB model(site->Environ(), cDBTOOLHOST{});
        model.FormShow();
        model.SrcIndex = 0;
        model.DestIndex = 1;
        model.SrcChanged(0);
        model.DestChanged(1);
        model.From = std::floor(platform::Now());
        model.To = model.From;
        model.Documents = true;
        model.Taxation = false;
        model.DeleteSource = false;
        const auto start = std::chrono::steady_clock::now();
        model.Ok();
        Report(state, Seconds(start), std::atoll(site->Destination().Scalar("SELECT COUNT(*) FROM ORVIK_MAIN").c_str()));
        model.FormClose();
    }
}

void BM_TransferSetBasedSql(benchmark::State& state)
{
    cSITE* site = Site(state);
    if (!site)
        return;
    const std::string src = site->Db().Name();
    for (auto _ : state) {
        site->Destination().Make();
        const std::string to = site->Destination().Name();
        platform::TADOConnection& c = site->Db().Connection();
        const std::string today = "CURDATE()";
        const auto start = std::chrono::steady_clock::now();
        c.BeginTrans();
        c.Execute("INSERT INTO " + to + ".ORVIK_MAIN (STATIONID, SEQNO, CREDAYTIME, DOCID, DOCDATE, SRC, TEXTIN, PDFOUT, "
                  "PDFZIP) SELECT STATIONID, SEQNO, CREDAYTIME, DOCID, DOCDATE, SRC, TEXTIN, PDFOUT, PDFZIP FROM " +
                  src + ".ORVIK_MAIN WHERE CREDAYTIME>=" + today);
        c.Execute("INSERT INTO " + to + ".ORVIK_PROP (STATIONID, SEQNO, PNAME, PVALUE) SELECT P.STATIONID, P.SEQNO, "
                  "P.PNAME, P.PVALUE FROM " + src + ".ORVIK_PROP P JOIN " + src + ".ORVIK_MAIN M ON "
                  "M.STATIONID=P.STATIONID AND M.SEQNO=P.SEQNO WHERE M.CREDAYTIME>=" + today);
        c.Execute("INSERT IGNORE INTO " + to + ".ORVIK_PNAME (STATIONID, PNAME) SELECT DISTINCT STATIONID, PNAME FROM " +
                  to + ".ORVIK_PROP");
        c.Execute("INSERT IGNORE INTO " + to + ".ORVIK_WORD (WSTR) SELECT DISTINCT W.WSTR FROM " + src +
                  ".ORVIK_LEX L JOIN " + src + ".ORVIK_WORD W ON W.WID=L.WID JOIN " + src +
                  ".ORVIK_MAIN M ON M.STATIONID=L.STATIONID AND M.SEQNO=L.SEQNO WHERE M.CREDAYTIME>=" + today);
        c.Execute("INSERT INTO " + to + ".ORVIK_LEX (WID, STATIONID, SEQNO) SELECT D.WID, L.STATIONID, L.SEQNO FROM " +
                  src + ".ORVIK_LEX L JOIN " + src + ".ORVIK_WORD W ON W.WID=L.WID JOIN " + to +
                  ".ORVIK_WORD D ON D.WSTR=W.WSTR JOIN " + src +
                  ".ORVIK_MAIN M ON M.STATIONID=L.STATIONID AND M.SEQNO=L.SEQNO WHERE M.CREDAYTIME>=" + today);
        c.CommitTrans();
        Report(state, Seconds(start), std::atoll(site->Destination().Scalar("SELECT COUNT(*) FROM ORVIK_MAIN").c_str()));
    }
}

void BM_TransferPlainSql(benchmark::State& state)
{
    cSITE* site = Site(state);
    if (!site)
        return;
    for (auto _ : state) {
        site->Destination().Make();
        platform::TADOConnection& src = site->Db().Connection();
        platform::TADOConnection& dst = site->Destination().Connection();
        const auto start = std::chrono::steady_clock::now();
        platform::TADOQuery list(&src);
        list.SetSQL("SELECT STATIONID, SEQNO FROM ORVIK_MAIN WHERE CREDAYTIME>=CURDATE()");
        list.Open();
        for (; !list.Eof(); list.Next()) {
            const std::string key = list.Fields(0).AsString() + ", " + list.Fields(1).AsString();
            const std::string where = " WHERE STATIONID=" + list.Fields(0).AsString() +
                                      " AND SEQNO=" + list.Fields(1).AsString();
            platform::TADOQuery row(&src), props(&src), words(&src);
            row.SetSQL("SELECT CREDAYTIME, DOCID, DOCDATE, SRC, TEXTIN, PDFOUT, PDFZIP FROM ORVIK_MAIN" + where);
            row.Open();
            props.SetSQL("SELECT PNAME, PVALUE FROM ORVIK_PROP" + where);
            props.Open();
            words.SetSQL("SELECT W.WSTR FROM ORVIK_LEX L JOIN ORVIK_WORD W ON W.WID=L.WID WHERE L.STATIONID=" +
                         list.Fields(0).AsString() + " AND L.SEQNO=" + list.Fields(1).AsString());
            words.Open();
            dst.BeginTrans();
            platform::TADOQuery insert(&dst);
            insert.SetSQL("INSERT INTO ORVIK_MAIN (STATIONID, SEQNO, CREDAYTIME, DOCID, DOCDATE, SRC, TEXTIN, PDFOUT, "
                          "PDFZIP) VALUES (" + key + ", :C, :I, :D, :S, :T, :P, :Z)");
            insert.Parameters().ParamByName("C").SetDateTime(row.Fields(0).AsDateTime());
            insert.Parameters().ParamByName("I").SetString(row.Fields(1).AsString());
            insert.Parameters().ParamByName("D").SetDateTime(row.Fields(2).AsDateTime());
            insert.Parameters().ParamByName("S").SetString(row.Fields(3).AsString());
            insert.Parameters().ParamByName("T").SetBlob(row.Fields(4).AsBytes());
            insert.Parameters().ParamByName("P").SetNull(platform::ftBlob);
            insert.Parameters().ParamByName("Z").SetInteger(row.Fields(6).AsInteger());
            insert.ExecSQL();
            std::string sql = "INSERT INTO ORVIK_PROP (STATIONID, SEQNO, PNAME, PVALUE) VALUES ";
            std::vector<std::string> values;
            for (int k = 0; !props.Eof(); props.Next(), ++k) {
                sql += (k ? ", (" : "(") + key + ", :N" + std::to_string(k) + ", :V" + std::to_string(k) + ")";
                values.push_back(props.Fields(0).AsString());
                values.push_back(props.Fields(1).AsString());
            }
            insert.SetSQL(sql);
            for (std::size_t k = 0; k < values.size(); ++k)
                insert.Parameters()[static_cast<int>(k)].SetString(values[k]);
            insert.ExecSQL();
            std::string word_values, word_list;
            std::vector<std::string> word_texts;
            for (int k = 0; !words.Eof(); words.Next(), ++k) {
                word_values += (k ? ", (:W" : "(:W") + std::to_string(k) + ")";
                word_texts.push_back(words.Fields(0).AsString());
            }
            insert.SetSQL("INSERT IGNORE INTO ORVIK_WORD (WSTR) VALUES " + word_values);
            for (std::size_t k = 0; k < word_texts.size(); ++k)
                insert.Parameters()[static_cast<int>(k)].SetString(word_texts[k]);
            insert.ExecSQL();
            for (std::size_t k = 0; k < word_texts.size(); ++k)
                word_list += (k ? ", :W" : ":W") + std::to_string(k);
            insert.SetSQL("INSERT INTO ORVIK_LEX (WID, STATIONID, SEQNO) SELECT WID, " + key +
                          " FROM ORVIK_WORD WHERE WSTR IN (" + word_list + ")");
            for (std::size_t k = 0; k < word_texts.size(); ++k)
                insert.Parameters()[static_cast<int>(k)].SetString(word_texts[k]);
            insert.ExecSQL();
            dst.CommitTrans();
        }
        dst.Execute("INSERT IGNORE INTO ORVIK_PNAME (STATIONID, PNAME) SELECT DISTINCT STATIONID, PNAME FROM ORVIK_PROP");
        Report(state, Seconds(start), std::atoll(site->Destination().Scalar("SELECT COUNT(*) FROM ORVIK_MAIN").c_str()));
    }
}

// --- Deletion ----------------------------------------------------------------------

void BM_DeletionTool(benchmark::State& state)
{
    cSITE* site = Site(state);
    if (!site)
        return;
    for (auto _ : state) {
        cDELRECORDS model(site->Environ(), cDBTOOLHOST{});
        model.FormShow();
        model.Station = "1";
        model.From = "1";
        model.To = std::to_string(kStationDocuments);
        const auto start = std::chrono::steady_clock::now();
        model.Ok();
        Report(state, Seconds(start), kStationDocuments);
        model.FormClose();
        site->PutStationBack();
    }
}

void BM_DeletionPlainSql(benchmark::State& state)
{
    cSITE* site = Site(state);
    if (!site)
        return;
    platform::TADOConnection& c = site->Db().Connection();
    for (auto _ : state) {
        const auto start = std::chrono::steady_clock::now();
        c.BeginTrans();
        for (const char* table : {"ORVIK_MAIN", "ORVIK_PROP", "ORVIK_LEX"})
            c.Execute(std::string("DELETE FROM ") + table + " WHERE STATIONID=1 AND SEQNO BETWEEN 1 AND " +
                      std::to_string(kStationDocuments));
        c.CommitTrans();
        Report(state, Seconds(start), kStationDocuments);
        site->PutStationBack();
    }
}

void Register()
{
    const std::pair<const char*, void (*)(benchmark::State&)> benchmarks[] = {
        {"BM_QueryTool", BM_QueryTool},
        {"BM_QueryToolWithoutWordIndex", BM_QueryToolWithoutWordIndex},
        {"BM_QueryPlainSql", BM_QueryPlainSql},
        {"BM_RebuildTool", BM_RebuildTool},
        {"BM_RebuildPlainSql", BM_RebuildPlainSql},
        {"BM_RebuildSetBasedSql", BM_RebuildSetBasedSql},
        {"BM_TransferTool", BM_TransferTool},
        {"BM_TransferPlainSql", BM_TransferPlainSql},
        {"BM_TransferSetBasedSql", BM_TransferSetBasedSql},
        {"BM_DeletionTool", BM_DeletionTool},
        {"BM_DeletionPlainSql", BM_DeletionPlainSql},
    };
    // Every benchmark of a size before the next size's site is made.
    for (const int size : Sizes())
        for (const auto& [name, function] : benchmarks)
            benchmark::RegisterBenchmark(name, function)->Arg(size)->UseManualTime()->Iterations(1)->Unit(
                benchmark::kMillisecond);
}

} // namespace

int main(int argc, char** argv)
{
    Register();
    RateCollector times("seconds");
    if (!times.RunAll(argc, argv))
        return 1;
    std::printf("\n");
    for (const int size : Sizes()) {
        const std::string n = "/" + std::to_string(size);
        auto t = [&](const char* name) { return times.Rate(std::string(name) + n + "/"); };
        auto ratio = [](double a, double b) { return b > 0 ? a / b : 0.0; };
        std::printf("%d documents:\n", size);
        std::printf("  query (OR, a word and two properties): %.2f times the plain SQL; %.1f times faster with the "
                    "word index than without\n",
                    ratio(t("BM_QueryTool"), t("BM_QueryPlainSql")),
                    ratio(t("BM_QueryToolWithoutWordIndex"), t("BM_QueryTool")));
        std::printf("  property rebuild of %d documents:      %.1f times the plain SQL (%.1f times the set-based SQL)\n",
                    kStationDocuments, ratio(t("BM_RebuildTool"), t("BM_RebuildPlainSql")),
                    ratio(t("BM_RebuildTool"), t("BM_RebuildSetBasedSql")));
        std::printf("  transfer of %d documents:              %.1f times the plain SQL (%.1f times the set-based SQL)\n",
                    kStationDocuments, ratio(t("BM_TransferTool"), t("BM_TransferPlainSql")),
                    ratio(t("BM_TransferTool"), t("BM_TransferSetBasedSql")));
        std::printf("  deletion of %d documents:              %.1f times the plain SQL\n", kStationDocuments,
                    ratio(t("BM_DeletionTool"), t("BM_DeletionPlainSql")));
    }
    return 0;
}
