// The e-invoice mapping in its tables on the MariaDB of the test services:
// the upgrade of the older layout, saves read back by the programs' reader,
// a save that fails half-way, the label checks, the older registry keys;
// and the MS SQL Server statements as the server would get them.
#include "control/einvoice/tests/einv_testutil.h"

#include "platform/base/text.h"
#include "platform/db/dbrecord.h"
#include "platform/registry/registry.h"

#include <gmock/gmock.h>
#include <sqlite3.h>

using platform::G;

namespace {

using Methods = std::map<std::uint32_t, std::int32_t>;

class EinvTables : public EinvDbTest {};

TEST_F(EinvTables, OldTableGetsMethodColumnAndItsBitsConvert)
{
    // This layout has no EMETHOD column, only the group bits in APGROUP.
    Load("oldemail.sql");
    DefineMailDatabase();
    Tables().CheckEmailTable();
    EXPECT_EQ(Messages(), (std::vector<std::string>{"E-Invoice fields converted into new format!"}));
    // Position i of the text stands for bit i: N where it is set, X where it is not. Bits 0 and 2
    // give "NXN", and bit 30 alone gives thirty X and an N. Nothing is written after the highest
    // set bit, so a row without bits gets an empty text.
    EXPECT_EQ(Db().Scalar("SELECT EMETHOD FROM ORVIK_EMAIL WHERE FLDVALUE='A5'"), "NXN");
    EXPECT_EQ(Db().Scalar("SELECT EMETHOD FROM ORVIK_EMAIL WHERE FLDVALUE='B0'"), "");
    EXPECT_EQ(Db().Scalar("SELECT EMETHOD FROM ORVIK_EMAIL WHERE FLDVALUE='C30'"), std::string(30, 'X') + "N");
    const auto s = ReadBack();
    // The reader turns N into method -1 and makes no entry for X, so group 1 is missing from the
    // map.
    EXPECT_EQ(s->EinvEmails.at("A5").Methods, (Methods{{0, -1}, {2, -1}}));

    // A table that has the column is left alone.
    MessageCatcher::Texts.clear();
    // A value that the conversion would not produce from this row's bits; it survives only if the
    // second check converts nothing.
    Db().Run("UPDATE ORVIK_EMAIL SET EMETHOD='1' WHERE FLDVALUE='A5'");
    Tables().CheckEmailTable();
    EXPECT_TRUE(Messages().empty());
    EXPECT_EQ(Db().Scalar("SELECT EMETHOD FROM ORVIK_EMAIL WHERE FLDVALUE='A5'"), "1");
}

TEST_F(EinvTables, ConvertButtonRewritesEveryRowFromItsBits)
{
    Load("oldemail.sql");
    // With the column already present, CheckEmailTable would leave the rows alone. ConvertApGroups
    // is called directly and must overwrite the 5 in them.
    Db().Run("ALTER TABLE ORVIK_EMAIL ADD EMETHOD VARCHAR(200)");
    Db().Run("UPDATE ORVIK_EMAIL SET EMETHOD='5'");
    DefineMailDatabase();
    cEINVTABLES tables = Tables();
    auto connection = tables.ConnectEmailDatabase();
    // Stops the test here, since the connection is dereferenced next.
    ASSERT_TRUE(connection);
    EXPECT_TRUE(tables.ConvertApGroups(*connection));
    EXPECT_EQ(Db().Scalar("SELECT EMETHOD FROM ORVIK_EMAIL WHERE FLDVALUE='A5'"), "NXN");
    // A row without bits loses its old 5 too; it is not skipped.
    EXPECT_EQ(Db().Scalar("SELECT EMETHOD FROM ORVIK_EMAIL WHERE FLDVALUE='B0'"), "");
}

TEST_F(EinvTables, SavedMapsAreWhatTheProgramsReadBack)
{
    MakeDocumentTables();
    DefineMailDatabase();
    cEINVFIELDMAP fields;
    // "NX0" must come back as -1 for group 0, nothing for group 1 and method 0 for group 2. Method
    // 0 is a real method and differs from having none.
    fields.emplace("K1", cEINVFIELD("a@x.gr;b@y.gr", "NX0"));
    fields.emplace(G("ΠΕΛΑΤΗΣ"), cEINVFIELD(G("πελάτης@x.gr"), "X4"));
    fields.emplace("OLD", cEINVFIELD("old@x.gr", "N"));
    const cEINVLABELMAP labels{{0, "Mainstream"}, {1, G("Εξαγωγή")}, {2, "Copy two"}};
    ASSERT_TRUE(Tables().SaveToDatabase(fields, {}, labels));
    // The text after << is evaluated only when the check fails, so front() is not called on an
    // empty list.
    EXPECT_TRUE(Messages().empty()) << Messages().front();

    auto s = ReadBack();
    ASSERT_EQ(s->EinvEmails.size(), 3u);
    EXPECT_EQ(s->EinvEmails.at("K1").Email, "a@x.gr;b@y.gr");
    EXPECT_EQ(s->EinvEmails.at("K1").Methods, (Methods{{0, -1}, {2, 0}}));
    EXPECT_EQ(s->EinvEmails.at(G("ΠΕΛΑΤΗΣ")).Email, G("πελάτης@x.gr"));
    EXPECT_EQ(s->EinvEmails.at(G("ΠΕΛΑΤΗΣ")).Methods, (Methods{{1, 4}}));
    EXPECT_EQ(s->EinvGroups, labels);

    // Changed, deleted, a label dropped.
    fields.erase("OLD");
    // No methods at all: the stored text has to become empty, not keep the old "NX0".
    fields.at("K1") = cEINVFIELD("c@z.gr", "");
    // A row is removed because its key is in the deleted set. Labels need no such list: the label
    // table is emptied and written anew, so "Copy two" vanishes by not being named.
    ASSERT_TRUE(Tables().SaveToDatabase(fields, {"OLD"}, {{0, "Mainstream"}, {1, "Other"}}));
    s = ReadBack();
    EXPECT_EQ(s->EinvEmails.count("OLD"), 0u);
    EXPECT_EQ(s->EinvEmails.at("K1").Email, "c@z.gr");
    EXPECT_TRUE(s->EinvEmails.at("K1").Methods.empty());
    EXPECT_EQ(Db().Scalar("SELECT EMETHOD FROM ORVIK_EMAIL WHERE FLDVALUE='K1'"), "");
    EXPECT_EQ(s->EinvGroups, (cEINVLABELMAP{{0, "Mainstream"}, {1, "Other"}}));
}

TEST_F(EinvTables, SaveThatFailsHalfWayLeavesTheTablesAsTheyWere)
{
    MakeDocumentTables();
    DefineMailDatabase();
    // The state that must be back after the failed save.
    ASSERT_TRUE(Tables().SaveToDatabase({{"K1", cEINVFIELD("a@x.gr", "N")}, {"K2", cEINVFIELD("b@x.gr", "1")}}, {},
                                        {{0, "Mainstream"}, {1, "Export"}}));
    // The server refuses the second label, after the rows were written and
    // the labels deleted.
    Db().Run("CREATE TRIGGER einv_fail BEFORE INSERT ON ORVIK_EGRP FOR EACH ROW "
             "IF NEW.GRPNAME = 'FAIL' THEN SIGNAL SQLSTATE '45000' SET MESSAGE_TEXT = 'injected failure'; END IF");
    // Changes K1, adds K3 and deletes K2 before the labels are reached. Label 0 goes in, and label
    // 1 sets off the trigger, so there is work of each kind to undo.
    EXPECT_FALSE(Tables().SaveToDatabase({{"K1", cEINVFIELD("new@x.gr", "2")}, {"K3", cEINVFIELD("c@x.gr", "N")}},
                                         {"K2"}, {{0, "Mainstream"}, {1, "FAIL"}}));
    ASSERT_EQ(Messages().size(), 1u);
    EXPECT_THAT(Messages()[0], ::testing::StartsWith("Error on CheckFilesMS() "));
    EXPECT_THAT(Messages()[0], ::testing::HasSubstr("injected failure"));

    const auto s = ReadBack();
    // Two rows, with the old address in K1 and K2 back in place, show that the update, the insert
    // and the delete were all undone.
    ASSERT_EQ(s->EinvEmails.size(), 2u);
    EXPECT_EQ(s->EinvEmails.at("K1").Email, "a@x.gr");
    EXPECT_EQ(s->EinvEmails.at("K2").Email, "b@x.gr");
    // The labels had been deleted by then, so their return shows that they belong to the same
    // transaction as the rows.
    EXPECT_EQ(s->EinvGroups, (cEINVLABELMAP{{0, "Mainstream"}, {1, "Export"}}));
}

TEST_F(EinvTables, LabelErrorsStopTheSaveBeforeAnythingIsWritten)
{
    MakeDocumentTables();
    DefineMailDatabase();
    Db().Run("INSERT INTO ORVIK_EMAIL (FLDVALUE, EMAIL, EMETHOD) VALUES ('K1', 'a@x.gr', 'N')");
    struct Case {
        cEINVLABELMAP labels;
        // Null marks the Greek case, whose text is put together with G() at run time and compared
        // separately below.
        const char* message;
    };
    // Labels count as equal regardless of case, for Greek letters too, so "Export" and "EXPORT"
    // clash.
    const Case cases[] = {
        {{{0, "Mainstream"}, {1, "Export"}, {2, "EXPORT"}}, "Label EXPORT exists twice!"},
        {{{0, "Main;stream"}}, "Character (;) not allowed in label name!"},
        {{{0, G("Εξαγωγή")}, {1, G("ΕΞΑΓΩΓΉ")}}, nullptr},
    };
    for (const Case& c : cases) {
        MessageCatcher::Texts.clear();
        // K1 is listed for deletion, so a save that wrote anything before checking the labels
        // would bring the row count below from 1 to 0.
        EXPECT_FALSE(Tables().SaveToDatabase({}, {"K1"}, c.labels));
        ASSERT_EQ(Messages().size(), 1u);
        if (c.message)
            EXPECT_EQ(Messages()[0], c.message);
        else
            EXPECT_EQ(Messages()[0], "Label " + G("ΕΞΑΓΩΓΉ") + " exists twice!");
        EXPECT_EQ(Db().Scalar("SELECT COUNT(*) FROM ORVIK_EMAIL"), "1");
    }
}

TEST_F(EinvTables, WithoutEmailDatabaseSaveSaysSo)
{
    // Index -1 means that no database is chosen for the mapping.
    DefineMailDatabase(-1);
    EXPECT_FALSE(Tables().SaveToDatabase({{"K1", cEINVFIELD("a@x.gr", "N")}}, {}, {}));
    EXPECT_EQ(Messages(), (std::vector<std::string>{"No e-mail database selected!"}));
    // Without this the message of the save would still be there and hide whether the check
    // reported anything.
    MessageCatcher::Texts.clear();
    // The check stays silent where the save complains: having no e-mail database is no error for
    // it.
    Tables().CheckEmailTable();
    EXPECT_TRUE(Messages().empty());
    EXPECT_TRUE(ReadBack()->EinvEmails.empty());
}

TEST_F(EinvTables, ChoosingTheDatabaseByAliasWritesEmailDbIdx)
{
    DefineMailDatabase(-1);
    // A second database under the alias "Mail", so that the choice between 1 and 4 has to be made
    // by number.
    PutSettings("ADO\\4", [](platform::TRegistry& r) {
        r.WriteString("AdoAlias", "Mail");
        r.WriteString("AdoCoStr", "x");
    });
    PutSettings("ADO\\7", [](platform::TRegistry& r) {
        r.WriteString("AdoAlias", "Other");
        r.WriteString("AdoCoStr", "x");
    });
    cEINVTABLES tables = Tables();
    // Opens the registry anew for each look, so the value compared is the stored one and not a
    // copy in memory.
    auto stored = [] {
        platform::TRegistry reg;
        reg.SetRootKey(platform::HKEY_LOCAL_MACHINE);
        // EXPECT and not ASSERT, because ASSERT cannot be used in a function that returns a value.
        EXPECT_TRUE(reg.OpenKeyReadOnly("\\Software\\Tesk Marlov\\Orvik"));
        return reg.ReadInteger("EmailDbIdx");
    };
    ASSERT_TRUE(tables.SaveEmailDbIdx("Mail")); // the first by number
    EXPECT_EQ(stored(), 1);
    // The registry and the settings in force must change together; the next test covers the case
    // where the first refuses.
    EXPECT_EQ(Env().Settings()->EmailDbIdx, 1);
    ASSERT_TRUE(tables.SaveEmailDbIdx("Other"));
    EXPECT_EQ(stored(), 7);
    // Choosing no alias stores -1 in both places.
    ASSERT_TRUE(tables.SaveEmailDbIdx(""));
    EXPECT_EQ(stored(), -1);
    EXPECT_EQ(Env().Settings()->EmailDbIdx, -1);
}

// The choice went into the settings in force before the registry was
// opened: when the key could not be opened or the value was refused, the
// program went on with a database the registry did not name.
TEST_F(EinvTables, AChoiceTheRegistryRefusesLeavesTheSettingsInForceAsTheyWere)
{
    DefineMailDatabase(-1);
    cEINVTABLES tables = Tables();
    ASSERT_EQ(Env().Settings()->EmailDbIdx, -1);

    sqlite3* db = nullptr;
    // The registry is kept in an SQLite file for each root key. The test opens that file beside
    // the program to plant triggers that make single writes fail.
    ASSERT_EQ(sqlite3_open(platform::RegHiveFile(platform::HKEY_LOCAL_MACHINE).c_str(), &db), SQLITE_OK);
    // The registry code uses the same file, so a lock is waited for, up to ten seconds, instead of
    // failing at once.
    sqlite3_busy_timeout(db, 10000);
    // The first case refuses both insert and update, so it holds whether or not the value already
    // exists. The second deletes the key and refuses to create it again, so that opening it fails.
    const struct {
        const char* what;
        const char* triggers;
        const char* message;
    } cases[] = {
        {"the value is refused",
         "CREATE TRIGGER refuse_new BEFORE INSERT ON vals WHEN NEW.name = 'EmailDbIdx' "
         "BEGIN SELECT RAISE(ABORT, 'refused'); END;"
         "CREATE TRIGGER refuse_change BEFORE UPDATE ON vals WHEN NEW.name = 'EmailDbIdx' "
         "BEGIN SELECT RAISE(ABORT, 'refused'); END;",
         "Failed to set data for 'EmailDbIdx'"},
        {"the key cannot be opened",
         "DELETE FROM keys WHERE name = 'Orvik';"
         "CREATE TRIGGER refuse_key BEFORE INSERT ON keys WHEN NEW.name = 'Orvik' "
         "BEGIN SELECT RAISE(ABORT, 'refused'); END;",
         "Could not open registry!"},
    };
    for (const auto& c : cases) {
        // Names the case in the output of any check that fails inside the loop.
        SCOPED_TRACE(c.what);
        ASSERT_EQ(sqlite3_exec(db, c.triggers, nullptr, nullptr, nullptr), SQLITE_OK) << sqlite3_errmsg(db);
        MessageCatcher::Texts.clear();
        EXPECT_FALSE(tables.SaveEmailDbIdx("Mail"));
        ASSERT_EQ(Messages().size(), 1u);
        EXPECT_THAT(Messages()[0], ::testing::HasSubstr(c.message));
        // The point of the test: after a refused write the index in force is still -1, the one
        // from before the call.
        EXPECT_EQ(Env().Settings()->EmailDbIdx, -1) << "memory and registry disagree";
        // Removed before the next round, so that the second case meets only its own trigger and
        // the save after the loop meets none. IF EXISTS is needed because neither case creates all
        // three.
        sqlite3_exec(db, "DROP TRIGGER IF EXISTS refuse_new; DROP TRIGGER IF EXISTS refuse_change;"
                         "DROP TRIGGER IF EXISTS refuse_key;",
                     nullptr, nullptr, nullptr);
    }
    sqlite3_close(db);
    // The same object and the same choice succeed once nothing refuses, so a failed attempt has no
    // lasting effect.
    EXPECT_TRUE(tables.SaveEmailDbIdx("Mail"));
    EXPECT_EQ(Env().Settings()->EmailDbIdx, 1);
}

TEST_F(EinvTables, OlderRegistryKeysMergeIntoTheMap)
{
    DefineMailDatabase(-1);
    // Registry names are put in upper case before they are matched: "abc" meets ABC and "new"
    // becomes NEW. An entry without an address is not taken over.
    PutSettings("EInvoiceFields", [](platform::TRegistry& r) {
        r.WriteString("abc", "reg@x.gr");
        r.WriteString("new", "n@x.gr");
        r.WriteString("empty", "");
    });
    // Holds only the methods. They are applied to keys the map already has; "missing" has no field
    // entry and must not create one.
    PutSettings("EInvoiceAdditional", [](platform::TRegistry& r) {
        r.WriteString("abc", "X3N");
        r.WriteString("missing", "NNN");
    });
    cEINVFIELDMAP fields;
    fields.emplace("ABC", cEINVFIELD("table@x.gr", "X1"));
    // Differs from ABC only in case. The registry entry "abc" must not touch it, so its method 5
    // stays.
    fields.emplace("abc", cEINVFIELD("lower@x.gr", "5"));
    ASSERT_TRUE(Tables().RegReadEinvFields(fields));
    ASSERT_EQ(fields.size(), 3u);
    EXPECT_EQ(fields.at("ABC").Email, "table@x.gr");
    // The address from the table wins, but the methods follow the registry: "X3N" changes group 1
    // from 1 to 3 and adds -1 for group 2.
    EXPECT_EQ(fields.at("ABC").Methods, (Methods{{1, 3}, {2, -1}}));
    EXPECT_EQ(fields.at("abc").Methods, (Methods{{0, 5}}));
    EXPECT_EQ(fields.at("NEW").Email, "n@x.gr");
    // A key that comes only from the registry starts with -1 for group 0.
    EXPECT_EQ(fields.at("NEW").Methods, (Methods{{0, -1}}));
    EXPECT_EQ(fields.count("MISSING"), 0u);
}

TEST_F(EinvTables, WithoutTheFieldsKeyTheAdditionalKeyIsNotRead)
{
    DefineMailDatabase(-1);
    PutSettings("EInvoiceAdditional", [](platform::TRegistry& r) { r.WriteString("K1", "N"); });
    cEINVFIELDMAP fields;
    fields.emplace("K1", cEINVFIELD("a@x.gr", ""));
    // A missing fields key is no failure, yet the additional key is then ignored, and K1 keeps its
    // empty methods.
    ASSERT_TRUE(Tables().RegReadEinvFields(fields));
    EXPECT_TRUE(fields.at("K1").Methods.empty());
}

// MS SQL Server: no server here; the statements are recorded as sent.
class EinvTablesMsSql : public EinvDbTest {
protected:
    void SetUp() override
    {
        // The base set-up runs first; the settings of the SQL Server database are written after
        // it.
        EinvDbTest::SetUp();
        PutSettings("ADO\\2", [](platform::TRegistry& r) {
            r.WriteString("AdoAlias", "Ms");
            r.WriteString("dbType", "adomssql");
            r.WriteString("AdoCoStr", "Driver={FreeTDS};Server=x;");
        });
        // Makes database 2, the SQL Server one defined above, the e-mail database.
        PutSettings("", [](platform::TRegistry& r) { r.WriteInteger("EmailDbIdx", 2); });
    }
    // Supplies a function that builds the connection on a recording driver. Connections made this
    // way write to the same recorder, which the test reads afterwards.
    cEINVTABLES Recording()
    {
        return cEINVTABLES(Env(), {nullptr, [this] {
                                       return std::make_unique<platform::TADOConnection>(
                                           platform::MakeRecordingDriver(rec_));
                                   }});
    }
    // The kinds also cover connect, begin, commit and rollback, which do not show up among the
    // statement texts.
    std::vector<platform::TRecordedCall::Kind> Kinds() const
    {
        std::vector<platform::TRecordedCall::Kind> kinds;
        for (const auto& c : rec_->calls)
            kinds.push_back(c.kind);
        return kinds;
    }
    // Shared with the driver. A test sets respond on it before the call to supply rows or to
    // throw; statements it does not answer come back without rows.
    std::shared_ptr<platform::TDbRecorder> rec_ = std::make_shared<platform::TDbRecorder>();
};

TEST_F(EinvTablesMsSql, ColumnCheckLooksOnlyAtTheTableTheStatementsReach)
{
    // Only the row query is answered. The column query finds nothing, so EMETHOD counts as missing
    // and is added, and the one row returned leads to one update.
    rec_->respond = [](const platform::TRecordedCall& call, platform::TDbResult& result) {
        if (call.text.find("SELECT FLDVALUE, APGROUP") == 0)
            platform::SetTextRows(result, {"FLDVALUE", "APGROUP"}, {{"K1", "5"}});
    };
    Recording().CheckEmailTable();
    // OBJECT_ID resolves the bare table name as the other statements do. Restricting the query to
    // that schema keeps a table of the same name in another schema from passing for this one.
    EXPECT_EQ(rec_->Texts(),
              (std::vector<std::string>{
                  "SELECT COLUMN_NAME FROM INFORMATION_SCHEMA.COLUMNS WHERE TABLE_NAME = :TABLENAME "
                  "AND TABLE_SCHEMA = OBJECT_SCHEMA_NAME(OBJECT_ID(:TABLENAME))",
                  "ALTER TABLE ORVIK_EMAIL ADD EMETHOD VARCHAR(200)", "SELECT FLDVALUE, APGROUP FROM ORVIK_EMAIL",
                  "UPDATE ORVIK_EMAIL SET EMETHOD=:EMETHOD WHERE FLDVALUE=:FLDVALUE"}));
    EXPECT_EQ(rec_->calls.front().kind, platform::TRecordedCall::Connect);
    const auto update = std::find_if(rec_->calls.begin(), rec_->calls.end(),
                                     [](const auto& c) { return c.text.rfind("UPDATE", 0) == 0; });
    // Guards the dereference of the iterator in the next line.
    ASSERT_NE(update, rec_->calls.end());
    // The order in which the parameters appear in the statement, with SET before WHERE.
    EXPECT_EQ(update->names, (std::vector<std::string>{"EMETHOD", "FLDVALUE"}));
    ASSERT_EQ(update->values.size(), 2u);
    EXPECT_EQ(Messages(), (std::vector<std::string>{"E-Invoice fields converted into new format!"}));
}

TEST_F(EinvTablesMsSql, ColumnPresentChangesNothing)
{
    rec_->respond = [](const platform::TRecordedCall& call, platform::TDbResult& result) {
        // The name is returned in lower case, and the column must still be recognised.
        if (call.text.find("INFORMATION_SCHEMA") != std::string::npos)
            platform::SetTextRows(result, {"COLUMN_NAME"}, {{"FLDVALUE"}, {"emethod"}});
    };
    Recording().CheckEmailTable();
    // Just the column query: no ALTER, no conversion and no message.
    EXPECT_EQ(rec_->Texts().size(), 1u);
    EXPECT_TRUE(Messages().empty());
}

TEST_F(EinvTablesMsSql, SaveRunsInOneTransaction)
{
    Recording().SaveToDatabase({{"K1", cEINVFIELD("a@x.gr", "XX0XXN")}}, {"GONE"}, {{0, "Mainstream"}});
    // Deletions go first, then the rows, then the labels. The count decides between insert and
    // update; it is not answered here and reads as none, hence the insert. The label table is
    // emptied as a whole before it is filled again.
    EXPECT_EQ(rec_->Texts(),
              (std::vector<std::string>{
                  "DELETE FROM ORVIK_EMAIL WHERE FLDVALUE=:FLDVALUE",
                  "SELECT COUNT(*) FROM ORVIK_EMAIL WHERE FLDVALUE=:FLDVALUE",
                  "INSERT INTO ORVIK_EMAIL (FLDVALUE, EMAIL, EMETHOD) VALUES(:FLDVALUE, :EMAIL, :EMETHOD)",
                  "DELETE FROM ORVIK_EGRP", "SELECT COUNT(*) FROM ORVIK_EGRP WHERE GRPID=:GRPID",
                  "INSERT INTO ORVIK_EGRP (GRPID, GRPNAME) VALUES(:GRPID, :GRPNAME)"}));
    using K = platform::TRecordedCall::Kind;
    const auto kinds = Kinds();
    // Needed before the access to kinds[1] below.
    ASSERT_GE(kinds.size(), 3u);
    // Directly after the connect, so even the first deletion lies inside the transaction.
    EXPECT_EQ(kinds[1], K::Begin);
    EXPECT_NE(std::find(kinds.begin(), kinds.end(), K::Commit), kinds.end());
    EXPECT_EQ(std::find(kinds.begin(), kinds.end(), K::Rollback), kinds.end());
}

TEST_F(EinvTablesMsSql, FailedStatementRollsBack)
{
    rec_->respond = [](const platform::TRecordedCall& call, platform::TDbResult&) {
        // Fails after the row of K1 has been written, so there is something to roll back.
        if (call.text == "DELETE FROM ORVIK_EGRP")
            throw platform::EDatabaseError("refused");
    };
    EXPECT_FALSE(Recording().SaveToDatabase({{"K1", cEINVFIELD("a@x.gr", "N")}}, {}, {{0, "Mainstream"}}));
    const auto kinds = Kinds();
    EXPECT_NE(std::find(kinds.begin(), kinds.end(), platform::TRecordedCall::Rollback), kinds.end());
    // A commit anywhere would leave the row stored without its labels.
    EXPECT_EQ(std::find(kinds.begin(), kinds.end(), platform::TRecordedCall::Commit), kinds.end());
    EXPECT_EQ(Messages(), (std::vector<std::string>{"Error on CheckFilesMS() refused"}));
}

} // namespace
