// The database sources editor's model on a scratch registry: what a save
// writes under "ADO" (24 values, dates as 8-byte doubles, stale subkeys
// gone), read back by the workers' own settings reader; the checks that
// refuse a save; the tabs of showing, adding and deleting.
#include "control/prefs/settingssave.h"
#include "control/sources/ado/adospec.h"
#include "control/sources/ado/connectionfields.h"

#include "platform/registry/registry.h"
#include "support/settings/settingstree.h"
#include "support/tests/environ_fixture.h"
#include "support/tests/message_catcher.h"
#include "control/sources/tests/hiverefusal.h"

#include <gmock/gmock.h>

namespace tree = settingstree;

namespace {

// The leading backslash makes the path count from the root key, so one TRegistry can open ADO\4
// and then ADO\3 without the second path being taken as relative to the first.
const std::string kAdo = "\\" + std::string(tree::BaseKey) + "\\ADO";

// Tests write keys straight to the registry, reread them into env_, show them in model_, edit its
// pages and save through saver_. What the save did is then visible in four places: the registry
// keys, the settings of env_, the texts in catcher_ and the count in notified_.
class AdoSpec : public EnvironTest {
protected:
    void SetUp() override
    {
        EnvironTest::SetUp();
        // Dereferences env_, so it has to come after the base SetUp. The callback lets a test tell
        // a finished save from a refused one.
        saver_ = std::make_unique<cSETTINGSSAVE>(*env_, [this] { ++notified_; });
    }

    // Stores a source with an alias and one unrelated value, leaving the remaining settings to the
    // reader. The function returns void because ASSERT_TRUE needs that; a failure leaves this
    // helper but does not by itself end the calling test.
    static void PutSource(const std::string& name, const std::string& alias)
    {
        platform::TRegistry reg;
        reg.SetRootKey(platform::HKEY_LOCAL_MACHINE);
        ASSERT_TRUE(reg.OpenKey(kAdo + "\\" + name, true));
        reg.WriteString("AdoAlias", alias);
        reg.WriteString("Stale", "kept only while the key is");
    }
    // Names are sorted as text so that the comparison does not depend on the order the registry
    // gives; with numbers of two digits "10" would come before "2". A missing ADO key gives an
    // empty list.
    static std::vector<std::string> Subkeys()
    {
        platform::TRegistry reg(platform::KEY_READ);
        reg.SetRootKey(platform::HKEY_LOCAL_MACHINE);
        if (!reg.OpenKeyReadOnly(kAdo))
            return {};
        std::vector<std::string> names = reg.GetKeyNames();
        std::sort(names.begin(), names.end());
        return names;
    }
    // Needed after PutSource, which changes the registry behind the back of env_; without it
    // ShowSources would be given the settings read earlier. A save needs no such call, since the
    // tests find its values in env_ at once.
    void Reread() { env_->RegReadAdo(); }

    cADOSPECMODEL model_;
    std::unique_ptr<cSETTINGSSAVE> saver_;
    int notified_ = 0;
    MessageCatcher catcher_;
};

} // namespace

