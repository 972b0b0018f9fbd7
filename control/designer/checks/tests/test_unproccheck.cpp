/*
 * Runs the print-file checks against real files in a scratch folder. The tests follow the work
 * from collecting files, through choosing a form entry by a companion file, to checking one file's
 * pages against a form; the last covers the text form of the kept search numbers. FormOf and
 * PlainDefinition supply the form and definition that CheckPrintFile needs.
 */
#include "control/designer/checks/unproccheck.h"

#include "platform/base/text.h"
#include "platform/tests/scratch.h"

#include <gtest/gtest.h>

#include <filesystem>

namespace {

cXMLPAGEDATA FormOf(std::initializer_list<std::map<std::string, std::string>> sources)
{
    cXMLPAGEDATA form;
    for (const auto& p : sources)
        form.AddObject(OBJ_SOURCE)->Properties = p;
    return form;
}

cIFKEYMAP PlainDefinition(const ScratchFolder& scratch, std::int32_t encoding = 0)
{
    cIFKEYMAP definition(1);
    definition.Encoding = encoding;
    // A definition file without rules: the text is taken as it is.
    definition.EscFile = platform::WideFrom1253(scratch / "none.esc");
    return definition;
}

} // namespace

TEST(UnprocCheck, WalksFoldersInByteOrderWithoutFollowingLinks)
{
    ScratchFolder scratch;
    const std::string top = scratch / "drop";
    std::filesystem::create_directories(top + "/sub");
    WriteFileText(top + "/B.PRN", "x");
    WriteFileText(top + "/a.txt", "x");
    WriteFileText(top + "/sub/c.prn", "x");
    // The link points back to its own ancestor; followed, it would list B.PRN again under
    // sub/loop.
    std::filesystem::create_directory_symlink(top, top + "/sub/loop");
    std::vector<std::string> logged;
    auto log = [&](const std::string& line) { logged.push_back(line); };
    // With true, a.txt is left out but B.PRN kept, so the extension matches in either case.
    // Capitals sort before small letters in byte order.
    EXPECT_EQ(CollectPrintFiles({top}, true, log), (std::vector<std::string>{top + "/B.PRN", top + "/sub/c.prn"}));
    EXPECT_EQ(CollectPrintFiles({top, scratch / "missing"}, false, log),
              (std::vector<std::string>{top + "/B.PRN", top + "/a.txt", top + "/sub/c.prn"}));
    EXPECT_TRUE(logged.empty());
}

TEST(UnprocCheck, ChoosesTheSecondFormByTheCompanionFile)
{
    ScratchFolder scratch;
    WriteFileText(scratch / "doc_i.pri", "Other=1\r\nToDoStr=print COPY now\r\n");
    WriteFileText(scratch / "doc_p.prn", "");
    WriteFileText(scratch / "lone_p.prn", "");
    // With second set, a companion holding the search text gives the mode's own number and one
    // lacking it gives the other: copy is found, so mode 0 gives 0 and 1 gives 1; master is not,
    // so they swap.
    const struct {
        std::string file;
        bool second;
        int mode;
        const char* search;
        int entry;
    } cases[] = {
        {scratch / "doc_p.prn", true, 0, "copy", 0}, {scratch / "doc_p.prn", true, 1, "copy", 1},
        {scratch / "doc_p.prn", true, 0, "master", 1}, {scratch / "doc_p.prn", true, 1, "master", 0},
        {scratch / "doc_p.prn", false, 1, "copy", 0},  {scratch / "lone_p.prn", true, 1, "copy", 0},
        {scratch / "doc_P.PRN", true, 1, "copy", 1},
    };
    // COPY stands only in doc_i.pri, so the doc_P.PRN case passes only if _P is cut off like _p.
    WriteFileText(scratch / "doc_P_i.pri", "");
    for (const auto& c : cases)
        EXPECT_EQ(ChooseXmlEntry(c.file, c.second, c.mode, c.search), c.entry) << c.file << " " << c.search;
}

