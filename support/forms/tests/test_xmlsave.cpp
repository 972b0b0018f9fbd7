/*
 * These tests check that a page is turned into form text exactly, that the loader reads the result
 * back, and that a save which cannot succeed leaves the previous file as it was. Refusals are
 * provoked by bad names, control characters and oversized grid densities, and a write error by a
 * file size limit in a child process. After such failures the folder listing is compared as well,
 * so that a leftover temporary file would show. The remaining tests cover the numbered backup
 * copies and how their names are chosen.
 */
#include "support/forms/xmlsave.h"

#include "platform/base/text.h"
#include "platform/tests/scratch.h"
#include "support/tests/greek_numbers.h"

#include <gtest/gtest.h>

#include <cmath>
#include <csignal>
#include <filesystem>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

using platform::G;

namespace {

// Objects made in the list order C, A, B with the Sequences 3, 1, 2.
cXMLPAGEDATA SamplePage()
{
    cXMLPAGEDATA page;
    // Each pointer is used up before the next AddObject, which may move the objects in memory.
    cOBJECT* c = page.AddObject(OBJ_RECTANGLE);
    c->Sequence = 3;
    // The empty Inside_color is there to show that empty values are left out of the file.
    c->Properties = {{"Out_X", "10"}, {"Line_width", "2"}, {"Inside_color", ""}};
    cOBJECT* a = page.AddObject(OBJ_SOURCE);
    a->Sequence = 1;
    // "Alias" and "alias" are two separate properties, since names are compared exactly.
    a->Properties = {{"Out_Y", "120"}, {"Line", "3"}, {"Alias", G("Πελάτης")}, {"alias", "low"}};
    cOBJECT* b = page.AddObject(OBJ_TEXT);
    b->Sequence = 2;
    b->Properties = {{"Text", "\"A\" & <B> 'c'\tx"}, {"Special_Meaning", "DocTitle"}};
    // This object gets Sequence 4, one above the largest so far, but its kind has no element name
    // and the writer skips it.
    page.AddObject(OBJ_OTHER)->Properties = {{"Out_X", "1"}};
    return page;
}

std::vector<std::string> FilesIn(const std::string& folder)
{
    std::vector<std::string> names;
    for (const auto& e : std::filesystem::directory_iterator(folder))
        names.push_back(e.path().filename().string());
    // A directory iterator promises no order, so the names are sorted to compare with a fixed
    // list.
    std::sort(names.begin(), names.end());
    return names;
}

} // namespace

TEST(XmlSave, WritesTheFormByteForByte)
{
    PageTransform transform;
    transform.cpi = 12.5;
    transform.lpi = 6;
    transform.marginLeft = -30;
    transform.marginTop = 40;
    std::string text, error;
    ASSERT_TRUE(FormatXmlForm(SamplePage(), transform, text, error)) << error;
    // Elements follow Sequence, not list order: Source 1, Text 2, Rectangle 3. Attributes follow
    // byte order, which puts "alias" after "Out_Y". The stored 1253 text comes out as UTF-8, and
    // the apostrophe and the tab are written unescaped.
    EXPECT_EQ(text, "<?xml version=\"1.0\" encoding=\"utf-8\" ?>\n"
                    "<orvik>\n"
                    "<Transformation cpi=\"12.500000\" lpi=\"6.000000\" marginLeft=\"-30\" marginTop=\"40\"/>\n"
                    "<Source Alias=\"Πελάτης\" Line=\"3\" Out_Y=\"120\" alias=\"low\"/>\n"
                    "<Text Special_Meaning=\"DocTitle\" Text=\"&quot;A&quot; &amp; &lt;B&gt; 'c'\tx\"/>\n"
                    "<Rectangle Line_width=\"2\" Out_X=\"10\"/>\n"
                    "</orvik>\n");
}

