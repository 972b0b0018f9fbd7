// The test services' MariaDB for the benchmarks that file documents
// (ORVIK_TEST_MYSQL_*; source $ORVIK_SVC_DIR/env first): the connection
// string of one of its databases, a query's first value, and a database of
// a benchmark's own.
#pragma once

#include "platform/db/db.h"

#include <cstdio>
#include <cstdlib>
#include <exception>
#include <string>
#include <utility>

inline std::string BenchEnv(const char* name)
{
    const char* v = std::getenv(name);
    return v ? v : "";
}

inline std::string BenchOdbc(const std::string& db)
{
    return "Driver={MariaDB Unicode};Server=" + BenchEnv("ORVIK_TEST_MYSQL_HOST") +
           ";Port=" + BenchEnv("ORVIK_TEST_MYSQL_PORT") + ";Database=" + db + ";Uid=" +
           BenchEnv("ORVIK_TEST_MYSQL_USER") + ";Pwd={" + BenchEnv("ORVIK_TEST_MYSQL_PWD") + "};";
}

// The first column of the first row, "" when there is none.
inline std::string BenchScalar(platform::TADOConnection& c, const std::string& sql)
{
    platform::TADOQuery q(&c);
    q.SetSQL(sql);
    q.Open();
    return q.Eof() ? "" : q.Fields(0).AsString();
}

// An empty database of the server (utf8mb4), dropped with this object
// unless ORVIK_BENCH_KEEP is set, for a look afterwards.
class cBENCHDB {
public:
    explicit cBENCHDB(std::string name) : name_(std::move(name))
    {
        admin_.SetConnectionString(BenchOdbc(BenchEnv("ORVIK_TEST_MYSQL_DB")));
        admin_.Open();
        MakeEmpty();
    }
    ~cBENCHDB()
    {
        if (!BenchEnv("ORVIK_BENCH_KEEP").empty()) {
            std::printf("kept database %s\n", name_.c_str());
            return;
        }
        try {
            admin_.Execute("DROP DATABASE IF EXISTS " + name_);
        } catch (const std::exception&) {
        }
    }
    cBENCHDB(const cBENCHDB&) = delete;
    cBENCHDB& operator=(const cBENCHDB&) = delete;

    void MakeEmpty()
    {
        admin_.Execute("DROP DATABASE IF EXISTS " + name_);
        admin_.Execute("CREATE DATABASE " + name_ + " CHARACTER SET utf8mb4");
    }
    const std::string& Name() const { return name_; }
    std::string Odbc() const { return BenchOdbc(name_); }

private:
    std::string name_;
    platform::TADOConnection admin_;
};