TEST(UnprocCheck, ReportsTextNoFieldReads)
{
    ScratchFolder scratch;
    WriteFileText(scratch / "ok.prn", "INVOICE 42\r\n   total  7\r\n");
    WriteFileText(scratch / "stray.prn", "INVOICE 42\r\n   total  7   x\r\n");
    const cXMLPAGEDATA form = FormOf({{{"Line", "1"}, {"Col", "1"}, {"Width", "10"}, {"FieldName", "Title"}},
                                      {{"Line", "2"}, {"Col", "4"}, {"Width", "9"}}});
    const cUNPROCRESULT ok = CheckPrintFile(scratch / "ok.prn", PlainDefinition(scratch), form, "/nowhere", "Title");
    EXPECT_TRUE(ok.Covered);
    EXPECT_EQ(ok.Pages, 1);
    // 10 + 2 and 11 + 2 bytes, line ends included.
    EXPECT_EQ(ok.Size, 25);
    EXPECT_EQ(ok.Field, "INVOICE 42");
    EXPECT_TRUE(ok.Error.empty());
    const cUNPROCRESULT stray = CheckPrintFile(scratch / "stray.prn", PlainDefinition(scratch), form, "/nowhere", "");
    EXPECT_FALSE(stray.Covered);
    // The x in column 15 lies past the second field, which ends at 12. The fields' texts are
    // joined without a separator, and the blank read in column 12 is gone.
    EXPECT_EQ(stray.Field, "INVOICE 42total  7");
}

TEST(UnprocCheck, PclFilesAreCheckedOnTheirOwnPages)
{
    ScratchFolder scratch;
    // The literal is split because E is a hex digit and would otherwise join the \x1b escape. The
    // closing form feed must not count as another page.
    WriteFileText(scratch / "one.pcl", "\x1b" "E\x1b&l0OHELLO\r\n\f");
    WriteFileText(scratch / "two.pcl", "\x1b" "E\x1b&l0OHELLO WORLD\r\n\fPAGE 2\r\n\f");
    const cXMLPAGEDATA form = FormOf({{{"Line", "1"}, {"Col", "1"}, {"Width", "5"}}});
    const cUNPROCRESULT two = CheckPrintFile(scratch / "two.pcl", PlainDefinition(scratch, 2001), form, "/nowhere", "");
    // WORLD on page 1 and the 2 on page 2 lie beyond column 5.
    EXPECT_FALSE(two.Covered);
    EXPECT_EQ(two.Pages, 2);
    const cUNPROCRESULT one = CheckPrintFile(scratch / "one.pcl", PlainDefinition(scratch, 2001), form, "/nowhere", "");
    EXPECT_TRUE(one.Covered);
    EXPECT_EQ(one.Pages, 1);
}

TEST(UnprocCheck, TooBigFilesAreReported)
{
    ScratchFolder scratch;
    WriteFileText(scratch / "big.prn", std::string(2000001, 'x'));
    const cUNPROCRESULT big = CheckPrintFile(scratch / "big.prn", PlainDefinition(scratch), cXMLPAGEDATA{}, "/nowhere", "");
    EXPECT_EQ(big.Error, "File size too big (exceeds limit). Can not process!");
    EXPECT_EQ(big.Pages, 0);
}

TEST(UnprocCheck, KeptSearchNumbers)
{
    cSEARCHNO kept{1, 3, 0};
    EXPECT_EQ(SearchNoText(kept), "1,3,0");
    cSEARCHNO read;
    ASSERT_TRUE(ParseSearchNo("1,3,0", read));
    EXPECT_EQ(read.Mode, 1);
    EXPECT_EQ(read.First, 3);
    EXPECT_EQ(read.Second, 0);
    for (const char* bad : {"", "1,2", "a,b,c", "1,2,3x"})
        EXPECT_FALSE(ParseSearchNo(bad, read)) << bad;
    // A failed parse must leave the target alone: First is still 3, although "1,2" has a valid 2
    // in that place.
    EXPECT_EQ(read.First, 3);
}
