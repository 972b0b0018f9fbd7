// The scan cycle on a scratch tree of intake folders, with filing routines
// that record what they are given and answer as the test says: the order of
// the passes, the moves to "delay", companions, types by first bytes, the
// tick that wraps, a stop in the middle of a folder.
#include "dbprocessor/scan/filekey.h"
#include "dbprocessor/scan/scancycle.h"

#include "platform/base/text.h"
#include "platform/base/time.h"
#include "platform/registry/registry.h"
#include "support/documents/zipwriter.h"
#include "support/tests/environ_fixture.h"

#include <gmock/gmock.h>

#include <chrono>
#include <filesystem>
#include <functional>
#include <map>
#include <set>

namespace fs = std::filesystem;
using ::testing::ElementsAre;
using ::testing::ElementsAreArray;
using ::testing::HasSubstr;
using ::testing::IsEmpty;
using ::testing::Not;

namespace {

// What the passes hand on, as "<routine> <path relative to the scratch
// folder>", and the answer the test wants for each routine.
class cRECORDER : public cFILINGROUTINES {
public:
    // The root must come without a trailing separator, because Record adds "/" itself when it
    // looks for the prefix.
    explicit cRECORDER(std::string root) : root_(std::move(root)) {}

    // In call order, each entry ending with the database number, such as "dbt rdbms/1/x_3.dbt 1".
    // Tests compare the whole list, so a call too many or in the wrong place fails them as well.
    std::vector<std::string> Calls;
    std::map<std::string, bool> Answer; // routine -> answer (true when absent)
    // When set, answers in place of Answer (routine, relative path).
    std::function<bool(const std::string&, const std::string&)> Decide;

    // This routine alone takes its path by a reference it could change. The recorder leaves the
    // path as it came, so the caller goes on with the same name.
    bool processDbTFile(std::string& path, std::int32_t db) override { return Record("dbt", path, db); }
    bool processDbTLex(const std::string& path, std::int32_t db) override { return Record("lex", path, db); }
    bool processDbIdxFile(const std::string& path, std::int32_t db) override { return Record("dbi", path, db); }
    bool processDbeFile(const std::string& path, std::int32_t db) override { return Record("dbe", path, db); }
    bool dbSaveABEtaxFile(const std::string& path, std::int32_t db) override { return Record("abe", path, db); }
    bool dbSaveZtaxFile(const std::string& path, std::int32_t db) override { return Record("z", path, db); }
    bool processPdfFile(const std::string& path, std::int32_t db) override { return Record("pdf", path, db); }

private:
    bool Record(const std::string& routine, const std::string& path, std::int32_t db)
    {
        // rfind with position 0 can match only at the start, which makes it a prefix test. With
        // the root "/tmp/s", "/tmp/s/rdbms/1/x.dbt" is cut after 7 characters to "rdbms/1/x.dbt";
        // a path outside the root is recorded in full.
        std::string rel = path.rfind(root_ + "/", 0) == 0 ? path.substr(root_.size() + 1) : path;
        Calls.push_back(routine + " " + rel + " " + std::to_string(db));
        // The call is already recorded here, so a refused file shows in Calls just like a filed
        // one.
        if (Decide)
            return Decide(routine, rel);
        // find is used because operator[] would add a missing routine with false and turn the
        // default success into a failure.
        const auto it = Answer.find(routine);
        return it == Answer.end() || it->second;
    }
    std::string root_;
};

class cIMPORTRECORDER : public cIMPORTS {
public:
    std::vector<std::string> Calls;
    void DoReadPos() override { Calls.push_back("pricelist"); }
    void processEmailScan() override { Calls.push_back("email"); }
    void processHRScan() override { Calls.push_back("hr"); }
};

// Tests write their settings and files first and then call RunPass or Cycle, which builds the
// environment and the cycle on first use. The cycle works on the fixture's recorder and stop flag
// and calls back through pump_, so a test can steer a pass from inside it.
class ScanCycle : public EnvironTest {
protected:
    void SetUp() override
    {
        PointFolders();
        root_ = scratch_.Path();
        Put("", [&](platform::TRegistry& r) {
            // The station differs from the database preference 1, so the number at the end of a
            // recorded call cannot be the station by mistake.
            r.WriteInteger("StationId", 5);
            r.WriteString("TempAscii", Spool());
            r.WriteString("RdbmsTempDir", root_ + "/rdbms");
            r.WriteInteger("EmailScanInterval", 3600);
            r.WriteInteger("HRScanInterval", 7200);
        });
        // Definition 1 files into database preference 1. Definition 2 has -1, which means no
        // database, and serves the tests of files that have nowhere to go.
        Put("maps\\1", [](platform::TRegistry& r) { r.WriteInteger("TxtDbPref", 1); });
        Put("maps\\2", [](platform::TRegistry& r) { r.WriteInteger("TxtDbPref", -1); });
        Put("ADO\\1", [](platform::TRegistry& r) {
            r.WriteString("AdoAlias", "Main");
            r.WriteString("dbType", "mysql");
        });
    }
    void TearDown() override
    {
        // The cycle goes first, since it was given the environment that the base class still looks
        // after. The tick hook is global and has to be taken out, or later tests would run on the
        // fake clock.
        cycle_.reset();
        platform::SetTickCountHook(nullptr);
        EnvironTest::TearDown();
    }