// Follows one edited, one deleted and one added source through the save, first as raw registry
// values, then through a new environment's reader, and last through env_ and the model shown
// again.
TEST_F(AdoSpec, SaveWritesTheTwentyFourValuesDeletesStaleKeysAndTheWorkersReaderTakesThem)
{
    PutSource("3", "Three");
    PutSource("abc", "not a number");
    PutSource("7", "Seven");
    Reread();
    model_.ShowSources(*env_->Settings());
    ASSERT_EQ(model_.VisibleCount(), 2u); // 3 and 7 ("abc" reads the key of 0, which is missing)

    // Tab 3# becomes a full source; 7# is deleted; a new tab comes.
    cADOPAGE& page = model_.Pages[0];
    ASSERT_EQ(page.Caption, "3#");
    // Blanks are put around several texts to tell trimmed fields from untrimmed ones: the alias,
    // the connection string and DbCat come back without them, while DbCat1 keeps its leading
    // blank.
    page.Alias = "  Κεντρική  ";
    page.DbType = "mysql";
    page.Utf8 = true;
    page.FullText = false;
    page.Zip = "Yes";
    page.CoStr = " Driver={MariaDB Unicode};Server=db;Uid=u;Pwd=s3cret; ";
    page.CoStrOld = "old";
    page.CoStrCache = "cache";
    page.DbCat = " /srv/pdf ";
    page.DbCat1 = " /srv/pdf1";
    page.DbCat2 = "/srv/pdf2";
    page.DbCat3 = "/srv/pdf3";
    page.Date1 = 45000.75; // the date part is stored
    page.Date2 = 44000;
    page.Date3 = 43000;
    page.DexSrcFilter = "A;B";
    page.FnExFields = "F1;F2";
    page.DexExportDir = "/srv/export";
    page.DexImgReloadDir = "/srv/reload";
    // The number fields follow different rules. Blanks around a number are dropped in CacheDays
    // and PosY, and Height may be negative. Text that is no number turns into 0 in PosX, but in
    // CacheDays it would refuse the whole save.
    page.CacheDays = " 12 ";
    page.PosX = "12x"; // not a whole number: 0
    page.PosY = " 30 ";
    page.Height = "-4";
    page.Transparent = true;
    ASSERT_TRUE(model_.DeleteTab(1));
    // The new number is one above the highest visible tab. With 7# just deleted that is 3, so the
    // tab becomes 4# and not 8#.
    const std::size_t added = model_.AddTab(*env_->Settings());
    EXPECT_EQ(model_.Pages[added].Caption, "4#");
    EXPECT_EQ(model_.Pages[added].Alias, "4#");

    ASSERT_TRUE(model_.Save(*saver_)) << ::testing::PrintToString(catcher_.Texts);
    EXPECT_EQ(notified_, 1);
    // Key 7 goes because its tab was deleted, and "abc" goes because no tab stands for it.
    EXPECT_EQ(Subkeys(), (std::vector<std::string>{"3", "4"}));

    platform::TRegistry reg(platform::KEY_READ);
    reg.SetRootKey(platform::HKEY_LOCAL_MACHINE);
    ASSERT_TRUE(reg.OpenKeyReadOnly(kAdo + "\\4"));
    // Counted on key 4 because the save created it. Key 3 existed before and was given the extra
    // value "Stale", so a count there could be mixed with what PutSource left.
    EXPECT_EQ(reg.GetValueNames().size(), 24u);
    ASSERT_TRUE(reg.OpenKeyReadOnly(kAdo + "\\3"));
    // Walks the table of value definitions, so a value added there is checked here too. Flags and
    // numbers share the integer type; a date is binary data of 8 bytes, the size of a double.
    for (const tree::cADOVALUEDEF& value : tree::AdoValues) {
        ASSERT_TRUE(reg.ValueExists(value.Name)) << value.Name;
        const platform::TRegDataType type = reg.GetDataType(value.Name);
        switch (value.Type) {
        case tree::cADOTYPE::Text:
            EXPECT_EQ(type, platform::rdString) << value.Name;
            break;
        case tree::cADOTYPE::Flag:
        case tree::cADOTYPE::Number:
            EXPECT_EQ(type, platform::rdInteger) << value.Name;
            break;
        case tree::cADOTYPE::Date:
            EXPECT_EQ(type, platform::rdBinary) << value.Name;
            EXPECT_EQ(reg.GetDataSize(value.Name), 8) << value.Name;
            break;
        }
    }
    EXPECT_EQ(reg.ReadDateTime("PdfSaveDate1"), 45000.0);
    // "Yes" is stored as 1, yet the reader below gives false for the same source because its
    // catalog folder is set. The rule belongs to reading, not to saving.
    EXPECT_EQ(reg.ReadInteger("PdfZip"), 1);
    EXPECT_EQ(reg.ReadInteger("DexImgPosX"), 0);

    // A worker starting now.
    cENVIRON fresh;
    const auto settings = fresh.Settings();
    // The map is keyed by the source number, not by the tab position.
    ASSERT_EQ(settings->AdoMap.size(), 2u);
    const cPDFINDEX& s = settings->AdoMap.at(3);
    EXPECT_EQ(s.AdoAlias, "Κεντρική");
    EXPECT_EQ(s.dbType, "mysql");
    EXPECT_TRUE(s.AdoUtf8Encoding);
    EXPECT_FALSE(s.AdoUseFullTextSearch);
    EXPECT_EQ(s.AdoCoStr, "Driver={MariaDB Unicode};Server=db;Uid=u;Pwd=s3cret;");
    EXPECT_EQ(s.AdoCoStrOld, "old");
    EXPECT_EQ(s.AdoCoStrCache, "cache");
    EXPECT_EQ(s.PdfDbCatalog, "/srv/pdf");
    EXPECT_EQ(s.PdfDbCatalog1, " /srv/pdf1") << "older folders as typed";
    EXPECT_EQ(s.PdfDbCatalog3, "/srv/pdf3");
    EXPECT_EQ(s.PdfSaveDate1, 45000.0);
    EXPECT_EQ(s.PdfSaveDate2, 44000.0);
    EXPECT_EQ(s.PdfSaveDate3, 43000.0);
    EXPECT_FALSE(s.PdfZip) << "a source with a catalog folder is never compressed";
    EXPECT_EQ(s.DexSrcFilter, "A;B");
    EXPECT_EQ(s.FnExFields, "F1;F2");
    EXPECT_EQ(s.DexExportDir, "/srv/export");
    EXPECT_EQ(s.DexImgReloadDir, "/srv/reload");
    EXPECT_EQ(s.CacheDays, 12);
    EXPECT_EQ(s.DexImgPosX, 0);
    EXPECT_EQ(s.DexImgPosY, 30);
    EXPECT_EQ(s.DexImgHeight, -4);
    EXPECT_TRUE(s.DexTransparent);
    const cPDFINDEX& n = settings->AdoMap.at(4);
    EXPECT_EQ(n.AdoAlias, "4#");
    // The added tab was saved untouched, so these are the defaults a new source starts with: its
    // caption as alias, this database type and a date of 0.
    EXPECT_EQ(n.dbType, "adomssql");
    EXPECT_EQ(n.PdfSaveDate1, 0.0);

    // The temporary catalog shown is the folder the reader uses; the
    // settings in force are the saved ones.
    EXPECT_EQ(env_->Settings()->AdoMap.at(4).SourceTempDir, n.SourceTempDir);
    model_.ShowSources(*env_->Settings());
    // Pages[1] belonged to the deleted 7#. Showing fills the tabs from the first one in the order
    // of the source numbers, so it now stands for source 4.
    EXPECT_EQ(model_.Pages[1].TempCatalog, n.SourceTempDir);
    EXPECT_EQ(model_.Pages[0].Alias, "Κεντρική");
}

