// What the tests of the database writers share: a scratch ORVIK_ROOT and
// data folder (WorkerTest), a database of the test's own on the MariaDB
// server of the test services with the tables of the fixture scripts or
// of the system's layout (MakeDocumentTables), and
// the program's cENVIRON for the log.
#pragma once

#include "platform/registry/registry.h"
#include "platform/tests/dbtest.h"
#include "support/environ/environ.h"
#include "support/schema/schema.h"
#include "support/tests/worker_testutil.h"

#include <cstdlib>
#include <functional>
#include <memory>
#include <string>

inline std::string FixturePath(const std::string& name)
{
    const char* data = std::getenv("ORVIK_TEST_DATA");
    EXPECT_NE(data, nullptr) << "ORVIK_TEST_DATA is not set";
    return std::string(data ? data : ".") + "/" + name;
}

class DbWorkerTest : public WorkerTest {
protected:
    void SetUp() override
    {
        WorkerTest::SetUp();
        db_ = std::make_unique<TestDatabase>();
        ASSERT_TRUE(db_->Ready());
    }
    void TearDown() override
    {
        if (TheEnviron == env_.get())
            TheEnviron = nullptr;
        env_.reset();
        db_.reset();
    }

    // The program's environment, built from the registry of the scratch
    // root; TheEnviron points at it.
    cENVIRON& Env()
    {
        if (!env_) {
            env_ = std::make_unique<cENVIRON>();
            TheEnviron = env_.get();
        }
        return *env_;
    }

    void Load(const std::string& script) { db_->RunScript(FixturePath(script)); }
    // The document tables as the table maker makes them on MySQL.
    void MakeDocumentTables() { schema::MakeNewDatabase(db_->Admin(), schema::cENGINE::MySql); }

    // Writes values into a key under the settings key (made when missing);
    // an empty key is the settings key itself.
    static void PutSettings(const std::string& key, const std::function<void(platform::TRegistry&)>& fill)
    {
        platform::TRegistry reg;
        reg.SetRootKey(platform::HKEY_LOCAL_MACHINE);
        ASSERT_TRUE(reg.OpenKey("\\Software\\Tesk Marlov\\Orvik" + (key.empty() ? "" : "\\" + key), true)) << key;
        fill(reg);
    }
    TestDatabase& Db() { return *db_; }

    std::unique_ptr<TestDatabase> db_;
    std::unique_ptr<cENVIRON> env_;
};
