// A database of its own for one test, on the MariaDB server that
// scripts/services/ starts (ORVIK_TEST_MYSQL_* tell where). It is made
// empty when the test starts and dropped when it ends, so tests that run
// at the same time do not see each other's rows. Without the server the
// test fails; it does not skip.
#pragma once

#include "platform/db/db.h"
#include "platform/proc/process.h"

#include <gtest/gtest.h>

#include <atomic>
#include <cstdlib>
#include <fstream>
#include <memory>
#include <string>
#include <unistd.h>

class TestDatabase {
public:
    TestDatabase()
    {
        host_ = Env("ORVIK_TEST_MYSQL_HOST");
        port_ = Env("ORVIK_TEST_MYSQL_PORT");
        user_ = Env("ORVIK_TEST_MYSQL_USER");
        pwd_ = Env("ORVIK_TEST_MYSQL_PWD");
        home_ = Env("ORVIK_TEST_MYSQL_DB");
        if (host_.empty() || port_.empty() || user_.empty() || home_.empty())
            return;
        static std::atomic<int> counter{0};
        name_ = "orvik_t" + std::to_string(getpid()) + "_" + std::to_string(++counter);
        try {
            platform::TADOConnection admin;
            admin.SetConnectionString(OdbcFor(home_));
            admin.Open();
            admin.Execute("DROP DATABASE IF EXISTS " + name_);
            admin.Execute("CREATE DATABASE " + name_ + " CHARACTER SET utf8mb4 COLLATE utf8mb4_general_ci");
            admin_ = std::make_unique<platform::TADOConnection>();
            admin_->SetConnectionString(Odbc());
            admin_->Open();
        } catch (const std::exception& e) {
            ADD_FAILURE() << "cannot make the test database " << name_ << ": " << e.what();
            admin_.reset();
        }
    }

    ~TestDatabase()
    {
        if (!admin_)
            return;
        try {
            admin_->Execute("DROP DATABASE IF EXISTS " + name_);
        } catch (const std::exception& e) {
            ADD_FAILURE() << "cannot drop " << name_ << ": " << e.what();
        }
    }

    TestDatabase(const TestDatabase&) = delete;
    TestDatabase& operator=(const TestDatabase&) = delete;

    bool Ready() const { return admin_ != nullptr; }
    const std::string& Name() const { return name_; }
    const std::string& Password() const { return pwd_; }

    // The ODBC connection string of this database.
    std::string Odbc() const { return OdbcFor(name_); }
    // The same database as users store it for MySQL: the ODBC provider of
    // ADO around a MySQL ODBC string.
    std::string AdoMySql() const
    {
        const std::string inner = "DRIVER={MySQL ODBC 5.3 Unicode Driver};SERVER=" + host_ + ";PORT=" + port_ +
                                  ";DATABASE=" + name_ + ";UID=" + user_ + ";PWD=" + Braced(pwd_) + ";OPTION=3;";
        std::string quoted;
        for (char c : inner) {
            quoted += c;
            if (c == '"')
                quoted += '"';
        }
        return "Provider=MSDASQL.1;Persist Security Info=False;Extended Properties=\"" + quoted + "\"";
    }

    // The same again with the ODBC items beside the provider rather than in
    // its extended properties, which the provider hands on to the driver.
    std::string AdoOdbcItems() const
    {
        return "Provider=MSDASQL;Driver={MySQL ODBC 8.0 Unicode Driver};Server=" + host_ + ";Port=" + port_ +
               ";Database=" + name_ + ";Uid=" + user_ + ";Pwd=" + Braced(pwd_) + ";";
    }

    // Runs statements on a connection of the test's own.
    void Run(const std::string& sql) { admin_->Execute(sql); }
    platform::TADOConnection& Admin() { return *admin_; }

    // Runs a script file of statements, each ended by ";" at the end of a
    // line; lines starting with "--" are comments.
    void RunScript(const std::string& path)
    {
        std::ifstream in(path);
        ASSERT_TRUE(in) << "no fixture " << path;
        std::string line, statement;
        while (std::getline(in, line)) {
            if (line.rfind("--", 0) == 0)
                continue;
            statement += line + "\n";
            const auto end = line.find_last_not_of(" \t\r");
            if (end != std::string::npos && line[end] == ';') {
                statement.erase(statement.find_last_of(';'));
                admin_->Execute(statement);
                statement.clear();
            }
        }
    }

    // A value of one row: "SELECT ..." giving one column.
    std::string Scalar(const std::string& sql)
    {
        platform::TADOQuery q(admin_.get());
        q.SetSQL(sql);
        q.Open();
        return q.Eof() ? std::string("<no row>") : q.Fields(0).AsString();
    }

    std::unique_ptr<platform::TADOConnection> Connect() const
    {
        auto c = std::make_unique<platform::TADOConnection>();
        c->SetConnectionString(Odbc());
        c->Open();
        return c;
    }

private:
    static std::string Env(const char* name)
    {
        const char* v = std::getenv(name);
        if (v && *v)
            return v;
        ADD_FAILURE() << name << " is not set: the test services are not running (scripts/test.sh starts "
                      << "them; by hand: scripts/services/start-mariadb.sh, then source $ORVIK_SVC_DIR/env)";
        return {};
    }
    static std::string Braced(const std::string& value)
    {
        if (value.find_first_of(";{}= ") == std::string::npos)
            return value;
        std::string out = "{";
        for (char c : value) {
            out += c;
            if (c == '}')
                out += '}';
        }
        return out + "}";
    }
    std::string OdbcFor(const std::string& db) const
    {
        return "Driver={MariaDB Unicode};Server=" + host_ + ";Port=" + port_ + ";Database=" + db + ";Uid=" + user_ +
               ";Pwd=" + Braced(pwd_) + ";";
    }

    std::string host_, port_, user_, pwd_, home_, name_;
    std::unique_ptr<platform::TADOConnection> admin_;
};

// Stops or starts again the MariaDB server of the test services with
// scripts/services/mariadb-ctl.sh (verb "stop" or "start"), for the tests
// of a database that goes away in the middle of the work. Such a test runs
// alone (RUN_SERIAL): the server is shared with the other tests. Empty, or
// what went wrong.
inline std::string MariaDbCtl(const std::string& source_dir, const std::string& verb)
{
    if (!std::getenv("ORVIK_SVC_DIR"))
        return "ORVIK_SVC_DIR is not set: the test services are not running";
    platform::Process ctl;
    if (ctl.Start({"bash", source_dir + "/scripts/services/mariadb-ctl.sh", verb}) != 0)
        return "mariadb-ctl.sh could not be started";
    if (ctl.Wait(90000) != platform::WAIT_OBJECT_0 || ctl.ExitCode() != 0)
        return "mariadb-ctl.sh " + verb + " failed";
    return {};
}

// The server comes back when the scope ends, even when an assertion ends
// the test early.
class MariaDbStopped {
public:
    explicit MariaDbStopped(std::string source_dir) : source_dir_(std::move(source_dir))
    {
        EXPECT_EQ(MariaDbCtl(source_dir_, "stop"), "");
    }
    ~MariaDbStopped() { EXPECT_EQ(MariaDbCtl(source_dir_, "start"), ""); }
    MariaDbStopped(const MariaDbStopped&) = delete;
    MariaDbStopped& operator=(const MariaDbStopped&) = delete;

private:
    std::string source_dir_;
};