// Each case spoils one thing in a valid pair of sources and expects a single message, unchanged
// keys and unchanged settings.
TEST_F(AdoSpec, ChecksRefuseTheSaveAndLeaveEverythingAsItWas)
{
    struct Case {
        const char* what;
        std::function<void(cADOSPECMODEL&)> edit;
        std::string message;
    } cases[] = {
        {"empty alias", [](cADOSPECMODEL& m) { m.Pages[1].Alias = "   "; }, "Alias can not be empty: tab 2#"},
        {"duplicate after trimming", [](cADOSPECMODEL& m) { m.Pages[1].Alias = "Main "; },
         "Duplicate alias: tab 2#"},
        {"older date not before old", [](cADOSPECMODEL& m) {
             // A folder in DbCat2 brings the date check in. Date2 must be the earlier day, and
             // 45000.9 falls on the same day as 45000, so the pair is refused.
             m.Pages[0].DbCat2 = "/old2";
             m.Pages[0].Date1 = 45000;
             m.Pages[0].Date2 = 45000.9;
             m.Pages[0].Date3 = 40000;
         },
         "'Older db SAVE date' must be past 'Old db SAVE date'!"},
        {"oldest date not before older", [](cADOSPECMODEL& m) {
             // DbCat1 alone is enough to bring the check in. Here 45000 against 44000 passes the
             // first comparison, and the equal 44000 of Date3 fails the second.
             m.Pages[0].DbCat1 = "/old1";
             m.Pages[0].Date1 = 45000;
             m.Pages[0].Date2 = 44000;
             m.Pages[0].Date3 = 44000;
         },
         "'Oldest db SAVE date' must be past 'Older db SAVE date'!"},
        {"cache days 12x", [](cADOSPECMODEL& m) { m.Pages[1].CacheDays = "12x"; },
         "'Keep cache for (days)' must be a whole number of 0 or more: tab 2#"},
        {"cache days -1", [](cADOSPECMODEL& m) { m.Pages[0].CacheDays = "-1"; },
         "'Keep cache for (days)' must be a whole number of 0 or more: tab 1#"},
    };
    PutSource("1", "Main");
    PutSource("2", "Other");
    Reread();
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        // Fills the pages again from the settings in force, which drops the edit of the previous
        // case; otherwise the faults would add up and a later case could report an earlier
        // message.
        model_.ShowSources(*env_->Settings());
        c.edit(model_);
        catcher_.Texts.clear();
        EXPECT_FALSE(model_.Save(*saver_));
        EXPECT_EQ(catcher_.Texts, std::vector<std::string>{c.message});
        EXPECT_EQ(Subkeys(), (std::vector<std::string>{"1", "2"}));
        // A refused save must not reach the settings in memory either.
        EXPECT_EQ(env_->Settings()->AdoMap.at(2).AdoAlias, "Other");
    }
    EXPECT_EQ(notified_, 0);

    // Aliases differing in case are two; equal dates pass when the source
    // has no old catalogs; leading zeros and blanks around the days pass.
    model_.ShowSources(*env_->Settings());
    model_.Pages[1].Alias = "main";
    model_.Pages[1].CacheDays = " 012 ";
    catcher_.Texts.clear();
    EXPECT_TRUE(model_.Save(*saver_)) << ::testing::PrintToString(catcher_.Texts);
    // The leading zero does not make the number octal: "012" gives 12, not 10.
    EXPECT_EQ(env_->Settings()->AdoMap.at(2).CacheDays, 12);
}

