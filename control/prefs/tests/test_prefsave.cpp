// The Save of the preferences' Global tab on a scratch registry: cell texts
// become the registry values the tree describes and are read back by the
// workers' own settings readers; a save that stops anywhere leaves the
// stored tree and the settings in memory as they were and tells no worker;
// the lists are rewritten whole; the test mail goes through the mail sinks.
#include "control/prefs/prefform.h"
#include "control/prefs/prefpassword.h"
#include "control/prefs/prefssave.h"
#include "control/prefs/testmail.h"

#include "platform/base/text.h"
#include "platform/registry/registry.h"
#include "platform/tests/mimesink.h"
#include "support/settings/settingstree.h"
#include "support/text/strutil.h"
#include "support/tests/environ_fixture.h"
#include "support/tests/message_catcher.h"
#include "support/tests/stored_values.h"

#include <gmock/gmock.h>
#include <sqlite3.h>

#include <variant>

using ::testing::HasSubstr;
using ::testing::Not;
using platform::G;
namespace tree = settingstree;

namespace {

// The leading backslash makes the path start at the root key. Without it TRegistry would open the
// path below the key already open, which matters where one object opens several keys in turn.
const std::string kBase = "\\" + std::string(tree::BaseKey);

// Runs the save without a window. A test puts texts into model_ as an operator would, Save()
// passes them through saver_ to the scratch registry, and the result is read back three ways: raw
// with ReadStored, from env_ in memory, and through a newly built environment. notified_ counts
// how often the workers were told.
class PrefSave : public EnvironTest {
protected:
    void SetUp() override
    {
        EnvironTest::SetUp();
        model_ = std::make_unique<cGLOBALMODEL>(lists_);
        // The saver is tied to the environment it is built with, so a test that replaces env_ has
        // to build a new saver too.
        saver_ = std::make_unique<cSETTINGSSAVE>(*env_, [this] { ++notified_; });
        Refill();
        // A password, so that saves are allowed.
        Set(tree::UserPwd, "secret");
    }

    // Loads the model from the settings in memory and drops what was typed, the new password
    // included. A test that saves afterwards therefore sets UserPwd again. The model is given a
    // copy, so the shared settings are not exposed to it.
    void Refill()
    {
        cSETTINGS held = *env_->Settings();
        model_->Refill(held);
    }

    // Looks in the Global table first, then in Smtp. A definition found in neither gives a
    // negative row, which Set and Shown would cast to a huge index, so only settings that have a
    // row in one of the two may be passed.
    int Row(const cSETTINGDEF& def)
    {
        int row = model_->RowOf(cPREFTABLE::Global, def);
        return row >= 0 ? row : model_->RowOf(cPREFTABLE::Smtp, def);
    }
    // Has to search in the same order as Row, since the table from here and the index from there
    // are used as a pair.
    cPREFTABLE TableOf(const cSETTINGDEF& def)
    {
        return model_->RowOf(cPREFTABLE::Global, def) >= 0 ? cPREFTABLE::Global : cPREFTABLE::Smtp;
    }
    // Goes through SetText, the way of a typed cell, with whatever that checks or converts. A test
    // that needs a value such a cell would refuse writes to Value directly.
    void Set(const cSETTINGDEF& def, const std::string& text)
    {
        model_->SetText(TableOf(def), static_cast<std::size_t>(Row(def)), text);
    }
    std::string Shown(const cSETTINGDEF& def)
    {
        return model_->Table(TableOf(def))[static_cast<std::size_t>(Row(def))].Value;
    }
    bool Save() { return SavePreferences(*model_, *saver_, *env_); }

    // A settings object as a worker starting now would read it.
    std::shared_ptr<const cSETTINGS> ReadAsAWorker()
    {
        // A new environment reads the registry afresh, so a value that was changed only in the
        // memory of env_ does not show up here. The shared pointer keeps the settings alive after
        // the environment is destroyed.
        cENVIRON fresh;
        return fresh.Settings();
    }

