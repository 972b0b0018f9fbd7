// The mapping window's model against the MariaDB of the test services: the
// opening, grid edits saved and read back by the programs' reader, a failed
// save that keeps the edits, the legacy merge, and files exported and
// imported again.
#include "control/einvoice/editor/einvfieldsmodel.h"
#include "control/einvoice/tests/einv_testutil.h"

#include "platform/base/text.h"

#include <fstream>
#include <iterator>

using platform::G;

namespace {

using Methods = std::map<std::uint32_t, std::int32_t>;

std::string ReadAll(const std::string& path)
{
    std::ifstream in(path, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), {});
}

class EinvEditor : public EinvDbTest {
protected:
    cEINVFIELDSMODEL& Model()
    {
        if (!model_)
            model_ = std::make_unique<cEINVFIELDSMODEL>(Env(), cEINVHOST{[this] { ++notified_; }, nullptr});
        return *model_;
    }
    std::unique_ptr<cEINVFIELDSMODEL> model_;
};

TEST_F(EinvEditor, GridEditsAreSavedAndReadBackByTheProgramsReader)
{
    MakeDocumentTables();
    Db().Run("INSERT INTO ORVIK_EMAIL (FLDVALUE, EMAIL, EMETHOD) VALUES ('K1', 'a@x.gr', 'N'), ('K2', 'b@x.gr', '1')");
    Db().Run("INSERT INTO ORVIK_EGRP (GRPID, GRPNAME) VALUES (0, 'Main')");
    DefineMailDatabase();
    cEINVFIELDSMODEL& m = Model();
    m.Open();
    EXPECT_EQ(m.DatabaseList, (std::vector<std::string>{"", "Mail"}));
    EXPECT_EQ(m.DatabaseIndex, 1);
    ASSERT_EQ(m.Grid.RowCount(), 4);
    EXPECT_EQ(m.Grid.Cell(3, 0), "Main");

    m.Grid.AddColumn(G("Εξαγωγή"));
    m.Grid.SetCell(4, 1, "Low (ZIP)");   // K1 group 1
    m.Grid.SetCell(1, 2, "");            // K2 removed
    m.Grid.SetCell(1, 3, G("ΝΕΟΣ"));     // the input row
    m.Grid.SetCell(2, 3, "n@x.gr");
    m.Grid.SetCell(3, 3, "WEB High");
    ASSERT_TRUE(m.Save());
    EXPECT_FALSE(m.Grid.SaveEnabled);
    EXPECT_EQ(notified_, 1);

    // A worker program starting now.
    cENVIRON worker;
    worker.ReadEinvEmails();
    const auto s = worker.Settings();
    ASSERT_EQ(s->EinvEmails.size(), 2u);
    EXPECT_EQ(s->EinvEmails.at("K1").Methods, (Methods{{0, -1}, {1, 4}}));
    EXPECT_EQ(s->EinvEmails.at(G("ΝΕΟΣ")).Email, "n@x.gr");
    EXPECT_EQ(s->EinvEmails.at(G("ΝΕΟΣ")).Methods, (Methods{{0, 5}}));
    EXPECT_EQ(s->EinvGroups, (cEINVLABELMAP{{0, "Main"}, {1, G("Εξαγωγή")}}));
    // The grid shows what was saved.
    EXPECT_EQ(m.Grid.RowCount(), 4);
    EXPECT_EQ(m.Grid.Cell(1, 1), "K1");
    EXPECT_EQ(m.Grid.Cell(1, 2), G("ΝΕΟΣ"));
}