// The tab rules without their storage details: the lowest number of tabs, captions taken from key
// numbers, the number a new tab gets, and the reuse of hidden tabs.
TEST_F(AdoSpec, TabsOfShowingAddingAndDeleting)
{
    // Nothing stored: one tab "1#"; saving it makes ADO\1.
    model_.ShowSources(*env_->Settings());
    ASSERT_EQ(model_.Pages.size(), 1u);
    EXPECT_EQ(model_.Pages[0].Caption, "1#");
    EXPECT_FALSE(model_.DeleteTab(0)) << "the only visible tab stays";
    model_.Pages[0].Alias = "First";
    ASSERT_TRUE(model_.Save(*saver_));
    EXPECT_EQ(Subkeys(), std::vector<std::string>{"1"});

    PutSource("2", "Two");
    PutSource("5", "Five");
    {
        platform::TRegistry reg;
        reg.SetRootKey(platform::HKEY_LOCAL_MACHINE);
        // Removing key 1 leaves 2 and 5, so the captions below show that a tab is named after its
        // key and not after its position.
        ASSERT_TRUE(reg.DeleteKey(kAdo + "\\1"));
    }
    Reread();
    model_.ShowSources(*env_->Settings());
    ASSERT_EQ(model_.VisibleCount(), 2u);
    EXPECT_EQ(model_.Pages[0].Caption, "2#");
    EXPECT_EQ(model_.Pages[1].Caption, "5#");
    EXPECT_EQ(model_.Pages[model_.AddTab(*env_->Settings())].Caption, "6#");
    // A hidden tab's empty caption counts as 0.
    EXPECT_TRUE(model_.DeleteTab(2));
    // Deleting hides a tab and leaves it in Pages, so indexes stay valid. With 6# hidden the
    // highest is 5; with 5# hidden as well it is 2, and the next tab becomes 3#.
    EXPECT_EQ(model_.HighestSourceNumber(), 5);
    EXPECT_TRUE(model_.DeleteTab(1));
    EXPECT_EQ(model_.HighestSourceNumber(), 2);
    EXPECT_EQ(model_.Pages[model_.AddTab(*env_->Settings())].Caption, "3#");
    // Showing again brings every stored source back; tabs are reused.
    const std::size_t tabs = model_.Pages.size();
    model_.ShowSources(*env_->Settings());
    EXPECT_EQ(model_.Pages.size(), tabs);
    EXPECT_EQ(model_.VisibleCount(), 2u);
    EXPECT_EQ(model_.Pages[1].Caption, "5#");
    EXPECT_EQ(model_.Pages[1].Alias, "Five");
}

// The string shown to the user carries a mask in place of the password. When the typed text comes
// back, the stored string is needed beside it to put the password in again.
TEST(ConnectionText, PasswordsAreShownMaskedAndKeptWhereTheMaskStays)
{
    const std::string stored = "Driver={MariaDB Unicode};Server=db;Uid=u;Pwd=s3cret;";
    const std::string shown = ShownConnection(stored);
    EXPECT_EQ(shown.find("s3cret"), std::string::npos);
    EXPECT_EQ(TakeTypedConnection(shown, stored), stored);
    // The server changed, the mask kept: the stored password stays.
    std::string typed = shown;
    // Nine is the length of "Server=db", so the rest of the shown string, mask included, stays as
    // it was.
    typed.replace(typed.find("Server=db"), 9, "Server=db2");
    EXPECT_EQ(TakeTypedConnection(typed, stored), "Driver={MariaDB Unicode};Server=db2;Uid=u;Pwd=s3cret;");
    // A password typed over the mask is taken.
    EXPECT_EQ(TakeTypedConnection("Driver={MariaDB Unicode};Server=db;Uid=u;Pwd=new;", stored),
              "Driver={MariaDB Unicode};Server=db;Uid=u;Pwd=new;");
}