    // Builds the environment and the cycle (after the test's settings).
    cSCANCYCLE& Cycle()
    {
        // Built only once, so settings written afterwards need cycle_.reset() first; the next call
        // then makes a new environment and a new cycle together.
        if (!cycle_) {
            env_ = std::make_unique<cENVIRON>();
            TheEnviron = env_.get();
            // The lambda looks at pump_ each time it is called, so a test may set or replace the
            // function after the cycle has been built.
            cycle_ = std::make_unique<cSCANCYCLE>(*env_, recorder_, stop_, [this] {
                if (pump_)
                    pump_();
            });
        }
        return *cycle_;
    }

    static void Put(const std::string& key, const std::function<void(platform::TRegistry&)>& fill)
    {
        platform::TRegistry reg;
        reg.SetRootKey(platform::HKEY_LOCAL_MACHINE);
        // The key is made when it is missing, and values already in it stay, so a test can add one
        // value to what SetUp wrote. A failed ASSERT here leaves only this helper; the calling
        // test goes on.
        ASSERT_TRUE(reg.OpenKey("\\Software\\Tesk Marlov\\Orvik" + (key.empty() ? "" : "\\" + key), true));
        fill(reg);
    }

    std::string Spool() const { return root_ + "/spool"; }
    std::string Rdbms() const { return root_ + "/rdbms/1"; }

    // A file (folders made) with the text, dated age_s seconds back.
    std::string File(const std::string& rel, const std::string& text = "x", int age_s = 0)
    {
        const std::string path = root_ + "/" + rel;
        fs::create_directories(fs::path(path).parent_path());
        WriteFileText(path, text);
        // With age 0 the file keeps the time it was written. The age matters to passes that leave
        // young files alone.
        if (age_s)
            fs::last_write_time(path, fs::file_time_type::clock::now() - std::chrono::seconds(age_s));
        return path;
    }
    bool Exists(const std::string& rel) const { return fs::exists(root_ + "/" + rel); }

    void RunPass(bool delay = false)
    {
        // False works through the intake folders themselves, true through their "delay"
        // subfolders, as the retry does.
        Cycle().processTimerEvent(delay);
    }

    std::string root_;
    // Takes the path from scratch_, a base class member that is already built, because root_ stays
    // empty until SetUp runs.
    cRECORDER recorder_{scratch_.Path()};
    // Handed to the cycle by reference, so setting it from pump_ takes effect in the middle of a
    // pass.
    std::atomic<bool> stop_{false};
    std::function<void()> pump_;
    // Declared after the recorder, the flag and the pump it uses, so it is destroyed before them
    // even without TearDown.
    std::unique_ptr<cSCANCYCLE> cycle_;
};

// A whole one-page program and not just the header, because the passes turn it into a PDF file and
// need something that can be converted.
const char* const kPostScript = "%!PS-Adobe-3.0\n/Helvetica findfont 12 scalefont setfont 72 720 moveto (Orvik) show "
                                "showpage\n";

// An XPS-like package or a plain ZIP file, made with the archive writer.
void MakeZip(const std::string& path, const std::vector<std::string>& names)
{
    ZipEntryMap entries;
    // Every entry gets its content from this one small file, since only the entry names matter to
    // the tests. It lies beside the archive, in the intake folder, and is removed again before a
    // pass can meet it.
    const std::string source = path + ".src";
    WriteFileText(source, "<x/>");
    for (const std::string& name : names)
        entries[platform::WideFrom1253(name)] = platform::WideFrom1253(source);
    std::string error;
    ASSERT_TRUE(CreateZipFile(platform::WideFrom1253(path), entries, error)) << error;
    fs::remove(source);
}

} // namespace