TEST(XmlSave, ReadsBackWithTheProcessorsReader)
{
    ScratchFolder scratch;
    const std::string path = scratch / "form.xml";
    cXMLPAGEDATA page = SamplePage();
    // List position 2 is the Text object; the line feed and the special characters test escaping
    // and reading together.
    page.GetAt(2)->Properties["Text"] = "one\ntwo & \"three\"";
    PageTransform transform;
    transform.cpi = 17.1;
    transform.marginTop = 5;
    std::string error;
    ASSERT_TRUE(WriteXmlForm(path, page, transform, error)) << error;

    cXMLPAGEDATA back;
    PageTransform read;
    ASSERT_TRUE(back.LoadXml(path, &read));
    EXPECT_DOUBLE_EQ(read.cpi, 17.1);
    EXPECT_DOUBLE_EQ(read.lpi, 6.0);
    EXPECT_EQ(read.marginTop, 5);
    // The object of kind OBJ_OTHER was not written, so three of the four come back.
    ASSERT_EQ(back.Count(), 3);
    const std::uint8_t kinds[] = {OBJ_SOURCE, OBJ_TEXT, OBJ_RECTANGLE};
    for (int i = 0; i < 3; ++i) {
        EXPECT_EQ(back.GetAt(i)->Kind, kinds[i]);
        // Ids are not stored in the file: the Source object had Id 2 on the page and returns as Id
        // 1.
        EXPECT_EQ(back.GetAt(i)->Id, i + 1);
        EXPECT_EQ(back.GetAt(i)->Sequence, i + 1);
    }
    EXPECT_EQ(back.GetAt(0)->GetValue("Alias"), G("Πελάτης"));
    EXPECT_EQ(back.GetAt(0)->GetValue("alias"), "low");
    // The reader normalises a line feed inside a value to a blank.
    EXPECT_EQ(back.GetAt(1)->GetValue("Text"), "one two & \"three\"");
    // An empty value is not written, so it does not come back.
    EXPECT_EQ(back.GetAt(2)->Properties.count("Inside_color"), 0u);
}

TEST(XmlSave, LegacyDocTitleIsSavedAsSpecialMeaning)
{
    ScratchFolder scratch;
    const std::string path = scratch / "old.xml";
    // The root element is "form" here, which loads as well because the loader does not look at the
    // root's name.
    WriteFileText(path, "<?xml version=\"1.0\"?>\n<form><Text Text=\"T\" DocTitle=\"Yes\"/></form>\n");
    cXMLPAGEDATA page;
    PageTransform transform;
    ASSERT_TRUE(page.LoadXml(path, &transform));
    std::string error;
    ASSERT_TRUE(WriteXmlForm(path, page, transform, error)) << error;
    // Loading renames the property, so simply loading and saving moves an old form to the new
    // spelling.
    EXPECT_NE(ReadFileText(path).find("<Text Special_Meaning=\"DocTitle\" Text=\"T\"/>\n"), std::string::npos);
}

TEST(XmlSave, RefusesWhatWouldNotParseAndLeavesTheFile)
{
    const struct {
        const char* name;
        std::string value;
    } cases[] = {
        {"Text", std::string("a\x01z")},  {"Text", std::string("bell\a")}, {"Text", std::string("nul\0x", 5)},
        {"bad name", "1"},                {"1st", "1"},                   {"a=b", "1"},
        {"x\"y", "1"},                    {"", "1"},
    };
    ScratchFolder scratch;
    const std::string path = scratch / "form.xml";
    WriteFileText(path, "old form");
    for (const auto& c : cases) {
        cXMLPAGEDATA page;
        page.AddObject(OBJ_TEXT)->Properties[c.name] = c.value;
        std::string error;
        EXPECT_FALSE(WriteXmlForm(path, page, PageTransform{}, error)) << c.name;
        EXPECT_FALSE(error.empty());
    }
    // The form text is built in full before the file is touched, so a refusal cannot damage the
    // old content.
    EXPECT_EQ(ReadFileText(path), "old form");
    EXPECT_EQ(FilesIn(scratch.Path()), std::vector<std::string>{"form.xml"});
}