// Reads the fields out of a stored string, builds a new string from the typed fields and reads
// that one again. The first case takes the fields from the quoted Extended Properties and leaves
// the password empty, which keeps the stored "p". The second types "n;ew}": the semicolon calls
// for braces and the closing brace is doubled, giving {n;ew}}}.
TEST(ConnectionText, TheDialogsFieldsMakeAStringTheFieldsComeBackFrom)
{
    struct Case {
        std::string stored;
        cCONNFIELDS fields;
        std::string built;
    } cases[] = {
        {"Provider=MSDASQL.1;Extended Properties=\"DRIVER={MySQL ODBC 5.3 Unicode Driver};SERVER=h;PORT=3307;"
         "DATABASE=d;UID=u;PWD=p\"",
         {false, "h", "3307", "d", "u", ""},
         "Driver={MariaDB Unicode};Server=h;Port=3307;Database=d;Uid=u;Pwd=p;"},
        {"Provider=SQLOLEDB.1;Data Source=srv\\inst;Initial Catalog=docs;User ID=sa;Password=x",
         {true, "srv\\inst", "", "docs", "sa", "n;ew}"},
         "Provider=SQLOLEDB.1;Data Source=srv\\inst;Initial Catalog=docs;User ID=sa;Password={n;ew}}};"},
    };
    for (const Case& c : cases) {
        // The password is not compared at this point, because the table holds what the user types
        // there and not what the stored string contains.
        const cCONNFIELDS read = ConnectionFields(c.stored);
        EXPECT_EQ(read.MsSql, c.fields.MsSql) << c.stored;
        EXPECT_EQ(read.Server, c.fields.Server);
        EXPECT_EQ(read.Port, c.fields.Port);
        EXPECT_EQ(read.Database, c.fields.Database);
        EXPECT_EQ(read.User, c.fields.User);
        const std::string built = BuildConnectionString(c.fields, c.stored);
        EXPECT_EQ(built, c.built);
        const cCONNFIELDS again = ConnectionFields(built);
        EXPECT_EQ(again.Server, c.fields.Server);
        EXPECT_EQ(again.Password, c.fields.Password.empty() ? ConnectionFields(c.stored).Password : c.fields.Password);
    }
}

// A write refused by the database in the middle of a save must leave the earlier state whole, both
// for a value and for a key.
TEST_F(AdoSpec, ASaveThatStopsLeavesTheRegistryAndTheSettingsAsTheyWere)
{
    struct Case {
        const char* what;
        const char* table;
        const char* name;
        std::string message;
    } cases[] = {
        {"a value refused half-way through the second source", "vals", "DexImgHeight", "Failed to set data for 'DexImgHeight'"},
        {"a new source key refused", "keys", "9", "Could not open registry to save!"},
    };
    PutSource("1", "One");
    PutSource("2", "Two");
    PutSource("3", "Three");
    Reread();
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        model_.ShowSources(*env_->Settings());
        // The changed alias, the deleted third tab and the added tab would each leave a trace if
        // part of the save stayed.
        model_.Pages[0].Alias = "Changed";
        ASSERT_TRUE(model_.DeleteTab(2));
        model_.AddTab(*env_->Settings());
        // The caption supplies the key number, so the save has to create ADO\9, the name refused
        // in the second case.
        model_.Pages.back().Caption = "9#";
        catcher_.Texts.clear();
        {
            // The block ends the refusal before the checks. Its trigger has a fixed name, so the
            // next case could not create its own while this one still existed.
            HiveRefusal refusal(c.table, c.name);
            EXPECT_FALSE(model_.Save(*saver_));
        }
        ASSERT_EQ(catcher_.Texts.size(), 1u);
        EXPECT_THAT(catcher_.Texts[0], ::testing::HasSubstr(c.message));
        EXPECT_EQ(Subkeys(), (std::vector<std::string>{"1", "2", "3"})) << "the stale key is still there";
        cENVIRON fresh;
        // RAISE(ABORT) undoes just the refused statement in SQLite. Anything the save wrote before
        // it has to be taken back by the save itself, which the old alias shows.
        EXPECT_EQ(fresh.Settings()->AdoMap.at(1).AdoAlias, "One");
        EXPECT_EQ(env_->Settings()->AdoMap.at(1).AdoAlias, "One");
        EXPECT_EQ(env_->Settings()->AdoMap.size(), 3u);
        EXPECT_EQ(notified_, 0);
    }
}