// The hand-off set is created as .dbe, .dbi, .dbt, yet it must be filed text first, so the order
// comes from the passes and not from the folder. The spool texts go before the rdbms ones, then
// PDF, PostScript and the tax files. The _a and _e files get no call of their own but are deleted
// along with their _b file.
TEST_F(ScanCycle, PassesRunInOrderAndFiledFilesAreDeleted)
{
    File("spool/1/a_1.dbt");
    File("spool/1/a_1.dbi");
    File("spool/1/a_1.dbe");
    File("rdbms/1/!orvik_0000000007_0.dbe");
    File("rdbms/1/!orvik_0000000007_0.dbi");
    File("rdbms/1/!orvik_0000000007_0.dbt");
    File("rdbms/1/kvell_0000000008.pdf", "%PDF-1.4");
    // The routine is given this document under a .pdf name. Both the .ps file and the PDF made
    // from it have to be gone after filing.
    File("rdbms/1/kvell_0000000009.ps", kPostScript);
    File("spool/1/tax/ABC1234567824013100010020_b.txt", "s");
    File("spool/1/tax/ABC1234567824013100010020_a.txt", "a");
    File("spool/1/tax/ABC1234567824013100010020_e.txt", "e");
    File("spool/1/tax/ABC1234567824013123590050_c.txt", "z");
    RunPass();
    EXPECT_THAT(recorder_.Calls,
                ElementsAre("dbt spool/1/a_1.dbt 1", "lex spool/1/a_1.dbt 1", "dbi spool/1/a_1.dbi 1",
                            "dbe spool/1/a_1.dbe 1", "dbt rdbms/1/!orvik_0000000007_0.dbt 1",
                            "lex rdbms/1/!orvik_0000000007_0.dbt 1", "dbi rdbms/1/!orvik_0000000007_0.dbi 1",
                            "dbe rdbms/1/!orvik_0000000007_0.dbe 1", "pdf rdbms/1/kvell_0000000008.pdf 1",
                            "pdf rdbms/1/kvell_0000000009.pdf 1",
                            "abe spool/1/tax/ABC1234567824013100010020_b.txt 1",
                            "z spool/1/tax/ABC1234567824013123590050_c.txt 1"));
    for (const char* gone : {"spool/1/a_1.dbt", "spool/1/a_1.dbi", "spool/1/a_1.dbe", "rdbms/1/kvell_0000000008.pdf",
                             "rdbms/1/kvell_0000000009.ps", "rdbms/1/kvell_0000000009.pdf",
                             "spool/1/tax/ABC1234567824013100010020_a.txt",
                             "spool/1/tax/ABC1234567824013100010020_e.txt",
                             "spool/1/tax/ABC1234567824013123590050_c.txt"})
        EXPECT_FALSE(Exists(gone)) << gone;
}

TEST_F(ScanCycle, FailedFilesWaitInDelayAndStayThereWhenTheyFailAgain)
{
    // Routines not named here still succeed, so a "lex" call for the refused text would show up as
    // a fifth call.
    recorder_.Answer = {{"dbt", false}, {"dbe", false}, {"pdf", false}, {"z", false}};
    File("rdbms/1/x_3.dbt");
    File("rdbms/1/x_3.dbe");
    File("rdbms/1/kvell_3.pdf", "%PDF");
    File("spool/1/tax/ABC1234567824013123590050_d.txt", "z");
    RunPass();
    for (const char* moved : {"rdbms/1/delay/x_3.dbt", "rdbms/1/delay/x_3.dbe", "rdbms/1/delay/kvell_3.pdf",
                              "spool/1/tax/delay/ABC1234567824013123590050_d.txt"})
        EXPECT_TRUE(Exists(moved)) << moved;
    EXPECT_EQ(recorder_.Calls.size(), 4u) << "no word index for a text that was not filed";

    recorder_.Calls.clear();
    // The second pass works on files already in "delay". Failing again must leave them where they
    // are and not create a "delay" folder inside "delay".
    RunPass(true);
    EXPECT_EQ(recorder_.Calls.size(), 4u);
    EXPECT_TRUE(Exists("rdbms/1/delay/x_3.dbt"));
    EXPECT_TRUE(Exists("rdbms/1/delay/kvell_3.pdf"));
    EXPECT_FALSE(Exists("rdbms/1/delay/delay"));

    // Filed in a later retry: gone from the delay folder.
    recorder_.Answer.clear();
    RunPass(true);
    EXPECT_FALSE(Exists("rdbms/1/delay/x_3.dbt"));
    EXPECT_FALSE(Exists("rdbms/1/delay/kvell_3.pdf"));
}

// The properties pass is called on its own, so no routine has refused x_4.dbt. It moves only
// because its .dbi failed, which keeps the pair together for the retry; y_5.dbi has no text and
// moves alone.
TEST_F(ScanCycle, FailedPropertiesTakeTheirTextToDelay)
{
    recorder_.Answer = {{"dbi", false}};
    const std::string folder = root_ + "/rdbms/1";
    File("rdbms/1/x_4.dbt");
    File("rdbms/1/x_4.dbi");
    File("rdbms/1/y_5.dbi");
    // Called for its effect: it fills env_ and cycle_, which the next line uses directly.
    Cycle();
    cycle_->processDbiDir(*env_->Settings(), folder, 1, false);
    EXPECT_TRUE(Exists("rdbms/1/delay/x_4.dbt"));
    EXPECT_TRUE(Exists("rdbms/1/delay/x_4.dbi"));
    EXPECT_TRUE(Exists("rdbms/1/delay/y_5.dbi"));
    EXPECT_FALSE(Exists("rdbms/1/x_4.dbt"));
}

