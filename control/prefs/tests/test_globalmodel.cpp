// The Global tab's model without a window: what each row shows for the
// values held, the rules of its edits and of the Save button, the fiscal
// device rows, and the Scheduler's "Run".
#include "control/prefs/globalmodel.h"
#include "control/prefs/reportsources.h"
#include "control/prefs/schedrun.h"

#include "platform/base/text.h"
#include "platform/tests/dbtest.h"
#include "platform/tests/scratch.h"

#include <gmock/gmock.h>

namespace tree = settingstree;

namespace {

// Gives each test a scratch root folder and a fresh model. The order of the members matters:
// model_ is built with lists_, so lists_ comes first, and as members are destroyed in reverse,
// env_root_ goes before the folder its variable names.
class GlobalModel : public ::testing::Test {
protected:
    void SetUp() override
    {
        root_ = std::make_unique<ScratchFolder>();
        std::filesystem::create_directories(*root_ / "root");
        env_root_ = std::make_unique<EnvVar>("ORVIK_ROOT", (*root_ / "root").c_str());
    }
    // Finds the row by its definition, so the tests do not depend on row numbers. The definition
    // must have a row in the Global table: the index is not checked.
    std::string Shown(const cSETTINGDEF& def)
    {
        int row = model_.RowOf(cPREFTABLE::Global, def);
        return model_.Global[static_cast<std::size_t>(row)].Value;
    }

    std::unique_ptr<ScratchFolder> root_;
    std::unique_ptr<EnvVar> env_root_;
    cPREFLISTS lists_;
    cGLOBALMODEL model_{lists_};
    cSETTINGS s_;
};

} // namespace

TEST_F(GlobalModel, WhatTheRowsShowForTheValuesHeld)
{
    // 60000 ms is 60 seconds, shown as "1 minutes": the unit has no singular form.
    s_.file_upd_ms = 60000;
    s_.keep_logs_for = 3;
    s_.keep_ps_for = 0;
    // The time is held as one number, hours times 100 plus minutes: 830 is 8 and 30, shown as
    // "08:30".
    s_.EmailSendAt = 830;
    // 7 and 9 match no choice of their rows. Both rows fall back to a default text, but only the
    // send method is also written back to s_, as 0.
    s_.EmailSendHow = 7;
    s_.MoveVerify = 9;
    s_.SendFilePriority = 1;
    s_.PrnServiceCheck = true;
    s_.TempAscii = platform::WideFrom1253(platform::G("/spool/Αθήνα"));
    model_.Refill(s_);
    // With no fiscal devices and no scan folders held, the table has its fixed rows and nothing
    // after them.
    EXPECT_EQ(model_.Global.size(), cGLOBALMODEL::kFixedRows);
    EXPECT_EQ(model_.Global[0].Caption, "Station Id");
    EXPECT_EQ(model_.Global[cGLOBALMODEL::kFixedRows - 1].Caption, "EAFDSS data catalog");
    EXPECT_EQ(Shown(tree::file_upd_ms), "1 minutes");
    EXPECT_EQ(Shown(tree::keep_logs_for), "3 days");
    EXPECT_EQ(Shown(tree::keep_ps_for), "Do not keep");
    EXPECT_EQ(Shown(tree::EmailSendAt), "08:30");
    EXPECT_EQ(Shown(tree::EmailSendHow), "Every some time");
    EXPECT_EQ(s_.EmailSendHow, 0) << "the held send method is reset too";
    EXPECT_EQ(Shown(tree::MoveVerify), "No verification");
    EXPECT_EQ(s_.MoveVerify, 9) << "only the send method is reset";
    EXPECT_EQ(Shown(tree::SendFilePriority), "Lower");
    EXPECT_EQ(Shown(tree::PrnServiceCheck), "Yes");
    EXPECT_EQ(Shown(tree::TempAscii), platform::G("/spool/Αθήνα"));
    EXPECT_EQ(Shown(tree::UserPwd), "") << "the password is never shown";
    EXPECT_FALSE(model_.SaveEnabled);
    EXPECT_EQ(model_.Schedule.size(), 1u) << "one empty row for a new entry";
    EXPECT_EQ(model_.Substitutes.size(), 1u);
}