    // Declared before model_, which is built from it, so that it is destroyed after the model.
    cPREFLISTS lists_;
    std::unique_ptr<cGLOBALMODEL> model_;
    std::unique_ptr<cSETTINGSSAVE> saver_;
    int notified_ = 0;
};

} // namespace

TEST_F(PrefSave, CellTextsBecomeTheTreesValuesAndTheWorkersReadThemBack)
{
    // Each row is one conversion followed all the way: typed text, registry value, text shown
    // after the save, and the number the workers read.
    struct Case {
        const cSETTINGDEF* def;
        std::string typed;
        // Holds a number or a string, and the comparison covers the type as well. A time is stored
        // as hours * 100 + minutes, with each part capped: "25:75" becomes 23 and 59, so 2359, and
        // "9" becomes 900. A duration is stored in the unit of its setting: "2 hours" is 2 * 3600
        // * 1000 = 7200000 ms, while "7days" is 7.
        Stored stored;
        // After the save the cell shows the stored value in its standard form, not what was typed:
        // "by SIZE" is matched without regard to case, stored as 1 and shown as "By size".
        std::string shown_after;
        // Null for strings and for yes/no settings, which are not 32-bit members; some of those
        // are checked on their own after the loop.
        std::int32_t cSETTINGS::*number; // what the workers' reader gives
    } cases[] = {
        {&tree::ListenPort, "20005 ", 20005, "20005", &cSETTINGS::ListenPort},
        {&tree::TcpTimeout, "2", 2, "2", &cSETTINGS::TcpTimeout},
        {&tree::PSTimerCheck, " 90 ", 90, "90", &cSETTINGS::PSTimerCheck},
        {&tree::MoveVerify, "by SIZE", 1, "By size", &cSETTINGS::MoveVerify},
        {&tree::SendFilePriority, "Idle", 3, "Idle", &cSETTINGS::SendFilePriority},
        {&tree::EmailSendHow, "At specific time", 1, "At specific time", &cSETTINGS::EmailSendHow},
        {&tree::EmailSendAt, "25:75", 2359, "23:59", &cSETTINGS::EmailSendAt},
        {&tree::ADrunAt, "9", 900, "09:00", &cSETTINGS::ADrunAt},
        {&tree::RestartAt, "", 0, "00:00", &cSETTINGS::RestartAt},
        {&tree::file_upd_ms, "2 hours", 7200000, "2 hours", &cSETTINGS::file_upd_ms},
        {&tree::keep_logs_for, "7days", 7, "7days", &cSETTINGS::keep_logs_for},
        {&tree::keep_ps_for, "Do not keep", 0, "Do not keep", &cSETTINGS::keep_ps_for},
        {&tree::ADloadAfter, "45", 45, "45", &cSETTINGS::ADloadAfter},
        {&tree::StationId, "4711", 4711, "4711", &cSETTINGS::StationId},
        {&tree::PrnServiceCheck, "Yes", 1, "Yes", nullptr},
        {&tree::KeepBranchIdProp, "No", 0, "No", nullptr},
        {&tree::SmtpSubject, G("Τιμολόγιο"), G("Τιμολόγιο"), G("Τιμολόγιο"), nullptr},
        {&tree::ScanEmailDir, "", std::string(), "", nullptr},
        {&tree::SmtpHostPort, "mail.example:587", std::string("mail.example:587"), "mail.example:587", nullptr},
    };
    // Not empty before, so that the empty text is a change.
    Set(tree::ScanEmailDir, (scratch_ / "mails"));
    // Stores the folder first. Otherwise the empty ScanEmailDir in the table would equal what is
    // already stored, and clearing a text would go untested.
    ASSERT_TRUE(Save());
    for (const Case& c : cases)
        Set(*c.def, c.typed);
    {
        MessageCatcher messages;
        ASSERT_TRUE(Save()) << ::testing::PrintToString(messages.Texts);
        EXPECT_EQ(messages.Texts, std::vector<std::string>{});
    }
    EXPECT_FALSE(model_->SaveEnabled);
    const auto worker = ReadAsAWorker();
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(c.def->Name) + " typed \"" + c.typed + "\"");
        EXPECT_EQ(ReadStored(kBase, c.def->Name), c.stored);
        EXPECT_EQ(Shown(*c.def), c.shown_after);
        if (c.number) {
            // std::get throws if the variant holds a string, so a row may name a member only when
            // its stored value is a number.
            EXPECT_EQ((*worker).*c.number, std::get<std::int32_t>(c.stored));
            EXPECT_EQ((*env_->Settings()).*c.number, std::get<std::int32_t>(c.stored)) << "the program's own settings";
        }
    }
    EXPECT_TRUE(worker->PrnServiceCheck);
    EXPECT_FALSE(worker->KeepBranchIdProp);
    EXPECT_EQ(worker->SmtpSubject, G("Τιμολόγιο"));
    // One call for the preparing save and one for the save of the whole table, however many values
    // changed.
    EXPECT_EQ(notified_, 2);
}