// The programs that leave a text and its properties put the ".dbi" in place
// just before the ".dbt". A set that arrives while the text pass runs shows
// its ".dbi" to the properties pass before its text has made the row: both
// wait for the next cycle, which files them, instead of going to "delay"
// for the retry interval.
TEST_F(ScanCycle, ASetThatArrivesDuringTheTextPassIsFiledByTheNextCycle)
{
    File("rdbms/1/x_1.dbi");
    File("rdbms/1/x_1.dbt");
    // Stands in for the main table. A document is its path without the extension, such as
    // "rdbms/1/x_1"; filing the text adds it, and properties succeed only once it is there.
    std::set<std::string> rows;
    recorder_.Decide = [&](const std::string& routine, const std::string& rel) {
        const std::string document = rel.substr(0, rel.rfind('.'));
        if (routine == "dbt") {
            // True only during the first text, so the second set appears exactly once, after the
            // pass has begun. Its text is not filed in this pass, so its .dbi finds no row.
            if (rows.empty()) {
                File("rdbms/1/x_2.dbi");
                File("rdbms/1/x_2.dbt");
            }
            rows.insert(document);
        }
        return routine != "dbi" || rows.count(document) > 0;
    };
    Cycle();
    cycle_->processTxtDir(*env_->Settings(), Rdbms(), 1, false);
    EXPECT_FALSE(Exists("rdbms/1/delay/x_2.dbt"));
    EXPECT_FALSE(Exists("rdbms/1/delay/x_2.dbi"));
    EXPECT_TRUE(Exists("rdbms/1/x_2.dbt"));
    EXPECT_TRUE(Exists("rdbms/1/x_2.dbi"));

    // Cleared so that the list below holds only the second cycle, which must file x_2 completely
    // and must not touch x_1 again.
    recorder_.Calls.clear();
    cycle_->processTxtDir(*env_->Settings(), Rdbms(), 1, false);
    EXPECT_THAT(recorder_.Calls, ElementsAre("dbt rdbms/1/x_2.dbt 1", "lex rdbms/1/x_2.dbt 1", "dbi rdbms/1/x_2.dbi 1"));
    EXPECT_FALSE(Exists("rdbms/1/x_2.dbt"));
    EXPECT_FALSE(Exists("rdbms/1/x_2.dbi"));
    EXPECT_FALSE(Exists("rdbms/1/delay"));
}

// Properties shown for a moment without their text (put in place first)
// wait for it, and the text is filed while they are still there to give it
// its document id; properties that have waited longer than that for a row
// go to "delay" as before.
TEST_F(ScanCycle, PropertiesJustPutInPlaceWaitForTheirTextThenOldOnesGoToDelay)
{
    std::set<std::string> rows;
    bool text_had_its_properties = false;
    recorder_.Decide = [&](const std::string& routine, const std::string& rel) {
        const std::string document = rel.substr(0, rel.rfind('.'));
        if (routine == "dbt") {
            // Looked up on disk at the moment the text is filed, which proves that the .dbi was
            // neither moved nor deleted before its text had its turn.
            text_had_its_properties = Exists(document + ".dbi");
            rows.insert(document);
        }
        return routine != "dbi" || rows.count(document) > 0;
    };
    File("rdbms/1/x_1.dbi");
    // Neither .dbi has a text and both are refused, so age alone decides: the one just written
    // stays in place, the one dated 60 seconds back goes to "delay".
    File("rdbms/1/x_2.dbi", "x", 60);
    Cycle();
    cycle_->processTxtDir(*env_->Settings(), Rdbms(), 1, false);
    EXPECT_TRUE(Exists("rdbms/1/x_1.dbi"));
    EXPECT_FALSE(Exists("rdbms/1/delay/x_1.dbi"));
    EXPECT_TRUE(Exists("rdbms/1/delay/x_2.dbi")) << "properties that no text came for";

    File("rdbms/1/x_1.dbt");
    recorder_.Calls.clear();
    cycle_->processTxtDir(*env_->Settings(), Rdbms(), 1, false);
    EXPECT_THAT(recorder_.Calls, ElementsAre("dbt rdbms/1/x_1.dbt 1", "lex rdbms/1/x_1.dbt 1", "dbi rdbms/1/x_1.dbi 1"));
    EXPECT_TRUE(text_had_its_properties);
    EXPECT_FALSE(Exists("rdbms/1/x_1.dbi"));
}

// The _b file is the one handed to the routine, and its _a and _e companions share its fate: all
// three go to "delay" when it is refused, and all three are deleted when the retry succeeds. An _a
// file without a _b causes no call and no move.
TEST_F(ScanCycle, SignatureSetMovesAndIsFiledAsAWhole)
{
    recorder_.Answer = {{"abe", false}};
    File("spool/1/tax/ABC1234567824013100010020_b.txt", "s");
    File("spool/1/tax/ABC1234567824013100010020_a.txt", "a");
    File("spool/1/tax/ABC1234567824013100010020_e.txt", "e");
    File("spool/1/tax/ABC1234567824013100020021_a.txt", "lonely");
    RunPass();
    for (const char* l : {"a", "b", "e"})
        EXPECT_TRUE(Exists(std::string("spool/1/tax/delay/ABC1234567824013100010020_") + l + ".txt")) << l;
    EXPECT_TRUE(Exists("spool/1/tax/ABC1234567824013100020021_a.txt")) << "a companion alone is left alone";

    recorder_.Answer.clear();
    RunPass(true);
    for (const char* l : {"a", "b", "e"})
        EXPECT_FALSE(Exists(std::string("spool/1/tax/delay/ABC1234567824013100010020_") + l + ".txt")) << l;
}

