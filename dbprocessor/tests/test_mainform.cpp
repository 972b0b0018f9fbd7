// The main window's lookup of a database connection for the imports.
#include "dbprocessor/app/mainform.h"

#include "support/tests/db_testutil.h"

#include <gmock/gmock.h>

using ::testing::HasSubstr;

// Each of the three outcomes of PrepareDBMS shows in the returned pointer and in status: null with
// 2 for a preference missing from the list (9), null with 0 for one that is listed but cannot
// connect (1, on local port 1), and a connection with status untouched for 2.
TEST_F(DbWorkerTest, PrepareDbmsSaysWhyThereIsNoConnection)
{
    PutSettings("ADO\\1", [&](platform::TRegistry& r) {
        r.WriteString("AdoAlias", "Down");
        r.WriteString("dbType", "mysql");
        r.WriteString("AdoCoStr", "Driver={MariaDB Unicode};Server=127.0.0.1;Port=1;Database=x;Uid=u;Pwd=p;");
    });
    PutSettings("ADO\\2", [&](platform::TRegistry& r) {
        r.WriteString("AdoAlias", "Up");
        r.WriteString("dbType", "mysql");
        r.WriteString("AdoCoStr", Db().AdoMySql());
        r.WriteString("DexExportDir", "/exports");
    });
    std::unique_ptr<cENVIRON> holder = std::make_unique<cENVIRON>();
    TheEnviron = holder.get();
    {
        // The form lives in an inner block so that it is gone before TheEnviron is set back to
        // null.
        TMainForm form(holder);
        cPDFINDEX record;
        int status = -1;
        EXPECT_EQ(form.PrepareDBMS(9, record, status), nullptr);
        EXPECT_EQ(status, 2);
        EXPECT_THAT(DayLog(), HasSubstr("9 pref. not in DB list!"));

        // Set back to -1 before the call, so that the 2 left by the previous one cannot be
        // mistaken for a fresh answer.
        status = -1;
        EXPECT_EQ(form.PrepareDBMS(1, record, status), nullptr);
        EXPECT_EQ(status, 0);
        EXPECT_EQ(record.AdoAlias, "Down");

        status = -1;
        platform::TADOConnection* up = form.PrepareDBMS(2, record, status);
        ASSERT_NE(up, nullptr);
        EXPECT_EQ(status, -1) << "written only on failure";
        EXPECT_EQ(record.DexExportDir, "/exports");
        EXPECT_EQ(form.PrepareDBMS(2, record, status), up) << "the same connection while it works";
    }
    TheEnviron = nullptr;
}