TEST_F(EinvEditor, FailedSaveKeepsTheEditsInTheWindow)
{
    MakeDocumentTables();
    DefineMailDatabase();
    cEINVFIELDSMODEL& m = Model();
    m.Open();
    m.Grid.SetCell(1, 1, "K1");
    m.Grid.AddColumn("MAINSTREAM"); // the same as group 0's label
    EXPECT_FALSE(m.Save());
    EXPECT_EQ(Messages(), (std::vector<std::string>{"Label MAINSTREAM exists twice!"}));
    EXPECT_EQ(m.Grid.Cell(1, 1), "K1");
    EXPECT_TRUE(m.Grid.SaveEnabled);
    EXPECT_EQ(Db().Scalar("SELECT COUNT(*) FROM ORVIK_EMAIL"), "0");
    EXPECT_EQ(notified_, 0);
}

TEST_F(EinvEditor, WithoutEmailDatabaseSaveSaysSoAndKeepsTheEdits)
{
    DefineMailDatabase(-1);
    cEINVFIELDSMODEL& m = Model();
    m.Open();
    EXPECT_EQ(m.DatabaseIndex, 0);
    m.Grid.SetCell(1, 1, "K1");
    EXPECT_FALSE(m.Save());
    EXPECT_EQ(Messages(), (std::vector<std::string>{"No e-mail database selected!"}));
    EXPECT_EQ(m.Grid.Cell(1, 1), "K1");
}

TEST_F(EinvEditor, ChoosingTheDatabaseReloadsFromIt)
{
    MakeDocumentTables();
    Db().Run("INSERT INTO ORVIK_EMAIL (FLDVALUE, EMAIL, EMETHOD) VALUES ('K1', 'a@x.gr', 'N')");
    DefineMailDatabase(-1);
    cEINVFIELDSMODEL& m = Model();
    m.Open();
    EXPECT_EQ(m.Grid.RowCount(), 2);
    m.DatabaseIndex = 1;
    m.ChooseDatabase();
    EXPECT_EQ(Env().Settings()->EmailDbIdx, 1);
    EXPECT_EQ(m.Grid.RowCount(), 3);
    EXPECT_EQ(notified_, 1);
}

TEST_F(EinvEditor, LoadMergesTheRegistryIntoTheSelectedDatabase)
{
    MakeDocumentTables();
    Db().Run("INSERT INTO ORVIK_EMAIL (FLDVALUE, EMAIL, EMETHOD) VALUES ('ABC', 'table@x.gr', 'X1')");
    DefineMailDatabase();
    PutSettings("EInvoiceFields", [](platform::TRegistry& r) { r.WriteString("abc", "reg@x.gr"); });
    cEINVFIELDSMODEL& m = Model();
    m.Open();
    m.LoadFromRegistry();
    EXPECT_EQ(Messages().front(), "This will merge any existing OLD TYPE (registry) records in global database.");
    EXPECT_EQ(Db().Scalar("SELECT EMETHOD FROM ORVIK_EMAIL WHERE FLDVALUE='ABC'"), "N1");
    EXPECT_EQ(Db().Scalar("SELECT EMAIL FROM ORVIK_EMAIL WHERE FLDVALUE='ABC'"), "table@x.gr");
    EXPECT_EQ(m.Grid.Cell(3, 1), "LevySpooler");
}