TEST_F(ScanCycle, DocumentFilesAreTypedByTheirFirstBytes)
{
    // All the .img files say nothing by their extension. A recognised one is renamed before
    // filing, so the routine sees kvell_0000000007.pdf.
    File("rdbms/1/kvell_0000000007.img", "%PDF-1.4 ...");
    MakeZip(Rdbms() + "/kvell_0000000010.img", {"[Content_Types].xml", "_rels/.rels", "Documents/1/x.fpage"});
    // A ZIP file with a content types entry but no _rels folder, like a word processor document
    // without its relations, is filed as .zip and not as .xps.
    MakeZip(Rdbms() + "/kvell_0000000011.img", {"[Content_Types].xml", "word/document.xml"});
    File("rdbms/1/kvell_0000000012.img", kPostScript);
    File("rdbms/1/kvell_0000000013.img", "GIF89a");
    // Two bytes are too few to tell a type. The read itself did not fail, which is why the log
    // line carries error 0.
    File("rdbms/1/kvell_0000000014.img", "PD");
    File("rdbms/1/kvell_0000000015.img", "");
    // Left alone because of its name, although the content begins like a PDF; kvell_1.txt has the
    // right name but an extension that these passes do not take.
    File("rdbms/1/report_1.pdf", "%PDF");
    File("rdbms/1/kvell_1.txt", "text");
    RunPass();
    EXPECT_THAT(recorder_.Calls, ElementsAre("pdf rdbms/1/kvell_0000000007.pdf 1", "pdf rdbms/1/kvell_0000000010.xps 1",
                                             "pdf rdbms/1/kvell_0000000011.zip 1",
                                             "pdf rdbms/1/kvell_0000000012.pdf 1"));
    EXPECT_THAT(DayLog(), HasSubstr("Unknown file type " + Rdbms() + "/kvell_0000000013.img"));
    EXPECT_THAT(DayLog(), HasSubstr("Error 0 while reading file " + Rdbms() + "/kvell_0000000014.img"));
    for (const char* left : {"rdbms/1/kvell_0000000013.img", "rdbms/1/kvell_0000000014.img",
                             "rdbms/1/kvell_0000000015.img", "rdbms/1/report_1.pdf", "rdbms/1/kvell_1.txt"})
        EXPECT_TRUE(Exists(left)) << left;

    // Seen again at the next cycle, logged again.
    RunPass();
    EXPECT_EQ(LogCount("Unknown file type " + Rdbms() + "/kvell_0000000013.img"), 2);
}

TEST_F(ScanCycle, XpsPackagesAreToldFromPlainZipFiles)
{
    struct Case {
        std::vector<std::string> names;
        bool xps;
    };
    // The third row has no content types entry and is still a package, through two entries in a
    // _rels folder at the root. Letter case, a leading slash and a doubled slash make no
    // difference, while the _rels folder below "x" in the last row does not count.
    const Case cases[] = {
        {{"_rels/.rels", "[Content_Types].xml"}, true},
        {{"[Content_Types].xml"}, false},
        {{"_rels/a.rels", "_RELS/b.rels"}, true},
        {{"/_rels//x", "[content_types].XML"}, true},
        {{"docProps/core.xml", "x/_rels/y"}, false},
    };
    Cycle();
    int n = 0;
    for (const Case& c : cases) {
        const std::string path = Rdbms() + "/pkg" + std::to_string(++n) + ".zip";
        fs::create_directories(Rdbms());
        MakeZip(path, c.names);
        EXPECT_EQ(IsXpsPackage(path), c.xps) << n;
    }
    // Begins with the letters of a ZIP file but cannot be opened as one. The answer is then false,
    // with a line in the log, and not an error for the caller.
    File("rdbms/1/not_a_zip.zip", "PK but nothing else");
    EXPECT_FALSE(IsXpsPackage(Rdbms() + "/not_a_zip.zip"));
    EXPECT_THAT(DayLog(), HasSubstr("Failed to open ZIP file " + Rdbms() + "/not_a_zip.zip"));
}

// Folder 2 belongs to the definition with TxtDbPref -1. No routine may be called for it: text,
// properties and .dbe files are deleted, whereas the fiscal files of both kinds must survive.
TEST_F(ScanCycle, DefinitionWithoutDatabaseDropsHandOffFilesButKeepsFiscalFiles)
{
    File("spool/2/a_1.dbt");
    File("spool/2/a_1.dbi");
    File("spool/2/a_1.dbe");
    for (const char* l : {"a", "b", "e"})
        File(std::string("spool/2/tax/ABC1234567824013100010020_") + l + ".txt");
    for (const char* l : {"c", "d", "s"})
        File(std::string("spool/2/tax/ABC1234567824013123590050_") + l + ".txt");
    RunPass();
    EXPECT_THAT(recorder_.Calls, IsEmpty());
    EXPECT_FALSE(Exists("spool/2/a_1.dbt"));
    EXPECT_FALSE(Exists("spool/2/a_1.dbi"));
    EXPECT_FALSE(Exists("spool/2/a_1.dbe"));
    EXPECT_THAT(DayLog(), HasSubstr("dbPref not found, deleting " + Spool() + "/2/a_1.dbi"));
    EXPECT_THAT(DayLog(), HasSubstr("dbPref not found, deleting " + Spool() + "/2/a_1.dbe"));
    for (const char* l : {"a", "b", "e"})
        EXPECT_TRUE(Exists(std::string("spool/2/tax/ABC1234567824013100010020_") + l + ".txt")) << l;
    for (const char* l : {"c", "d", "s"})
        EXPECT_TRUE(Exists(std::string("spool/2/tax/ABC1234567824013123590050_") + l + ".txt")) << l;
}