TEST_F(GlobalModel, EditsEnableSaveAsTheWindowDoes)
{
    // Entered out of order on purpose: the grid lists them by outer and then inner key, A/1, A/2,
    // B/1, and the empty row for a new entry makes four.
    s_.Substitutes["B"]["1"] = "x";
    s_.Substitutes["A"]["2"] = "y";
    s_.Substitutes["A"]["1"] = "z";
    model_.Refill(s_);
    ASSERT_EQ(model_.Substitutes.size(), 4u);
    EXPECT_EQ(model_.Substitutes[0], (cSUBSTROW{"A", "1", "z"}));
    EXPECT_EQ(model_.Substitutes[3], cSUBSTROW{});

    struct Case {
        std::string what;
        std::function<void()> edit;
        bool enables;
    } cases[] = {
        {"the same text again", [&] { model_.SetText(cPREFTABLE::Global, 12, model_.Global[12].Value); }, false},
        {"a new text", [&] { model_.SetText(cPREFTABLE::Global, 12, "20005"); }, true},
        {"the read-only catalog row", [&] { model_.SetText(cPREFTABLE::Global, cGLOBALMODEL::kFixedRows - 1, "/x"); }, false},
        {"an SMTP row", [&] { model_.SetText(cPREFTABLE::Smtp, 1, "a@b"); }, true},
        {"the substitute grid's Add", [&] { model_.AddSubstitute(); }, true},
        {"the substitute grid's Remove", [&] { model_.RemoveSubstitute(1); }, true},
        {"a neglected item added", [&] { model_.AddNeglected(); }, true},
        {"nothing selected to remove", [&] { model_.RemoveNeglected(-1); }, false},
        {"a sign report row", [&] { model_.SetText(cPREFTABLE::Report, 3, "/out"); }, true},
    };
    // The cases share one model and run in order. SaveEnabled is cleared before each, so a true
    // afterwards comes from that edit alone and not from an earlier one.
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        model_.SaveEnabled = false;
        c.edit();
        EXPECT_EQ(model_.SaveEnabled, c.enables);
    }
    EXPECT_EQ(model_.Substitutes[1], cSUBSTROW{}) << "Remove empties the row, which stays";
}

// A refused text must leave three things as they were: the cell, the Save button and, through the
// returned message, the user's knowledge of why. "1234567" fails by length, 7 digits where 6 are
// allowed, while "4711x" is short enough and fails by its letter.
TEST_F(GlobalModel, NumberAndTimeRowsRefuseWhatIsNotTheirNumber)
{
    model_.Refill(s_);
    struct Case {
        const cSETTINGDEF* def;
        std::string typed;
        std::string refused; // "" when taken
    } cases[] = {
        {&tree::UqryTimeout, "abc", "User queries timeout (sec.): \"abc\" is not a number. Type digits only, at most 6."},
        {&tree::UqryTimeout, "1234567",
         "User queries timeout (sec.): \"1234567\" is not a number. Type digits only, at most 6."},
        {&tree::StationId, "4711x", "Station Id: \"4711x\" is not a number. Type digits only, at most 10."},
        {&tree::RestartAt, "noon", "Auto restart service time: \"noon\" is not a time. Type hours and minutes, as 08:30."},
        {&tree::UqryTimeout, "120", ""},
        {&tree::RestartAt, "08:30", ""},
        {&tree::ps2pdf_params, "-dSAFER x", ""}, // a text row takes any text
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.typed);
        const auto row = static_cast<std::size_t>(model_.RowOf(cPREFTABLE::Global, *c.def));
        // Taken before the edit, as a refused text must leave this value in the cell.
        const std::string before = model_.Global[row].Value;
        model_.SaveEnabled = false;
        EXPECT_EQ(model_.SetText(cPREFTABLE::Global, row, c.typed), c.refused);
        EXPECT_EQ(model_.Global[row].Value, c.refused.empty() ? c.typed : before);
        EXPECT_EQ(model_.SaveEnabled, c.refused.empty());
    }
}

TEST_F(GlobalModel, SchedulerGrowsOnlyFromItsLastRow)
{
    model_.Refill(s_);
    // Row 0 is the last row at this point, so typing in it adds a new empty one: 1 row becomes 2.
    // The next edit of row 0 adds none, because row 1 is now the last.
    model_.SetScheduleText(0, 4, "cmd");
    EXPECT_EQ(model_.Schedule.size(), 2u);
    model_.SetScheduleText(0, 5, "-x");
    EXPECT_EQ(model_.Schedule.size(), 2u);
    model_.SetSubstituteText(0, 0, "p");
    EXPECT_EQ(model_.Schedule.size(), 2u) << "the substitute grid leaves the scheduler alone";
}

TEST_F(GlobalModel, SignReportSourcesPickedAddUpTypedTextReplaces)
{
    model_.Refill(s_);
    // The first pick fills the empty cell without a separator; the second is joined with ";".
    model_.PickReportSource("POS1");
    model_.PickReportSource("ERP");
    EXPECT_EQ(model_.Report[2].Value, "POS1;ERP");
    // Typing gives the typed text, not the old one with it appended.
    model_.SetText(cPREFTABLE::Report, 2, "POS1;ER");
    EXPECT_EQ(model_.Report[2].Value, "POS1;ER");
}

