// A registry store that refuses one write, for the tests of saves that
// must stop whole: while the object lives, the machine hive (SQLite)
// refuses to insert a key or value of the given name.
#pragma once

#include "platform/registry/registry.h"

#include <gtest/gtest.h>
#include <sqlite3.h>

#include <string>

class HiveRefusal {
public:
    // table: "keys" or "vals".
    HiveRefusal(const std::string& table, const std::string& name)
    {
        Exec("CREATE TRIGGER refuse BEFORE INSERT ON " + table + " WHEN NEW.name = '" + name +
             "' BEGIN SELECT RAISE(ABORT, 'refused by the test'); END;");
    }
    ~HiveRefusal() { Exec("DROP TRIGGER refuse"); }
    HiveRefusal(const HiveRefusal&) = delete;
    HiveRefusal& operator=(const HiveRefusal&) = delete;

private:
    static void Exec(const std::string& sql)
    {
        sqlite3* db = nullptr;
        ASSERT_EQ(sqlite3_open(platform::RegHiveFile(platform::HKEY_LOCAL_MACHINE).c_str(), &db), SQLITE_OK);
        sqlite3_busy_timeout(db, 10000);
        EXPECT_EQ(sqlite3_exec(db, sql.c_str(), nullptr, nullptr, nullptr), SQLITE_OK) << sql;
        sqlite3_close(db);
    }
};