// They piled up without a word: each is told once a day, with why it
// stays and what the operator can do, and passes that meet it again are
// quiet.
TEST_F(ScanCycle, FiscalFilesKeptForADefinitionWithoutDatabaseAreToldOnceADay)
{
    // The full path is kept because the log message contains it.
    const std::string b = File("spool/2/tax/ABC1234567824013100010020_b.txt");
    File("spool/2/tax/ABC1234567824013100010020_a.txt");
    const std::string z = File("spool/2/tax/ABC1234567824013123590050_c.txt");
    for (int pass = 0; pass < 3; ++pass)
        RunPass();
    for (const std::string& path : {b, z})
        EXPECT_EQ(LogCount("Fiscal file " + path + " is kept: its document definition files into no database "
                           "(TxtDbPref -1); give the definition a database to file it, or move the file to where the "
                           "fiscal records are kept"),
                  1)
            << path;
    // Three passes over two fiscal files would give six lines if each pass reported them. Exactly
    // two also shows that the _a companion gets no line of its own.
    EXPECT_EQ(LogCount("is kept"), 2) << "a companion goes with its set";
}

TEST_F(ScanCycle, YoungHandOffFilesWaitForDbtWaitTime)
{
    // With a limit of 60 seconds the text dated 120 seconds back is filed, while the text and the
    // PDF dated 5 seconds back stay without a call.
    Put("", [](platform::TRegistry& r) { r.WriteInteger("DbtWaitTime", 60); });
    File("rdbms/1/young_1.dbt", "x", 5);
    File("rdbms/1/old_2.dbt", "x", 120);
    File("rdbms/1/kvell_3.pdf", "%PDF", 5);
    RunPass();
    EXPECT_THAT(recorder_.Calls, ElementsAre("dbt rdbms/1/old_2.dbt 1", "lex rdbms/1/old_2.dbt 1"));
    EXPECT_TRUE(Exists("rdbms/1/young_1.dbt"));
    // One second past the limit, so the next pass takes this text. The PDF keeps its recent date
    // and still waits.
    fs::last_write_time(Rdbms() + "/young_1.dbt", fs::file_time_type::clock::now() - std::chrono::seconds(61));
    recorder_.Calls.clear();
    RunPass();
    EXPECT_THAT(recorder_.Calls, ElementsAre("dbt rdbms/1/young_1.dbt 1", "lex rdbms/1/young_1.dbt 1"));
}

TEST_F(ScanCycle, CompressedFilingDeletesTheCopyAndRetriesTheDocument)
{
    // Adds PdfZip to the key that SetUp made; the alias and the type stay as they were.
    Put("ADO\\1", [](platform::TRegistry& r) { r.WriteInteger("PdfZip", 1); });
    recorder_.Answer = {{"pdf", false}};
    File("rdbms/1/kvell_0000000020.pdf", "%PDF-1.4 compress me");
    RunPass();
    // The routine is given the compressed copy, not the document. When it refuses, the copy is
    // deleted and the uncompressed document goes to "delay", so each retry compresses afresh.
    EXPECT_THAT(recorder_.Calls, ElementsAre("pdf rdbms/1/kvell_0000000020.pdf.gz 1"));
    EXPECT_FALSE(Exists("rdbms/1/kvell_0000000020.pdf.gz"));
    EXPECT_TRUE(Exists("rdbms/1/delay/kvell_0000000020.pdf"));

    RunPass(true);
    EXPECT_FALSE(Exists("rdbms/1/delay/kvell_0000000020.pdf.gz"));
    EXPECT_TRUE(Exists("rdbms/1/delay/kvell_0000000020.pdf"));

    recorder_.Answer.clear();
    recorder_.Calls.clear();
    RunPass(true);
    EXPECT_THAT(recorder_.Calls, ElementsAre("pdf rdbms/1/delay/kvell_0000000020.pdf.gz 1"));
    EXPECT_FALSE(Exists("rdbms/1/delay/kvell_0000000020.pdf"));
    EXPECT_FALSE(Exists("rdbms/1/delay/kvell_0000000020.pdf.gz"));
}