TEST_F(PrefSave, AValueShownAndNotTouchedIsSavedUnchanged)
{
    // 5400000 shows "1 hour", which would convert back to 3600000.
    env_->UpdateSettings([](cSETTINGS& s) { s.file_upd_ms = 5400000; });
    // Takes the changed interval into the model. This also drops the password typed in SetUp,
    // which is why it is set again below.
    Refill();
    EXPECT_EQ(Shown(tree::file_upd_ms), "1 hour");
    Set(tree::UserPwd, "secret");
    // An unrelated edit, so that the save has something to write while the interval stays
    // untouched.
    Set(tree::ListenPort, "20010");
    ASSERT_TRUE(Save());
    // 5400000 ms is 90 minutes. Had the save converted every shown text back, "1 hour" would have
    // cut it to 3600000.
    EXPECT_EQ(ReadStored(kBase, "file_upd_ms"), Stored(5400000));
    EXPECT_EQ(ReadAsAWorker()->file_upd_ms, 5400000);
}

TEST_F(PrefSave, ASaveThatStopsLeavesTheTreeAndTheSettingsAsTheyWere)
{
    // A good save comes first, so that the tree holds known values, a password among them, for the
    // failing saves to leave alone.
    Set(tree::ListenPort, "20004");
    ASSERT_TRUE(Save());
    const int notified_before = notified_;
    const Stored station_before = ReadStored(kBase, "StationId");
    const Stored temp_before = ReadStored(kBase, "TempAscii");
    const std::int32_t station_held = env_->Settings()->StationId;

    // arrange spoils one thing just before the save and undo takes back what lies outside the
    // model. Texts in the model need no undo, since each case starts with Refill.
    struct Case {
        std::string what;
        std::function<void()> arrange;
        std::string message;
        std::function<void()> undo;
    } cases[] = {
        {"the RDBMS folder is not on a local drive", [&] { Set(tree::RdbmsTempDir, "//server/share/rdbms"); },
         "RDBMS working directory should be on a local drive!", [] {}},
        {"a port out of range", [&] { Set(tree::ListenPort, "70000"); },
         "TCP/IP listen port should be between 1 and 65535!", [] {}},
        // A cell refuses a minus sign as it is typed; the save still checks
        // the range of what a row holds.
        {"a negative interval",
         [&] { model_->Global[static_cast<std::size_t>(Row(tree::MvFilesInterval))].Value = "-5"; },
         "Check for files to move every (sec.) should be 0 or more!", [] {}},
        {"a key refused by the store half-way (CRONTAB1)",
         [&] {
             sqlite3* db = nullptr;
             // An ASSERT in a lambda leaves only the lambda. If it fails, the failure is recorded
             // but the loop goes on to the save.
             ASSERT_EQ(sqlite3_open(platform::RegHiveFile(platform::HKEY_LOCAL_MACHINE).c_str(), &db), SQLITE_OK);
             sqlite3_busy_timeout(db, 10000);
             // The trigger lets the save begin and aborts it only when the key CRONTAB1 is
             // inserted. Values written before that point have to be rolled back, which the checks
             // after the save confirm.
             ASSERT_EQ(sqlite3_exec(db,
                                    "CREATE TRIGGER refuse BEFORE INSERT ON keys WHEN NEW.name = 'CRONTAB1' "
                                    "BEGIN SELECT RAISE(ABORT, 'refused'); END;",
                                    nullptr, nullptr, nullptr),
                       SQLITE_OK);
             sqlite3_close(db);
             // Column 4 is the command. A row without one is not stored, so without this line
             // CRONTAB1 would never be inserted and the trigger would not fire.
             model_->SetScheduleText(0, 4, "/bin/true");
         },
         "Failed to open registry (CRONTAB) for update!",
         [&] {
             // The trigger is kept in the database, not in the connection that made it, so it has
             // to be dropped or it would also meet later saves.
             sqlite3* db = nullptr;
             sqlite3_open(platform::RegHiveFile(platform::HKEY_LOCAL_MACHINE).c_str(), &db);
             sqlite3_busy_timeout(db, 10000);
             sqlite3_exec(db, "DROP TRIGGER refuse", nullptr, nullptr, nullptr);
             sqlite3_close(db);
         }},
        {"a hive that cannot be written",
         [&] {
             // The root now names a plain file, so no hive can be opened or created below it.
             WriteFileText(scratch_ / "broken", "not a folder");
             setenv("ORVIK_ROOT", (scratch_ / "broken").c_str(), 1);
         },
         "Failed to open registry (base key) for update!", [&] { setenv("ORVIK_ROOT", (scratch_ / "root").c_str(), 1); }},
        {"no password stored and none typed",
         [&] {
             // Nothing puts the deleted password back, so this case is best kept last.
             platform::TRegistry reg;
             reg.SetRootKey(platform::HKEY_LOCAL_MACHINE);
             reg.OpenKey(kBase, true);
             reg.DeleteValue("UserPwd");
             // Refill ran before the value was deleted, so the model has to be told by hand that
             // no password is stored.
             model_->PasswordMissing = true;
             Set(tree::UserPwd, "");
         },
         "Please set a password in \"New Password\" before saving!", [] {}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        // Every case starts from the stored settings plus the same three good edits. Finding
        // neither 777 nor the new folder in the tree afterwards shows that a stopped save does not
        // keep the part that was valid.
        Refill();
        Set(tree::UserPwd, "secret");
        Set(tree::StationId, "777");
        Set(tree::TempAscii, scratch_ / "elsewhere");
        c.arrange();
        {
            MessageCatcher messages;
            EXPECT_FALSE(Save());
            // Exactly one message: the save ends at the first fault and does not go on to report
            // more.
            ASSERT_EQ(messages.Texts.size(), 1u);
            EXPECT_THAT(messages.Texts[0], HasSubstr(c.message));
        }
        // Comes before the checks because ReadStored needs the real root back to find the tree.
        c.undo();
        EXPECT_TRUE(model_->SaveEnabled) << "Save stays enabled";
        EXPECT_EQ(Shown(tree::StationId), "777") << "the operator's texts stay";
        EXPECT_EQ(ReadStored(kBase, "StationId"), station_before);
        EXPECT_EQ(ReadStored(kBase, "TempAscii"), temp_before);
        EXPECT_EQ(env_->Settings()->StationId, station_held);
        EXPECT_EQ(notified_, notified_before) << "no worker is told";
        // In the CRONTAB1 case this also shows that the half-written schedule is gone.
        EXPECT_EQ(Names(kBase + "\\SCHEDULE", true), std::vector<std::string>{});
    }
}

// Unlike the RDBMS folder, which stops the whole save, these two folders are only skipped: each
// gives its own message, Save still returns true, and the workers are told once about the rest.
TEST_F(PrefSave, ARefusedFolderKeepsItsOldValueInTheTreeAndInMemoryWhileTheRestIsSaved)
{
    const std::string meta_before = env_->Settings()->ScanMetaDir;
    const std::string pmon_before = env_->Settings()->FirstTempDir;
    Set(tree::ScanMetaDir, "//nas/scanmeta");
    // The same kind of network path written with backslashes; both spellings must be recognised.
    Set(tree::FirstTempDir, "\\\\nas\\pmon");
    Set(tree::ListenPort, "20020");
    MessageCatcher messages;
    ASSERT_TRUE(Save());
    EXPECT_EQ(messages.Texts, (std::vector<std::string>{"Scan Meta directory should be on a local drive!",
                                                        "Port Monitor directory should be on a local drive!"}));
    EXPECT_EQ(ReadStored(kBase, "ListenPort"), Stored(20020));
    EXPECT_EQ(ReadStored(kBase, "ScanMetaDir"), Stored(meta_before));
    // This folder is stored under the port monitor's own key, not under the settings' base key, so
    // a check below kBase would miss it.
    EXPECT_EQ(ReadStored("\\" + std::string(tree::PortMonitorKey), "FirstTempDir"), Stored(pmon_before));
    EXPECT_EQ(env_->Settings()->ScanMetaDir, meta_before);
    EXPECT_EQ(env_->Settings()->FirstTempDir, pmon_before);
    EXPECT_EQ(notified_, 1);
}

TEST_F(PrefSave, ListsAreRewrittenWholeAndReadBackByTheWorkers)
{
    // An older state: CRONTAB2, a neglected name, a device no longer there.
    {
        // Written straight to the registry, past the settings in memory. The environment made by
        // the fixture has not seen these values.
        platform::TRegistry reg;
        reg.SetRootKey(platform::HKEY_LOCAL_MACHINE);
        ASSERT_TRUE(reg.OpenKey(kBase + "\\SCHEDULE\\CRONTAB2", true));
        reg.WriteString("COMMAND", "old");
        ASSERT_TRUE(reg.OpenKey(kBase + "\\NEGLECT", true));
        reg.WriteString("1", "OLDNAME");
        ASSERT_TRUE(reg.OpenKey(kBase + "\\EAFDSS", true));
        reg.WriteString("ZZZ99999999", "/old");
    }
    // Only a new environment reads the state just written. The assignment destroys the old one, so
    // the global pointer and the saver have to be renewed before they are used again.
    env_ = std::make_unique<cENVIRON>();
    TheEnviron = env_.get();
    saver_ = std::make_unique<cSETTINGSSAVE>(*env_, [this] { ++notified_; });
    Refill();
    Set(tree::UserPwd, "secret");
    // Proves that the old state was really loaded. Its absence after the save is then the work of
    // the save.
    ASSERT_EQ(model_->Neglected, std::vector<std::string>{"OLDNAME"});

    // Scheduler: rows 1 and 3 with commands, row 2 without.
    model_->Schedule = {cSCHEDROW{}, cSCHEDROW{}, cSCHEDROW{}};
    // Only the command is given. The other columns are filled with defaults on saving, for example
    // minute 0 and day of the month 1.
    model_->SetScheduleText(0, 4, "/bin/echo");
    model_->SetScheduleText(1, 0, "5");
    model_->SetScheduleText(2, 0, "*/5");
    model_->SetScheduleText(2, 4, "RUNQUERIES");
    // Neglected: A, an empty item, A, B.
    model_->Neglected = {"A", "", "A", "B"};
    // Substitutions: a row without a new value, then a whole one.
    model_->Substitutes = {{"Branch", "01", ""}, {"Branch", "02", "Athens"}, {}};
    // Devices and scanned folders, "scan:7" in lower case.
    ASSERT_EQ(model_->RemoveEafdss(static_cast<int>(cGLOBALMODEL::kFixedRows)), "");
    ASSERT_EQ(model_->AddEafdss("abc12345678"), "");
    // The removed device held the first row after the fixed ones and the new one now takes that
    // place, so the same index reaches it. Its number was entered in lower case and is stored in
    // upper case.
    model_->Global[cGLOBALMODEL::kFixedRows].Value = "/data/abc";
    // Added to the table directly as a finished row. The save has to split the caption into the
    // method number 7, whatever the case of "scan", and trim the blanks around the folder.
    cPREFROW scan;
    scan.Caption = "scan:7";
    scan.Value = " /scan/in ";
    model_->Global.push_back(scan);

    MessageCatcher messages;
    ASSERT_TRUE(Save()) << ::testing::PrintToString(messages.Texts);

    // The key number is the row's position plus one. Row 2 has a minute but no command, so it is
    // left out and row 3 stays CRONTAB3 instead of moving up. The old CRONTAB2 is gone as well.
    EXPECT_EQ(Names(kBase + "\\SCHEDULE", true), (std::vector<std::string>{"CRONTAB1", "CRONTAB3"}));
    EXPECT_EQ(ReadStored(kBase + "\\SCHEDULE\\CRONTAB1", "MINUTE"), Stored(std::string("0")));
    EXPECT_EQ(ReadStored(kBase + "\\SCHEDULE\\CRONTAB1", "MDAY"), Stored(std::string("1")));
    EXPECT_EQ(ReadStored(kBase + "\\SCHEDULE\\CRONTAB3", "MINUTE"), Stored(std::string("*/5")));
    EXPECT_EQ(ReadStored(kBase + "\\NEGLECT", "1"), Stored(std::string("A")));
    EXPECT_EQ(ReadStored(kBase + "\\NEGLECT", "4"), Stored(std::string("B")));
    // Names are numbered by position too: A is 1, the empty item 2 and the second A 3 are skipped,
    // and B keeps 4.
    EXPECT_EQ(Names(kBase + "\\NEGLECT", false), (std::vector<std::string>{"1", "4"}));
    // The first row lacks a new value and the third is empty, so only the second is stored, under
    // its own number.
    EXPECT_EQ(Names(kBase + "\\SUBSTITUTE", true), std::vector<std::string>{"2"});
    EXPECT_EQ(Names(kBase + "\\EAFDSS", false), std::vector<std::string>{"ABC12345678"});
    EXPECT_EQ(ReadStored(kBase + "\\SCAN", "Method1"), Stored(7));
    EXPECT_EQ(ReadStored(kBase + "\\SCAN", "Folder1"), Stored(std::string("/scan/in")));
    EXPECT_THAT(Names(kBase, true), ::testing::Contains("DEXCHANGE"));

    // The grid shows the stored defaults afterwards.
    ASSERT_GE(model_->Schedule.size(), 3u);
    EXPECT_EQ(model_->Schedule[0][0], "0");
    EXPECT_EQ(model_->Schedule[0][3], "1");

    const auto worker = ReadAsAWorker();
    // The gap at CRONTAB2 must not end the reading early: CRONTAB1 and CRONTAB3 both arrive.
    ASSERT_EQ(worker->Schedules.size(), 2u);
    EXPECT_EQ(worker->Neglected, (std::set<std::string, NoCaseCompare>{"A", "B"}));
    EXPECT_EQ(worker->Substitutes.at("Branch").at("02"), "Athens");
    EXPECT_EQ(worker->Substitutes.at("Branch").count("01"), 0u);
    ASSERT_EQ(worker->ScanDirs.size(), 1u);
    EXPECT_EQ(worker->ScanDirs[0].Method, 7);
    EXPECT_EQ(worker->EafdssDevices.size(), 1u);
}

TEST_F(PrefSave, LoginTable)
{
    // Hashed with blanks around it, yet "s3cret" opens it below, so the blanks are trimmed before
    // hashing as well as on login.
    const std::string hash = HashPrefPassword("  s3cret ");
    ASSERT_EQ(hash.rfind("$argon2id$", 0), 0u) << hash;
    // The same password gives another hash each time. A login therefore has to verify against the
    // stored hash and can never compare two hashes as text.
    EXPECT_NE(hash, HashPrefPassword("s3cret")) << "salted";
    // With nothing stored, an empty or blank entry is let in to set a password, while any other
    // text fails. The older encoding also leads to SetPassword, but only when the typed text
    // matches.
    struct Case {
        std::string what, typed, stored;
        cPREFLOGIN result;
    } cases[] = {
        {"no password stored, empty typed", "", "", cPREFLOGIN::SetPassword},
        {"no password stored, blanks typed", "   ", "", cPREFLOGIN::SetPassword},
        {"no password stored, text typed", "x", "", cPREFLOGIN::Failed},
        {"empty typed", "", hash, cPREFLOGIN::Failed},
        {"wrong", "s3cre", hash, cPREFLOGIN::Failed},
        {"right", "s3cret", hash, cPREFLOGIN::Ok},
        {"blanks around", "  s3cret\t", hash, cPREFLOGIN::Ok},
        {"an older reversible encoding still opens, to set a new password", "s3cret", EncodePassword("s3cret"),
         cPREFLOGIN::SetPassword},
        {"an older encoding, wrong", "other", EncodePassword("s3cret"), cPREFLOGIN::Failed},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        // This check works on the two strings alone; CheckPrefLogin further down takes the stored
        // one from the registry.
        EXPECT_EQ(CheckPrefPassword(c.typed, c.stored), c.result);
    }

    // Through the registry: the saved "New Password" is the hash.
    Set(tree::UserPwd, " open sesame ");
    ASSERT_TRUE(Save());
    const Stored stored = ReadStored(kBase, "UserPwd");
    ASSERT_TRUE(std::holds_alternative<std::string>(stored));
    EXPECT_THAT(std::get<std::string>(stored), Not(HasSubstr("open sesame")));
    EXPECT_EQ(CheckPrefLogin("open sesame"), cPREFLOGIN::Ok);
    EXPECT_EQ(CheckPrefLogin("open"), cPREFLOGIN::Failed);
    // An empty "New Password" leaves it as it was.
    Set(tree::ListenPort, "20030");
    ASSERT_TRUE(Save());
    // Because of the salt, hashing the old password again would give another string. Equality
    // shows that the value was left alone, not merely that the same password still works.
    EXPECT_EQ(ReadStored(kBase, "UserPwd"), stored);
    // Without the settings key there is nothing to read.
    EnvVar elsewhere("ORVIK_ROOT", (scratch_ / "empty-root").c_str());
    std::filesystem::create_directories(scratch_ / "empty-root");
    // ReadFailed has to stay apart from an empty stored password. Otherwise missing settings would
    // let an empty entry in as SetPassword.
    EXPECT_EQ(CheckPrefLogin(""), cPREFLOGIN::ReadFailed);
}

TEST_F(PrefSave, TestMailThroughTheSinkWithTheTablesTexts)
{
    // The sink may hold mail of other runs, so a recipient of its own is what finds this message
    // again.
    const std::string to = UniqueRecipient("prefs");
    const std::string cc1 = UniqueRecipient("cc1"), cc2 = UniqueRecipient("cc2"), bcc = UniqueRecipient("bcc");
    // The rows of the Smtp table are addressed by position: 0 is host and port, 2 Cc, 3 Bcc, 4 the
    // subject, and the next test uses 5 and 6 for the login. Reordering the table means changing
    // these numbers.
    model_->SetText(cPREFTABLE::Smtp, 0, "127.0.0.1:" + MailServiceEnv("ORVIK_TEST_SMTP_PORT"));
    model_->SetText(cPREFTABLE::Smtp, 1, "orvik@orvik.test");
    // The blank entry between the two semicolons has to be skipped and must not become a
    // recipient.
    model_->SetText(cPREFTABLE::Smtp, 2, cc1 + "; ;" + cc2);
    model_->SetText(cPREFTABLE::Smtp, 3, bcc);
    model_->SetText(cPREFTABLE::Smtp, 4, G("Δοκιμή αποστολής"));
    EXPECT_EQ(SendTestMail(*model_, *env_->Settings(), to), "Sent OK!");

    const std::vector<std::string> stems = WaitSinkMessages(MailServiceEnv("ORVIK_TEST_SMTP_DIR"), to);
    ASSERT_EQ(stems.size(), 1u);
    // For each message the sink leaves two files with the same stem: the envelope as .json and the
    // message itself as .eml.
    const std::string envelope = ReadFileText(stems[0] + ".json");
    EXPECT_THAT(envelope, HasSubstr(cc1));
    EXPECT_THAT(envelope, HasSubstr(cc2));
    EXPECT_THAT(envelope, HasSubstr(bcc));
    const MimePart message = ParseMime(ReadFileText(stems[0] + ".eml"));
    EXPECT_EQ(mimetest::DecodeWords(message.Header("subject")), "Δοκιμή αποστολής");
    // The Bcc address was found in the envelope above but must not appear in the headers, where
    // the other recipients could read it.
    EXPECT_EQ(message.Header("bcc"), "");
    ASSERT_EQ(message.Parts.size(), 2u) << "text and HTML, no attachment";
    EXPECT_EQ(message.Parts[0].Type, "text/plain");
    EXPECT_EQ(message.Parts[0].Body, "Δοκιμαστική αποστολή email.\r\nLine #2\r\nLine #3");
    EXPECT_EQ(message.Parts[1].Type, "text/html");
    EXPECT_THAT(message.Parts[1].Body, HasSubstr("<strong>Δοκιμαστική αποστολή</strong>"));

    // A refused connection reports its error and sends nothing.
    model_->SetText(cPREFTABLE::Smtp, 0, "127.0.0.1:1");
    EXPECT_NE(SendTestMail(*model_, *env_->Settings(), to), "Sent OK!");
}

TEST_F(PrefSave, TestMailThroughTheTlsSinkWithLogin)
{
    // OpenSSL takes its trusted certificates from SSL_CERT_FILE, so the sink's certificate can be
    // verified. The variable has to be set before the first connection.
    EnvVar ca("SSL_CERT_FILE", MailServiceEnv("ORVIK_TEST_SMTPTLS_CA").c_str());
    const std::string to = UniqueRecipient("prefs-tls");
    model_->SetText(cPREFTABLE::Smtp, 0, "127.0.0.1:" + MailServiceEnv("ORVIK_TEST_SMTPTLS_PORT"));
    model_->SetText(cPREFTABLE::Smtp, 1, "orvik@orvik.test");
    model_->SetText(cPREFTABLE::Smtp, 5, MailServiceEnv("ORVIK_TEST_SMTPTLS_USER"));
    model_->SetText(cPREFTABLE::Smtp, 6, MailServiceEnv("ORVIK_TEST_SMTPTLS_PWD"));
    EXPECT_EQ(SendTestMail(*model_, *env_->Settings(), to), "Sent OK!");
    EXPECT_EQ(WaitSinkMessages(MailServiceEnv("ORVIK_TEST_SMTPTLS_DIR"), to).size(), 1u);

    // A wrong password is refused, and its text is not in the message.
    model_->SetText(cPREFTABLE::Smtp, 6, "wrong-password-xyz");
    const std::string result = SendTestMail(*model_, *env_->Settings(), UniqueRecipient("prefs-tls2"));
    EXPECT_NE(result, "Sent OK!");
    // The result is a text meant for the operator, so an error coming from the login must not
    // carry the password along.
    EXPECT_THAT(result, Not(HasSubstr("wrong-password-xyz")));
}