// The rows after the fixed ones are the devices and then the scan folders. The cases build on each
// other: adding XYZ00000002 moves the scan row down by one, which is why the later edit aims at
// scan + 1. " abc " is counted with its blanks, hence 5 and not 3.
TEST_F(GlobalModel, FiscalDeviceRows)
{
    s_.EafdssDevices["ABC00000001"] = "/d1";
    s_.ScanDirs.emplace_back(3, "/scan");
    model_.Refill(s_);
    const int device = static_cast<int>(cGLOBALMODEL::kFixedRows);
    const int scan = device + 1;
    ASSERT_EQ(model_.Global[static_cast<std::size_t>(scan)].Caption, "SCAN:3");
    struct Case {
        std::string what;
        std::function<std::string()> run;
        std::string message;
    } cases[] = {
        {"three letters with a blank each side", [&] { return model_.AddEafdss(" abc "); },
         "EAFDSS serial should be 11 chars., not 5"},
        {"blanks only end the command", [&] { return model_.AddEafdss("   "); }, ""},
        {"lower case is added in upper case", [&] { return model_.AddEafdss("xyz00000002"); }, ""},
        {"again adds nothing", [&] { return model_.AddEafdss("XYZ00000002"); }, ""},
        {"edit on a scan row", [&] { return model_.EditEafdss(scan + 1, "QQQ00000003"); }, "Need select an Eafdss first!"},
        {"edit on a fixed row", [&] { return model_.EditEafdss(3, "QQQ00000003"); }, "Need select an Eafdss first!"},
        {"edit to another device's serial", [&] { return model_.EditEafdss(device, "xyz00000002"); }, ""},
        {"remove a fixed row", [&] { return model_.RemoveEafdss(0); }, "Need select an Eafdss first!"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        EXPECT_EQ(c.run(), c.message);
    }
    // Collects the captions after the fixed rows. XYZ00000002 is there once although it was added
    // twice, and ABC00000001 is still there because an edit to a serial already in the list
    // changes nothing, without a message.
    std::vector<std::string> keys;
    for (std::size_t i = cGLOBALMODEL::kFixedRows; i < model_.Global.size(); ++i)
        keys.push_back(model_.Global[i].Caption);
    EXPECT_EQ(keys, (std::vector<std::string>{"ABC00000001", "XYZ00000002", "SCAN:3"}));
    // A free serial does rename the row, again in upper case, and the row keeps its place and its
    // value.
    EXPECT_EQ(model_.EditEafdss(device, "new00000004"), "");
    EXPECT_EQ(model_.Global[static_cast<std::size_t>(device)].Caption, "NEW00000004");
    EXPECT_EQ(model_.Global[static_cast<std::size_t>(device)].Value, "/d1") << "the catalog is kept";
    EXPECT_EQ(model_.RemoveEafdss(device), "");
    // Two rows are left after the fixed ones: XYZ00000002 and SCAN:3.
    EXPECT_EQ(model_.Global.size(), cGLOBALMODEL::kFixedRows + 2);
}

// In a row of eight texts the fifth is the command, the sixth its parameters and the eighth the
// way to run it. Only the start of each message is compared, since a failure's text goes on with
// the error output and the system's message.
TEST(ScheduleRun, Table)
{
    struct Case {
        std::string what;
        cSCHEDROW row;
        std::string starts_with;
    } cases[] = {
        {"the empty last row", cSCHEDROW{}, "No command for selection!"},
        {"a plain start", cSCHEDROW{"", "", "", "", "/bin/true", "", "", ""}, "ExecuteStdOutErr() returned o.k."},
        {"the shell, in lower case", cSCHEDROW{"", "", "", "", "/bin/true", "", "", "shellexecute"}, "Result: 42"},
        {"a missing program", cSCHEDROW{"", "", "", "", "/no/such/program", "-x", "", ""},
         "Execution failed: \"/no/such/program\" -x\r\n"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        EXPECT_THAT(RunScheduleRow(c.row), ::testing::StartsWith(c.starts_with));
    }
}

TEST(ReportSources, DistinctSourcesOfTheFirstDatabaseAndNothingFromOneUnreachable)
{
    TestDatabase db;
    ASSERT_TRUE(db.Ready());
    db.Run("CREATE TABLE ORVIK_MAIN (ID INT, SRC VARCHAR(40))");
    db.Run("INSERT INTO ORVIK_MAIN VALUES (1, 'POS1'), (2, 'ERP'), (3, 'POS1')");
    cSETTINGS s;
    cPICKLIST list;
    // An empty AdoMap ends the call before a connection is tried.
    FillReportSources(list, s);
    EXPECT_EQ(list, cPICKLIST{}) << "no database source";

    // The map is ordered by key, so source 2 is the one asked. Source 7 points at a port where no
    // server is expected; using it by mistake would leave the list empty and fail the test.
    s.AdoMap[2].AdoCoStr = db.AdoMySql();
    s.AdoMap[7].AdoCoStr = "Driver={MariaDB Unicode};Server=127.0.0.1;Port=1;Database=x;Uid=u;Pwd=p;";
    FillReportSources(list, s);
    // The query has no ORDER BY, so the server may return the names in any order; sorting makes
    // the comparison stable. Three stored rows give two names, as POS1 occurs twice.
    std::sort(list.begin(), list.end());
    EXPECT_EQ(list, (cPICKLIST{"ERP", "POS1"}));

    cSETTINGS unreachable;
    unreachable.AdoMap[1].AdoCoStr = "Driver={MariaDB Unicode};Server=127.0.0.1;Port=1;Database=x;Uid=u;Pwd=p;";
    cPICKLIST none;
    // The failed connection raises an exception that FillReportSources catches, so the test goes
    // on and finds the list still empty.
    FillReportSources(none, unreachable);
    EXPECT_EQ(none, cPICKLIST{});
}