TEST_F(ScanCycle, PostScriptKeepFolderIsInsideTheSpoolRootWithOrWithoutTrailingSeparator)
{
    for (const std::string& spool : {Spool(), Spool() + "/"}) {
        SCOPED_TRACE(spool);
        // Without this the second round would go on with the cycle built for the first spelling of
        // the spool path.
        cycle_.reset();
        Put("", [&](platform::TRegistry& r) {
            r.WriteString("TempAscii", spool);
            r.WriteInteger("keep_ps_for", 1);
        });
        File("rdbms/1/kvell_0000000030.ps", kPostScript);
        RunPass();
        EXPECT_TRUE(Exists("spool/pskeep/kvell_0000000030.ps"));
        // The name that comes out when "pskeep" is joined to the spool path without a separator.
        EXPECT_FALSE(Exists("spoolpskeep"));
        // Removed so that the second round cannot pass on the file kept by the first.
        fs::remove(root_ + "/spool/pskeep/kvell_0000000030.ps");
    }
}

TEST_F(ScanCycle, StopEndsThePassAfterTheCurrentFile)
{
    for (int i = 1; i <= 5; ++i)
        File("rdbms/1/x_" + std::to_string(i) + ".dbt");
    int pumped = 0;
    // The pump runs before each file: the first call precedes x_1, the second x_2, and the third
    // sets the flag, so x_3 is not filed. A file already begun is completed, with both its "dbt"
    // and its "lex" call.
    pump_ = [&] {
        if (++pumped == 3)
            stop_ = true; // a WM_CLOSE handled between files
    };
    RunPass();
    EXPECT_THAT(recorder_.Calls, ElementsAre("dbt rdbms/1/x_1.dbt 1", "lex rdbms/1/x_1.dbt 1",
                                             "dbt rdbms/1/x_2.dbt 1", "lex rdbms/1/x_2.dbt 1"));
    EXPECT_TRUE(Exists("rdbms/1/x_3.dbt"));
}

TEST_F(ScanCycle, FileTakenAwayBetweenListingAndFilingIsPassedOver)
{
    File("rdbms/1/x_1.dbt");
    File("rdbms/1/x_2.dbt");
    int pumped = 0;
    // The second call comes after the folder was listed but before x_2 is filed. A vanished file
    // is no failure, so no routine is called for it and no "delay" folder is made.
    pump_ = [&] {
        if (++pumped == 2)
            fs::remove(Rdbms() + "/x_2.dbt");
    };
    RunPass();
    EXPECT_THAT(recorder_.Calls, ElementsAre("dbt rdbms/1/x_1.dbt 1", "lex rdbms/1/x_1.dbt 1"));
    EXPECT_FALSE(Exists("rdbms/1/delay"));
}

namespace {

// A global, because the hook is a plain function pointer and cannot carry a captured variable.
platform::DWORD fake_tick = 0;
platform::DWORD FakeTick()
{
    return fake_tick;
}

} // namespace

TEST_F(ScanCycle, ImportsAndRetriesFollowTheTickAlsoWhenItWraps)
{
    cIMPORTRECORDER imports;
    Cycle().Imports = &imports;
    cycle_->RetryIntervalMs = 600000;
    recorder_.Answer = {{"dbt", false}};
    // Placed straight into "delay" and refused each time, so it stays there and its calls count
    // the retries.
    File("rdbms/1/delay/x_9.dbt");
    platform::SetTickCountHook(&FakeTick);
    auto delay_retries = [&] {
        int n = 0;
        // The comparison adds 1 for a match and 0 otherwise.
        for (const auto& c : recorder_.Calls)
            n += c == "dbt rdbms/1/delay/x_9.dbt 1";
        return n;
    };

    // Just before the wrap, 49.7 days after the start: everything is due.
    fake_tick = 0xFFFF0000u;
    // 0xFFFF0000 is 65536 ms short of the point where the 32-bit counter starts again at 0.
    cycle_->doOnTimer1();
    EXPECT_THAT(imports.Calls, ElementsAre("pricelist", "email", "hr"));
    EXPECT_EQ(delay_retries(), 1);

    fake_tick = 0xFFFF0000u + 5000;
    cycle_->doOnTimer1();
    EXPECT_EQ(imports.Calls.size(), 3u) << "the price list only once, the imports at their intervals";
    EXPECT_EQ(delay_retries(), 1);

    // The counter wraps: the next cycle runs the imports and the retry.
    fake_tick = 1000;
    // Only 66536 ms have passed since the first cycle (65536 to the wrap and 1000 after it), far
    // less than any of the intervals. The work is due all the same, because a tick lower than the
    // remembered one counts as due.
    cycle_->doOnTimer1();
    EXPECT_THAT(imports.Calls, ElementsAre("pricelist", "email", "hr", "email", "hr"));
    EXPECT_EQ(delay_retries(), 2);

    // Intervals measured from there: e-mail after 3600 s, HR after 7200 s,
    // the retry after 600 s.
    fake_tick = 1000 + 601000;
    cycle_->doOnTimer1();
    EXPECT_EQ(delay_retries(), 3);
    fake_tick = 1000 + 3601000;
    // 3601 s after the wrapped cycle the e-mail interval of 3600 s is over, but the HR interval of
    // 7200 s is not, so only "email" is added.
    cycle_->doOnTimer1();
    EXPECT_THAT(imports.Calls, ElementsAre("pricelist", "email", "hr", "email", "hr", "email"));
}