// A grid density of 1e57 or more was written as 64 bytes of uninitialised
// memory: the save said it succeeded, and the form then loaded with no
// objects, so documents printed without them.
TEST(XmlSave, AGridDensityTheFileCannotHoldIsRefusedAndTheOldFormStays)
{
    const struct {
        double cpi, lpi;
        const char* error; // empty: saved
    } cases[] = {
        {9.99e56, 6, ""},
        {-9.99e55, 6, ""},
        {1e57, 6, "The grid's characters per inch (1e+57) is more than a form file can hold"},
        {10, 1e300, "The grid's lines per inch (1e+300) is more than a form file can hold"},
        {HUGE_VAL, 6, "The grid's characters per inch (inf) is more than a form file can hold"},
        {10, std::nan(""), "The grid's lines per inch (nan) is more than a form file can hold"},
    };
    ScratchFolder scratch;
    const std::string path = scratch / "form.xml";
    for (const auto& c : cases) {
        SCOPED_TRACE(c.cpi);
        // Written anew for each case, since a case that saves replaces the content.
        WriteFileText(path, "old form");
        PageTransform transform;
        transform.cpi = c.cpi;
        transform.lpi = c.lpi;
        std::string error;
        // A case must save exactly when it expects no error text.
        EXPECT_EQ(WriteXmlForm(path, SamplePage(), transform, error), std::string(c.error).empty());
        EXPECT_EQ(error, c.error);
        if (!error.empty()) {
            EXPECT_EQ(ReadFileText(path), "old form");
            continue;
        }
        cXMLPAGEDATA back;
        PageTransform read;
        ASSERT_TRUE(back.LoadXml(path, &read));
        EXPECT_EQ(back.Count(), 3);
        EXPECT_DOUBLE_EQ(read.cpi, c.cpi);
    }
    EXPECT_EQ(FilesIn(scratch.Path()), std::vector<std::string>{"form.xml"});
}

TEST(XmlSave, TheGridIsWrittenWithAPointUnderAGreekLocale)
{
    GreekNumbers greek;
    PageTransform transform;
    transform.cpi = 12.5;
    std::string text, error;
    ASSERT_TRUE(FormatXmlForm(cXMLPAGEDATA(), transform, text, error)) << error;
    // The default lpi is checked along with the cpi, so both numbers must show a point and six
    // decimals.
    EXPECT_NE(text.find("<Transformation cpi=\"12.500000\" lpi=\"6.000000\""), std::string::npos) << text;
}

TEST(XmlSave, TabCarriageReturnAndLineFeedAreWritten)
{
    cXMLPAGEDATA page;
    // These are the three characters below 32 that a value may hold; they are written raw, not as
    // character references.
    page.AddObject(OBJ_TEXT)->Properties["Text"] = "a\tb\r\nc";
    std::string text, error;
    ASSERT_TRUE(FormatXmlForm(page, PageTransform{}, text, error)) << error;
    EXPECT_NE(text.find("<Text Text=\"a\tb\r\nc\"/>\n"), std::string::npos);
}

