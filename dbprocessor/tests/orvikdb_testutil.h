// The database processor started as the process it is, for the tests: a
// scratch ORVIK_ROOT with its settings imported as REGEDIT4 text, a
// database of the test's own on the MariaDB server of the test services
// (made with the table maker's MySQL layout), the spool, hand-off and
// archive folders in the scratch folder, and the day log read back.
#pragma once

#include "platform/base/text.h"
#include "platform/tests/dbtest.h"
#include "platform/tests/scratch.h"
#include "support/schema/schema.h"
#include "support/tests/program_fixture.h"

#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <functional>
#include <memory>
#include <string>
#include <thread>

class OrvikdbTest : public ProgramTest {
protected:
    void SetUp() override
    {
        ProgramTest::SetUp();
        db_ = std::make_unique<TestDatabase>();
        ASSERT_TRUE(db_->Ready());
        schema::MakeNewDatabase(db_->Admin(), schema::cENGINE::MySql);
        root_ = scratch_.Path();
    }
    void TearDown() override
    {
        ProgramTest::TearDown();
        db_.reset();
    }

    // A REGEDIT4 string value.
    static std::string Reg(const std::string& text)
    {
        std::string quoted = "\"";
        for (char c : text) {
            if (c == '\\' || c == '"')
                quoted += '\\';
            quoted += c;
        }
        return quoted + "\"";
    }
    static std::string Key(const std::string& sub = "")
    {
        return "[HKEY_LOCAL_MACHINE\\Software\\Tesk Marlov\\Orvik" + (sub.empty() ? "" : "\\" + sub) + "]\n";
    }

    // Station 1, the spool root, the hand-off root, a quick retry of the
    // delay folders; document definition 1 filing into source 1, which is
    // the test database with the archive under the scratch folder. more is
    // appended as it is.
    void Settings(const std::string& more = "", const std::string& source_more = "")
    {
        ImportRegistry("REGEDIT4\n\n" + Key() + "\"StationId\"=dword:00000001\n\"TempAscii\"=" + Reg(Spool()) +
                       "\n\"RdbmsTempDir\"=" + Reg(root_ + "/rdbms") + "\n\"DbRetryTimeout\"=dword:00000001\n\n" +
                       Key("maps\\1") + "\"TxtDbPref\"=dword:00000001\n\n" + Key("ADO\\1") +
                       "\"AdoAlias\"=\"Main\"\n\"dbType\"=\"mysql\"\n\"AdoCoStr\"=" + Reg(db_->AdoMySql()) +
                       "\n\"PdfDbCatalog\"=" + Reg(Archive()) + "\n" + source_more + "\n" + more);
    }

    void Start()
    {
        StartProgram("orvikdb");
        ASSERT_TRUE(WaitLog(" initialized as ")) << DayLog();
    }
    void Stop() { EXPECT_EQ(CloseProgram("Orvikdb.Exe"), 0) << DayLog(); }

    std::string Spool() const { return root_ + "/spool"; }
    std::string Handoff() const { return root_ + "/rdbms/1"; }
    std::string Archive() const { return root_ + "/archive"; }

    // A hand-off file written whole under a temporary name and renamed into
    // place, as the programs that leave them do.
    std::string Drop(const std::string& folder, const std::string& name, const std::string& bytes)
    {
        std::filesystem::create_directories(folder);
        const std::string temp = folder + "/." + name + ".part";
        WriteFileText(temp, bytes);
        std::filesystem::rename(temp, folder + "/" + name);
        return folder + "/" + name;
    }


    std::string Q(const std::string& sql) { return db_->Scalar(sql); }

    std::unique_ptr<TestDatabase> db_;
    std::string root_;
};