TEST_F(ScanCycle, TraceFramesEveryPassOnlyWithItsFlag)
{
    RunPass();
    EXPECT_THAT(DayLog(), Not(HasSubstr("Start ")));
    // Needed for the new flag to be read. The check for no "Start " has to come before this, as
    // both runs write to the same log.
    cycle_.reset();
    Put("", [](platform::TRegistry& r) { r.WriteInteger("DebugFlags", 2); });
    RunPass();
    // The number is the database preference. The spool and tax passes also run for the definition
    // with -1, the rdbms and PDF passes are expected only for 1.
    for (const char* text : {"processTxtDir(temp) 1", "processTxtDir(temp) -1", "processTxtDir(rdbms) 1",
                             "processPdfDir 1", "processPdfDirPS 1", "processTaxDir 1", "processTaxDir -1"}) {
        EXPECT_THAT(DayLog(), HasSubstr(std::string("Start ") + text)) << text;
        EXPECT_THAT(DayLog(), HasSubstr(std::string("End ") + text)) << text;
    }
}

TEST(GetStationSeqnoTest, KeyFromTheSecondPartOfTheName)
{
    struct Case {
        const char* name;
        std::int32_t station, seq_no;
    };
    // The fallback station 7 is used when the second part holds no "-". With one, both sides are
    // read as numbers: "12-345" gives 12 and 345, "12abc" gives 12, and an empty or non-numeric
    // side gives 0. Empty parts are skipped, so "__lead__99_x" yields 99.
    const Case cases[] = {
        {"kvell_0000001234.pdf", 7, 1234},
        {"!orvik_0000001234_0.dbt", 7, 1234},
        {"x_12-345_0.dbt", 12, 345},
        {"noseparator.dbt", 7, 0},
        {"__lead__99_x", 7, 99},
        {"a_-5.dbt", 0, 5},
        {"a_x-y_0.dbt", 0, 0},
        {"a_12abc-34_", 12, 34},
        {"a_2147483647_0.dbt", 7, 2147483647},
        // Beyond 32 bits: no number (two such names once met at the
        // clamped 2147483647).
        {"a_99999999999_0.dbt", 7, -1},
        {"a_2147483648_0.dbt", 7, -1},
        {"a_99999999999-5_0.dbt", -1, 5},
    };
    for (const Case& c : cases) {
        std::int32_t station = -1, seq_no = -1;
        GetStationSeqno(c.name, 7, station, seq_no);
        EXPECT_EQ(station, c.station) << c.name;
        EXPECT_EQ(seq_no, c.seq_no) << c.name;
    }
}

TEST(ReprintNames, KeysOfTheFilesOfADocumentPrintedAgain)
{
    struct Case {
        const char* name;
        const char* rekeyed; // with 77
    };
    // Only the sequence number is replaced, padded to ten digits even when the old one was short:
    // 43 becomes 0000000077. A station before the "-", later parts and all extensions stay, and a
    // name without a key comes back unchanged.
    const Case cases[] = {
        {"!orvik_0000000043_1_0.pdf", "!orvik_0000000077_1_0.pdf"},
        {"!orvik_0000000043.img", "!orvik_0000000077.img"},
        {"!orvik_43_0.pdf.gz", "!orvik_0000000077_0.pdf.gz"},
        {"x_12-43_0.pdf", "x_12-0000000077_0.pdf"},
        {"__lead__43_x.pdf", "__lead__0000000077_x.pdf"},
        {"nokey.pdf", "nokey.pdf"},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(RekeyedName(c.name, 77), c.rekeyed) << c.name;
        std::int32_t station = 0, before = 0, after = 0;
        GetStationSeqno(c.name, 7, station, before);
        GetStationSeqno(c.rekeyed, 7, station, after);
        EXPECT_EQ(after, before == 0 ? 0 : 77) << c.name;
    }
    EXPECT_EQ(ReprintNoteName("!orvik", 1, 43), "!orvik_1-43.reprint");
    std::int32_t station = 0, seq_no = 0;
    // The note's name can be read back by the same function: station 12 comes from the name and
    // not from the fallback 7, and the number ends at the dot.
    GetStationSeqno(ReprintNoteName("!orvik", 12, 43), 7, station, seq_no);
    EXPECT_EQ(station, 12);
    EXPECT_EQ(seq_no, 43);
    // "reprint" goes in before the last folder name, and a trailing separator must not change
    // which name is the last.
    EXPECT_EQ(ReprintNoteFolder("/r/rdbms/12"), "/r/rdbms/reprint/12");
    EXPECT_EQ(ReprintNoteFolder("/r/rdbms/12/"), "/r/rdbms/reprint/12");
    EXPECT_TRUE(IsHandOffName("KVELL_1.pdf"));
    EXPECT_FALSE(IsHandOffName("kvell.pdf"));
}