// A save that fails part-way (here: the file size limit is reached while
// the form is written) leaves the old form in place and no stray file.
TEST(XmlSave, FailedSaveLeavesTheOldForm)
{
    ScratchFolder scratch;
    const std::string path = scratch / "form.xml";
    WriteFileText(path, "<?xml version=\"1.0\"?><orvik><Text Text=\"old\"/></orvik>\n");
    cXMLPAGEDATA page;
    // With 37 characters of fixed text each, 400 objects come to well over 14,000 bytes, far past
    // the 4096 byte limit.
    for (int i = 0; i < 400; ++i)
        page.AddObject(OBJ_TEXT)->Properties["Text"] = "a long enough text to pass the limit " + std::to_string(i);

    // The limit and the signal setting apply to the child process alone, so the parent can still
    // save without a limit afterwards.
    const pid_t child = fork();
    ASSERT_GE(child, 0);
    if (child == 0) {
        // By default this signal ends the process; when it is ignored, the write past the limit
        // fails with an error that the save can report.
        std::signal(SIGXFSZ, SIG_IGN);
        rlimit limit{4096, 4096};
        setrlimit(RLIMIT_FSIZE, &limit);
        std::string error;
        const bool saved = WriteXmlForm(path, page, PageTransform{}, error);
        // Exit code 0 means the save failed with a message, 1 that it claimed success, 2 that it
        // failed silently. _exit runs no destructors or exit handlers, so the child does not tear
        // down objects that the parent still uses.
        _exit(saved ? 1 : error.empty() ? 2 : 0);
    }
    int status = 0;
    ASSERT_EQ(waitpid(child, &status, 0), child);
    // Tells a normal exit from death by a signal, in which case the exit code would mean nothing.
    ASSERT_TRUE(WIFEXITED(status));
    EXPECT_EQ(WEXITSTATUS(status), 0);
    EXPECT_EQ(ReadFileText(path), "<?xml version=\"1.0\"?><orvik><Text Text=\"old\"/></orvik>\n");
    EXPECT_EQ(FilesIn(scratch.Path()), std::vector<std::string>{"form.xml"});

    // Without the limit the same page is saved whole.
    std::string error;
    ASSERT_TRUE(WriteXmlForm(path, page, PageTransform{}, error)) << error;
    cXMLPAGEDATA back;
    ASSERT_TRUE(back.LoadXml(path));
    EXPECT_EQ(back.Count(), 400);
}

TEST(XmlSave, BackupNamesComeFromTheFileName)
{
    ScratchFolder scratch;
    // The folder name holds a dot, so "v1.2/form" shows that only the file name is searched for
    // one.
    std::filesystem::create_directories(scratch / "v1.2");
    // Takes the first backup name of "inv.xml", which must therefore move on to number 2.
    WriteFileText(scratch / "inv.1.xml", "");
    const struct {
        std::string path;
        std::string backup;
    } cases[] = {
        {scratch / "inv.xml", scratch / "inv.2.xml"},
        {scratch / "inv.form.xml", scratch / "inv.form.1.xml"},
        {scratch / "v1.2/form", ""},
        {scratch / "v1.2/form.xml", scratch / "v1.2/form.1.xml"},
        {"form", ""},
    };
    for (const auto& c : cases)
        EXPECT_EQ(XmlBackupName(c.path), c.backup) << c.path;
}

TEST(XmlSave, BackupCopiesTheFormAndAccumulates)
{
    ScratchFolder scratch;
    const std::string path = scratch / "inv.xml";
    WriteFileText(path, "first");
    EXPECT_EQ(MakeXmlBackup(path), 0u);
    WriteFileText(path, "second");
    // Number 1 is taken by now, so the second copy goes to number 2 and the first is kept.
    EXPECT_EQ(MakeXmlBackup(path), 0u);
    EXPECT_EQ(ReadFileText(scratch / "inv.1.xml"), "first");
    EXPECT_EQ(ReadFileText(scratch / "inv.2.xml"), "second");
    // A missing source gives an error other than "file exists", which ends the search for a name
    // at once.
    EXPECT_NE(MakeXmlBackup(scratch / "missing.xml"), 0u);
}

TEST(XmlSave, BackupPassesOverANamePlantedWithALink)
{
    // A link that points nowhere yet, and a folder, under the next backup
    // names: the backup goes to the first name that is free, and nothing is
    // written where the link points.
    ScratchFolder scratch;
    const std::string path = scratch / "inv.xml";
    WriteFileText(path, "form");
    std::filesystem::create_directory(scratch / "elsewhere");
    std::filesystem::create_symlink(scratch / "elsewhere/victim.xml", scratch / "inv.1.xml");
    // The link holds number 1 and this folder number 2, which leaves 3 as the first free name.
    std::filesystem::create_directory(scratch / "inv.2.xml");
    EXPECT_EQ(MakeXmlBackup(path), 0u);
    EXPECT_EQ(ReadFileText(scratch / "inv.3.xml"), "form");
    EXPECT_FALSE(std::filesystem::exists(scratch / "elsewhere/victim.xml"));
    // The link itself must also survive, not be replaced by the copy.
    EXPECT_TRUE(std::filesystem::is_symlink(scratch / "inv.1.xml"));
}
