// Filing through the running database processor beside plain multi-row
// inserts.
//
// "orvikdb" runs from the build tree on a scratch ORVIK_ROOT against a
// database of its own on the MariaDB server of the test services
// (ORVIK_TEST_MYSQL_*; source $ORVIK_SVC_DIR/env first). 10,000 small
// hand-off sets (".dbt" text of a few lines, ".dbi" with source, id, date
// and three properties) are moved into its hand-off folder at once; the
// time runs from the first filed rows (the wait for the first scan is not
// filing) until the last document's properties are in ORVIK_PROP, and
// counts the documents filed in it. The
// same rows (one ORVIK_MAIN row and three ORVIK_PROP rows per document)
// are then inserted with multi-row INSERT statements of 1,000 rows, bound
// values, over one ODBC connection of this program.
//
// Prints both rates in documents per second and their ratio.
#include "platform/base/text.h"
#include "platform/db/db.h"
#include "platform/proc/process.h"
#include "support/schema/schema.h"

#include "bench_mysql.h"
#include "rate_collector.h"

#include <benchmark/benchmark.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <thread>
#include <unistd.h>

namespace fs = std::filesystem;

namespace {

// ORVIK_BENCH_DOCUMENTS may ask for fewer (or more) documents.
const int kDocuments = [] {
    const char* n = std::getenv("ORVIK_BENCH_DOCUMENTS");
    return n && std::atoi(n) > 0 ? std::atoi(n) : 10000;
}();
constexpr int kRowsPerStatement = 1000;

void MakeTables(platform::TADOConnection& c)
{
    schema::MakeNewDatabase(c, schema::cENGINE::MySql);
}

std::string Text(int n)
{
    return "INVOICE " + std::to_string(n) + "\r\nCUSTOMER ALPHA BETA\r\nITEM WIDGET 2 X 5,00\r\nTOTAL " +
           std::to_string(n % 97) + ",00\r\n";
}

std::string Properties(int n)
{
    return "Source=Sales\r\nDOCID=B-" + std::to_string(n) + "\r\nDOCDATE=2024-02-01\r\nCUSTOMER=ALPHA BETA\r\nTOTAL=" +
           std::to_string(n % 97) + ",00\r\nPAY=CASH\r\n";
}

void BM_FilingThroughOrvikdb(benchmark::State& state)
{
    if (BenchEnv("ORVIK_TEST_MYSQL_PORT").empty()) {
        state.SkipWithError("ORVIK_TEST_MYSQL_* not set: start the test services and source their env");
        return;
    }
    const std::string root = fs::temp_directory_path().string() + "/orvik_bench_filing." + std::to_string(getpid());
    long filed_after_start = 0;
    for (auto _ : state) {
        fs::remove_all(root);
        fs::create_directories(root + "/root");
        fs::create_directories(root + "/stage");
        cBENCHDB db("orvik_bench" + std::to_string(getpid()));
        platform::TADOConnection c;
        c.SetConnectionString(db.Odbc());
        c.Open();
        MakeTables(c);
        std::ofstream(root + "/settings.reg")
            << "REGEDIT4\n\n[HKEY_LOCAL_MACHINE\\Software\\Tesk Marlov\\Orvik]\n\"StationId\"=dword:00000001\n"
            << "\"TempAscii\"=\"" << root << "/spool\"\n\"RdbmsTempDir\"=\"" << root << "/rdbms\"\n\n"
            << "[HKEY_LOCAL_MACHINE\\Software\\Tesk Marlov\\Orvik\\ADO\\1]\n\"AdoAlias\"=\"Bench\"\n"
            << "\"dbType\"=\"mysql\"\n\"AdoCoStr\"=\"" << db.Odbc() << "\"\n";
        platform::ProcessOptions options;
        options.Environment = {{"ORVIK_ROOT", root + "/root"}, {"TESKLOGD", root + "/data"}};
        platform::Process reg;
        reg.Start({ORVIK_PROGRAM_BIN "/orvikreg", "import", root + "/settings.reg"}, options);
        reg.Wait(30000);
        for (int n = 1; n <= kDocuments; ++n) {
            const std::string stem = root + "/stage/!orvik_" + std::to_string(n) + "_0";
            std::ofstream(stem + ".dbt", std::ios::binary) << Text(n);
            std::ofstream(stem + ".dbi", std::ios::binary) << Properties(n);
        }
        platform::Process orvikdb;
        orvikdb.Start({ORVIK_PROGRAM_BIN "/orvikdb"}, options);
        while (!fs::is_directory(root + "/rdbms/1"))
            std::this_thread::sleep_for(std::chrono::milliseconds(20));

        for (const auto& e : fs::directory_iterator(root + "/stage"))
            fs::rename(e.path(), root + "/rdbms/1/" + e.path().filename().string());
        // The clock starts when filing does, not with the wait for the
        // first scan (files rest before they are taken): at the first
        // rows, and it counts the documents filed after them.
        int before = 0;
        while ((before = std::atoi(BenchScalar(c, "SELECT COUNT(*) FROM ORVIK_MAIN").c_str())) == 0)
            std::this_thread::sleep_for(std::chrono::milliseconds(5));
        const auto start = std::chrono::steady_clock::now();
        const std::string want = std::to_string(kDocuments * 3);
        while (BenchScalar(c, "SELECT COUNT(*) FROM ORVIK_PROP") != want)
            std::this_thread::sleep_for(std::chrono::milliseconds(20));
        const double seconds =
            std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
        state.SetIterationTime(seconds);
        filed_after_start += kDocuments - before;

        orvikdb.Terminate(10000);
        if (BenchScalar(c, "SELECT COUNT(*) FROM ORVIK_MAIN") != std::to_string(kDocuments))
            state.SkipWithError("not every document has its row");
        fs::remove_all(root);
    }
    state.counters["docs_per_second"] =
        benchmark::Counter(static_cast<double>(filed_after_start), benchmark::Counter::kIsRate);
}

void BM_MultiRowInsert(benchmark::State& state)
{
    if (BenchEnv("ORVIK_TEST_MYSQL_PORT").empty()) {
        state.SkipWithError("ORVIK_TEST_MYSQL_* not set: start the test services and source their env");
        return;
    }
    for (auto _ : state) {
        cBENCHDB db("orvik_bench" + std::to_string(getpid()));
        platform::TADOConnection c;
        c.SetConnectionString(db.Odbc());
        c.Open();
        MakeTables(c);

        const auto start = std::chrono::steady_clock::now();
        platform::TADOQuery insert(&c);
        for (int first = 1; first <= kDocuments; first += kRowsPerStatement) {
            std::string sql = "INSERT INTO ORVIK_MAIN (STATIONID, SEQNO, CREDAYTIME, TEXTIN, DOCID, DOCDATE, SRC) VALUES ";
            for (int i = 0; i < kRowsPerStatement; ++i) {
                const std::string k = std::to_string(i);
                sql += (i ? ", " : "") + std::string("(1, :S") + k + ", :C" + k + ", :T" + k + ", :D" + k + ", :A" +
                       k + ", :R" + k + ")";
            }
            insert.SetSQL(sql);
            for (int i = 0; i < kRowsPerStatement; ++i) {
                const int n = first + i;
                insert.Parameters()[6 * i].SetInteger(n);
                insert.Parameters()[6 * i + 1].SetString("2024-02-01 10:00:00");
                insert.Parameters()[6 * i + 2].SetBlob(Text(n));
                insert.Parameters()[6 * i + 3].SetString("B-" + std::to_string(n));
                insert.Parameters()[6 * i + 4].SetString("2024-02-01");
                insert.Parameters()[6 * i + 5].SetString("Sales");
            }
            insert.ExecSQL();
        }
        // Three properties a document, 1,000 rows a statement.
        for (int row = 0; row < kDocuments * 3; row += kRowsPerStatement) {
            std::string sql = "INSERT INTO ORVIK_PROP (STATIONID, SEQNO, PNAME, PVALUE) VALUES ";
            for (int i = 0; i < kRowsPerStatement; ++i) {
                const std::string k = std::to_string(i);
                sql += (i ? ", " : "") + std::string("(1, :S") + k + ", :N" + k + ", :V" + k + ")";
            }
            insert.SetSQL(sql);
            for (int i = 0; i < kRowsPerStatement; ++i) {
                const int n = (row + i) / 3 + 1;
                static const char* const names[] = {"CUSTOMER", "TOTAL", "PAY"};
                insert.Parameters()[3 * i].SetInteger(n);
                insert.Parameters()[3 * i + 1].SetString(names[(row + i) % 3]);
                insert.Parameters()[3 * i + 2].SetString("value " + std::to_string(n));
            }
            insert.ExecSQL();
        }
        state.SetIterationTime(std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count());
    }
    state.counters["docs_per_second"] =
        benchmark::Counter(static_cast<double>(kDocuments) * state.iterations(), benchmark::Counter::kIsRate);
}

} // namespace

BENCHMARK(BM_FilingThroughOrvikdb)->UseManualTime()->Iterations(1)->Unit(benchmark::kSecond);
BENCHMARK(BM_MultiRowInsert)->UseManualTime()->Iterations(3)->Unit(benchmark::kMillisecond);

int main(int argc, char** argv)
{
    RateCollector rates("docs_per_second");
    if (!rates.RunAll(argc, argv))
        return 1;
    const double filing = rates.Rate("BM_FilingThroughOrvikdb");
    const double multi = rates.Rate("BM_MultiRowInsert");
    std::printf("\nfiling through orvikdb: %.0f documents/s\nmulti-row INSERT:       %.0f documents/s\n", filing,
                multi);
    if (multi > 0)
        std::printf("ratio:                  %.2f (target at least 0.30)\n", filing / multi);
    return 0;
}