TEST_F(EinvEditor, ExportedGroupFilesImportBack)
{
    MakeDocumentTables();
    Db().Run("INSERT INTO ORVIK_EMAIL (FLDVALUE, EMAIL, EMETHOD) VALUES ('K1', 'a@x.gr;b@y.gr', 'N'), "
             "('K2', 'c@x.gr', 'X4')");
    DefineMailDatabase();
    cEINVFIELDSMODEL& m = Model();
    m.Open();
    for (cCSVENCODING encoding : {cCSVENCODING::Elot928, cCSVENCODING::Utf8}) {
        m.Encoding = encoding;
        m.FileName = scratch_ / "list.csv";
        ASSERT_TRUE(m.Export([](const std::string&) { return true; }));
        EXPECT_EQ(ReadAll(scratch_ / "list.csv"), "K1;\"a@x.gr;b@y.gr\"\r\n");
        EXPECT_EQ(ReadAll(scratch_ / "list1.csv"), "K2;c@x.gr\r\n");

        // Into an empty grid, group 1 file as group 1.
        m.Grid.Fill({}, {});
        m.FileName = scratch_ / "list.csv";
        m.Purpose = 0;
        ASSERT_TRUE(m.LoadCsvFile(true));
        m.FileName = scratch_ / "list1.csv";
        m.Purpose = 1;
        ASSERT_TRUE(m.LoadCsvFile(true));
        EXPECT_EQ(m.Grid.Cell(2, 1), "a@x.gr;b@y.gr");
        EXPECT_EQ(m.Grid.Cell(3, 1), "LevySpooler");
        EXPECT_EQ(m.Grid.Cell(4, 2), "LevySpooler"); // the export carries no method
        EXPECT_TRUE(m.Grid.SaveEnabled);
        m.Refresh();
    }
}

TEST_F(EinvEditor, FileChecksBeforeReadingAndWriting)
{
    DefineMailDatabase(-1);
    cEINVFIELDSMODEL& m = Model();
    m.Open();
    struct Case {
        std::string file, separator;
        const char* message;
    };
    const Case cases[] = {
        {"", ";", "You have not defined file to open!"},
        {scratch_ / "none.csv", ";", nullptr},
        {scratch_ / "there.csv", " ", "You have not defined a separator!"},
    };
    std::ofstream(scratch_ / "there.csv") << "K1;A\r\n";
    for (const Case& c : cases) {
        MessageCatcher::Texts.clear();
        m.FileName = c.file;
        m.Separator = c.separator;
        EXPECT_FALSE(m.LoadCsvFile(false));
        ASSERT_EQ(Messages().size(), 1u);
        EXPECT_EQ(Messages()[0], c.message ? std::string(c.message) : "File does not exist: " + c.file);
    }
    MessageCatcher::Texts.clear();
    m.FileName = scratch_ / "there.csv";
    m.Separator = ";";
    bool asked = false;
    EXPECT_FALSE(m.Export([&](const std::string& q) {
        asked = true;
        EXPECT_EQ(q, "File " + m.FileName + " already exists!\r\nOverwrite?");
        return false;
    }));
    EXPECT_TRUE(asked);
    EXPECT_EQ(ReadAll(scratch_ / "there.csv"), "K1;A\r\n");
    // With no mapping the export makes the base file, empty.
    ASSERT_TRUE(m.Export([](const std::string&) { return true; }));
    EXPECT_EQ(ReadAll(scratch_ / "there.csv"), "");
    EXPECT_TRUE(m.ExportGrid(scratch_ / "grid.csv"));
    EXPECT_EQ(ReadAll(scratch_ / "grid.csv"), ";;;\r\n");

    // A file that cannot be made names the given file; a group the grid
    // cannot have is refused per record.
    MessageCatcher::Texts.clear();
    m.FileName = scratch_ / "no/such/folder/list.csv";
    ASSERT_TRUE(m.Export([](const std::string&) { return true; }));
    ASSERT_EQ(Messages().size(), 1u);
    EXPECT_EQ(Messages()[0].rfind("Failed to open file " + m.FileName + ", error: ", 0), 0u) << Messages()[0];
    MessageCatcher::Texts.clear();
    m.FileName = scratch_ / "there.csv";
    std::ofstream(scratch_ / "there.csv") << "K1;A\r\nK2;B\r\n";
    m.Purpose = 31;
    ASSERT_TRUE(m.LoadCsvFile(true));
    EXPECT_EQ(Messages(), (std::vector<std::string>{"No group 31\r\n(record will be ignored)",
                                                    "No group 31\r\n(record will be ignored)", "Data loaded."}));
    EXPECT_EQ(m.Preview.size(), 2u);
    EXPECT_EQ(m.Grid.RowCount(), 2);
}

} // namespace
