// Batch splitting: where a job of many documents is cut, and the pieces,
// their raw companions and the job itself on disk, also when writing them
// fails.
#include "processor/folder/batchsplit.h"
#include "platform/tests/cp737.h"
#include "processor/folder/procdirthread.h"
#include "processor/tests/processor_fixture.h"

#include <filesystem>

namespace {

using platform::G;

const std::string ESC = "\x1b";

// Makes a rule from the three values nearly every case needs; the other fields keep their
// defaults, and a test sets the identifier, column or kept-row fields on the result.
cBATCHDATA Rule(const std::string& words, int row, int height)
{
    cBATCHDATA rule;
    rule.Words = words;
    rule.Row = row;
    rule.PageHeight = height;
    return rule;
}

// The pieces of text as texts.
std::vector<std::string> Split(const std::string& text, const std::vector<cBATCHDATA>& rules)
{
    std::vector<std::string> out;
    for (const cBATCHPIECE& piece : SplitBatch(text, FillBufAndLines(text, 12), rules)) {
        // A piece is a list of byte ranges into text, not a copy. Appending them in order gives
        // its content even when rows in between were dropped, so the ranges need not adjoin.
        std::string s;
        for (const cBYTERANGE& r : piece.Ranges)
            s.append(text, r.Offset, r.Length);
        out.push_back(s);
    }
    return out;
}

} // namespace

// The lines joined together must give the text back byte for byte, since the pieces are later cut
// out of the same text by offset.
TEST(BatchSplit, LinesKeepTheirTerminatorsAndCoverTheText)
{
    // Both lengths are given because a zero byte would otherwise end the second literal early. The
    // literal is broken after "\x0c" because the hex escape would otherwise take in the letter c
    // that follows. Together the parts make 10 bytes.
    const std::string text = std::string("a\r\nb\x0c" "c\x07" "d", 8) + std::string("\0e", 2);
    std::vector<std::string> lines;
    for (const cBYTERANGE& l : FillBufAndLines(text, 7))
        lines.push_back(text.substr(l.Offset, l.Length));
    // CR LF, the form feed and byte 7, which is passed as the second argument, each close a line
    // and stay in it. The zero byte closes nothing, and the rest without a terminator is still a
    // line of its own.
    EXPECT_EQ(lines, (std::vector<std::string>{"a\r\n", "b\x0c", "c\x07", std::string("d\0e", 3)}));
    EXPECT_TRUE(FillBufAndLines("", 12).empty());
}

// Each case runs a text through Split and compares whole pieces, terminators included. Except
// where rows are dropped on purpose, the expected pieces joined together give the text again, so a
// cut may neither lose nor repeat a byte.
TEST(BatchSplit, WhereDocumentsAreCut)
{
    // Columns count from 1: in "INVOICE 001 p1" the word fills columns 1 to 7, and columns 9 to 11
    // hold the identifier "001". The second page carries the same one and joins the first; "002"
    // starts a new piece.
    cBATCHDATA by_id = Rule("INVOICE", 1, 66);
    by_id.EnumRow = 1;
    by_id.EnumColumn = 9;
    by_id.EnumWidth = 3;
    // No column is set here: the identifier is the 4 characters after "No:" on row 2. "No:0042
    // cont." therefore still gives "0042", and that page joins the one before it.
    cBATCHDATA by_find = Rule("INVOICE", 1, 66);
    by_find.EnumRow = 2;
    by_find.EnumWidth = 4;
    by_find.FindBytes = "No:";
    // ClearLines is the number of rows kept at the top of a page. With height 4, rows 1 and 2
    // stay, rows 3 and 4 are dropped, and the fifth line opens the next page.
    cBATCHDATA kept_rows = Rule("INV", 1, 4);
    kept_rows.ClearLines = 2;
    // Two blanks put the word at column 3. A page that has it at column 1 is not matched, yet it
    // still becomes a piece of its own.
    cBATCHDATA at_column = Rule("INVOICE", 1, 66);
    at_column.Column = 3;

    // In the height case, "INV 1" and "x" fill a page of 2 rows, so "y" is cut off into a piece
    // without the words, and "INV 2" starts another. Text ahead of the first match is likewise
    // kept as a piece, not thrown away.
    struct Case {
        const char* what;
        std::vector<cBATCHDATA> rules;
        std::string text;
        std::vector<std::string> pieces;
    } cases[] = {
        {"three one-page invoices",
         {Rule("INVOICE", 1, 66)},
         "INVOICE 1\r\nA\r\n\x0cINVOICE 2\r\nB\r\n\x0cINVOICE 3\r\nC\r\n\x0c",
         {"INVOICE 1\r\nA\r\n\x0c", "INVOICE 2\r\nB\r\n\x0c", "INVOICE 3\r\nC\r\n\x0c"}},
        {"lines before the first page",
         {Rule("INVOICE", 1, 66)},
         "report head\r\n\r\nINVOICE 1\r\n",
         {"report head\r\n\r\n", "INVOICE 1\r\n"}},
        {"words on the second row",
         {Rule("INVOICE", 2, 66)},
         "shop\r\nINVOICE 1\r\n\x0cshop\r\nINVOICE 2\r\n",
         {"shop\r\nINVOICE 1\r\n\x0c", "shop\r\nINVOICE 2\r\n"}},
        {"a page ends at its height",
         {Rule("INV", 1, 2)},
         "INV 1\r\nx\r\ny\r\nINV 2\r\n",
         {"INV 1\r\nx\r\n", "y\r\n", "INV 2\r\n"}},
        {"same identifier joins, another one does not",
         {by_id},
         "INVOICE 001 p1\r\n\x0cINVOICE 001 p2\r\n\x0cINVOICE 002 p1\r\n\x0c",
         {"INVOICE 001 p1\r\n\x0cINVOICE 001 p2\r\n\x0c", "INVOICE 002 p1\r\n\x0c"}},
        {"identifier after the find bytes",
         {by_find},
         "INVOICE\r\nNo:0042\r\n\x0cINVOICE\r\nNo:0042 cont.\r\n\x0cINVOICE\r\nNo:0043\r\n",
         {"INVOICE\r\nNo:0042\r\n\x0cINVOICE\r\nNo:0042 cont.\r\n\x0c", "INVOICE\r\nNo:0043\r\n"}},
        {"a continuation page without the words stands alone",
         {Rule("INVOICE", 1, 66)},
         "INVOICE 1\r\n\x0cpage 2 of 1\r\n\x0cINVOICE 2\r\n",
         {"INVOICE 1\r\n\x0c", "page 2 of 1\r\n\x0c", "INVOICE 2\r\n"}},
        {"only the kept rows of each page",
         {kept_rows},
         "INV 1\r\nkeep\r\ndrop\r\ndrop\r\nINV 2\r\nkeep\r\ndrop\r\n",
         {"INV 1\r\nkeep\r\n", "INV 2\r\nkeep\r\n"}},
        {"words at another column are passed over",
         {at_column},
         "  INVOICE 1\r\n\x0cINVOICE not here\r\n\x0c  INVOICE 2\r\n",
         {"  INVOICE 1\r\n\x0c", "INVOICE not here\r\n\x0c", "  INVOICE 2\r\n"}},
        {"a rule without a row starts no page",
         {Rule("INVOICE", 0, 66), Rule("INVOICE", -3, 66)},
         "x\r\nINVOICE 1\r\n",
         {"x\r\nINVOICE 1\r\n"}},
        {"no words anywhere: one piece",
         {Rule("INVOICE", 1, 66)},
         "just text\r\n",
         {"just text\r\n"}},
    };
    for (const Case& c : cases)
        EXPECT_EQ(Split(c.text, c.rules), c.pieces) << c.what;
}

TEST(BatchSplit, WordsAreFoundInTheCapturedBytesUpToTheLastOne)
{
    // The result is the index of the rule that matched, here 0 or 1, or -1 for none. The Greek
    // words are held in code page 1253 and have to be converted before they can match captured
    // bytes of code page 737.
    const std::vector<cBATCHDATA> rules = {Rule("NOPE", 1, 66), Rule(G("ΤΙΜΟΛΟΓΙΟ"), 1, 66)};
    EXPECT_EQ(FindBatchWords("xx\r\nNOPE", rules, 1), 0); // ends on the last byte
    EXPECT_EQ(FindBatchWords(Cp737("ΤΙΜΟΛΟΓΙΟ 1"), rules, 0), 1);
    EXPECT_EQ(FindBatchWords(G("ΤΙΜΟΛΟΓΙΟ 1"), rules, 0), -1); // 1253 bytes are not 737 ones
    // A text shorter than the words must end the search without a match, as must an empty text or
    // an empty rule list below.
    EXPECT_EQ(FindBatchWords("NOP", rules, 1), -1);
    EXPECT_EQ(FindBatchWords("", rules, 1), -1);
    EXPECT_EQ(FindBatchWords("NOPE", {}, 1), -1);
}

namespace {

// Runs whole jobs on disk. Define seeds the settings and makes the thread, the test writes a job
// into the definition's folder, and Preprocess splits it. Preprocess uses thread_ without a check,
// so Define or a direct assignment to thread_ has to come first.
class Batch : public ProcessorTest {
protected:
    void TearDown() override
    {
        // The thread was made after Env(), so it is released before the base fixture tears down.
        thread_.reset();
        ProcessorTest::TearDown();
    }

    // Batch separation on with header and footer bytes and one rule;
    // definition 1 with its encoding and two actions, the second to
    // another machine.
    TProcDirThread& Define(int encoding, const std::string& words, int header, int footer,
                           const std::vector<std::string>& rule_more = {}, const std::vector<std::string>& more = {})
    {
        std::vector<std::string> lines = {Dw("BatchType", 1),
                                          Key("BatchData"),
                                          Dw("BTHeaderBytes", header),
                                          Dw("BTFooterBytes", footer),
                                          Key("BatchData\\1"),
                                          Sz("lektiko", words),
                                          Dw("aLine", 1),
                                          Dw("height", 66)};
        // A value belongs to the last Key before it, so the extra rule values have to go in here,
        // while "BatchData\\1" is still the current key.
        lines.insert(lines.end(), rule_more.begin(), rule_more.end());
        const std::vector<std::string> definition = {Key("maps\\1"),         Dw("Encoding", encoding),
                                                     Sz("EscFile", GenericEsc()), Key("maps\\1\\Master"),
                                                     Sz("Printer", "lp"),    Key("maps\\1\\Copy"),
                                                     Sz("ServerIp", "SALES@10.0.0.2")};
        lines.insert(lines.end(), definition.begin(), definition.end());
        // These lines land under "maps\\1\\Copy" unless they begin with a Key of their own.
        lines.insert(lines.end(), more.begin(), more.end());
        // The settings are seeded before Env() and the thread is made last, so that both start
        // with them in place.
        Seed(lines);
        Env();
        thread_ = std::make_unique<TProcDirThread>(0);
        return *thread_;
    }

    // preprocForBatch as the pass calls it: the names it adds, in the order
    // of the pass's process list.
    std::vector<std::string> Preprocess(const std::string& path)
    {
        platform::TStringList list;
        list.SetSorted(true);
        // Duplicates are kept, so a piece handed on twice would show up in the result instead of
        // merging into one entry.
        list.SetDuplicates(platform::TStringList::dupAccept);
        thread_->preprocForBatch(path, list);
        return list.Items();
    }

    int TempFiles() const
    {
        // The "pmon" entry is not counted when it exists, so 0 means that no temporary file was
        // left behind.
        return static_cast<int>(FolderNames(TempDir()).size()) - (Exists(TempDir() + "/pmon") ? 1 : 0);
    }

    std::unique_ptr<TProcDirThread> thread_;
};

} // namespace

TEST_F(Batch, ThreeInvoicesBecomeThreePiecesWithHeaderFooterAndCompanions)
{
    Define(0, "INVOICE", 4, 2);
    const std::string folder = Folder(1);
    // The header is 4 bytes and the footer 2, matching the sizes given to Define. Both are taken
    // off the job and put back around every piece, so that each one prints as a complete job.
    const std::string header = ESC + "@" + ESC + "E", footer = ESC + "@";
    // The second invoice has escapes around its total. They are gone from its text piece and its
    // companions alike, while the escapes in the header and footer stay.
    const std::string body = "INVOICE 0001\r\nCustomer A\r\nTotal 10.00\r\n\x0c"
                             "INVOICE 0002\r\nCustomer B\r\n" + ESC + "ETotal 20.00" + ESC + "F\r\n\x0c"
                             "INVOICE 0003\r\nCustomer C\r\nTotal 30.00\r\n\x0c";
    WriteFileText(folder + "/orvik_0000000009.txt", header + body + footer);

    EXPECT_EQ(Preprocess(folder + "/orvik_0000000009.txt"),
              (std::vector<std::string>{"!orvik_0000000009_0.txt", "!orvik_0000000009_1.txt",
                                        "!orvik_0000000009_2.txt"}));
    const std::string pages[] = {"INVOICE 0001\r\nCustomer A\r\nTotal 10.00\r\n\x0c",
                                 "INVOICE 0002\r\nCustomer B\r\nTotal 20.00\r\n\x0c",
                                 "INVOICE 0003\r\nCustomer C\r\nTotal 30.00\r\n\x0c"};
    for (int i = 0; i < 3; ++i) {
        const std::string stem = folder + "/!orvik_0000000009_" + std::to_string(i);
        EXPECT_EQ(ReadFileText(stem + ".txt"), header + pages[i] + footer) << i;
        // Both actions send or print: each gets the raw companion.
        EXPECT_EQ(ReadFileText(stem + ".bin1"), header + pages[i] + footer) << i;
        EXPECT_EQ(ReadFileText(stem + ".bin2"), header + pages[i] + footer) << i;
    }
    // The job goes once its pieces exist; if it stayed, a later pass would split it again.
    EXPECT_FALSE(Exists(folder + "/orvik_0000000009.txt"));
    EXPECT_EQ(TempFiles(), 0);
    EXPECT_TRUE(LogHasInOrder({"About to check for batch...", "Returned from CheckForBatch()"}));
}

TEST_F(Batch, AGreekDosBatchIsFoundByItsWordsAndCutInCodePage1253)
{
    Define(437, "ΤΙΜΟΛΟΓΙΟ", 0, 0);
    const std::string folder = Folder(1);
    const std::string one = "ΤΙΜΟΛΟΓΙΟ 1\r\nΠελάτης Α\r\n\x0c", two = "ΤΙΜΟΛΟΓΙΟ 2\r\nΠελάτης Β\r\n\x0c";
    // The escape stands ahead of the second document's first word. It must not hide the words from
    // the rule, and neither the piece nor its companion contains it.
    WriteFileText(folder + "/g.txt", Cp737(one) + ESC + "E" + Cp737(two));
    EXPECT_EQ(Preprocess(folder + "/g.txt"), (std::vector<std::string>{"!g_0.txt", "!g_1.txt"}));
    EXPECT_EQ(ReadFileText(folder + "/!g_0.txt"), G(one));
    EXPECT_EQ(ReadFileText(folder + "/!g_1.txt"), G(two));
    // The companion holds the document in the printer's own code page.
    EXPECT_EQ(ReadFileText(folder + "/!g_1.bin1"), Cp737(two));
}

TEST_F(Batch, AWordOnTheLastByteIsFound)
{
    Define(0, "INVOICE", 0, 0);
    const std::string folder = Folder(1);
    WriteFileText(folder + "/w.txt", "xx\r\nINVOICE");
    // The line before the match becomes piece 0, so the matched page is piece 1 although it has no
    // line end at all.
    EXPECT_EQ(Preprocess(folder + "/w.txt"), (std::vector<std::string>{"!w_0.txt", "!w_1.txt"}));
    EXPECT_EQ(ReadFileText(folder + "/!w_0.txt"), "xx\r\n");
    EXPECT_EQ(ReadFileText(folder + "/!w_1.txt"), "INVOICE");
}

TEST_F(Batch, PagesWithTheSameIdentifierJoin)
{
    // These three values play the parts of EnumRow, EnumWidth and FindBytes, the bytes being
    // written as decimal numbers. The identifier is the 4 characters after them on row 1: "0007"
    // on the first two pages, "0008" on the third.
    Define(0, "INVOICE", 0, 0, {Dw("xLine", 1), Dw("xWidth", 4), Sz("xLocBytes", "78 111 46")});
    const std::string folder = Folder(1);
    WriteFileText(folder + "/j.txt", "INVOICE No.0007 page 1\r\n\x0cINVOICE No.0007 page 2\r\n\x0c"
                                     "INVOICE No.0008 page 1\r\n\x0c");
    EXPECT_EQ(Preprocess(folder + "/j.txt"), (std::vector<std::string>{"!j_0.txt", "!j_1.txt"}));
    EXPECT_EQ(ReadFileText(folder + "/!j_0.txt"), "INVOICE No.0007 page 1\r\n\x0cINVOICE No.0007 page 2\r\n\x0c");
    EXPECT_EQ(ReadFileText(folder + "/!j_1.txt"), "INVOICE No.0008 page 1\r\n\x0c");
}

TEST_F(Batch, ElevenPiecesSortByName)
{
    Define(0, "INV", 0, 0);
    const std::string folder = Folder(1);
    std::string job;
    for (int i = 0; i < 11; ++i)
        job += "INV " + std::to_string(i) + "\r\n\x0c";
    WriteFileText(folder + "/e.txt", job);
    const std::vector<std::string> list = Preprocess(folder + "/e.txt");
    // A fatal check, because the lines below index into the list.
    ASSERT_EQ(list.size(), 11u);
    EXPECT_EQ(list[1], "!e_1.txt");
    // Piece numbers are not padded, so as text "_10" sorts between "_1" and "_2". Names sort this
    // way in the process list, which therefore does not follow the order of the documents in the
    // job.
    EXPECT_EQ(list[2], "!e_10.txt");
    EXPECT_EQ(list[3], "!e_2.txt");
    EXPECT_EQ(ReadFileText(folder + "/!e_10.txt"), "INV 10\r\n\x0c");
}

TEST_F(Batch, JobsThatAreNoBatch)
{
    // "INVOICE\r\n" is 9 bytes, so a header of 9 takes the only matching word away. In the last
    // case 200 bytes are asked for from a job of 11, and it is left uncut.
    struct Case {
        const char* what;
        std::string job;
        int header, footer;
    } cases[] = {
        {"no rule word", "receipt 1\r\n", 0, 0},
        // The word stands in the header only: what is left holds no page.
        {"word in the header", "INVOICE\r\nline\r\n", 9, 0},
        // Header and footer longer than the job: none is cut.
        {"header longer than the job", "INVOICE 1\r\n", 100, 100},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        // Each case starts clean: first the thread, then the environment, then the spool folder.
        // Files left by the case before could otherwise satisfy the checks below.
        thread_.reset();
        ResetEnv();
        std::filesystem::remove_all(Spool());
        // Key("") returns to the top level; without it Capture would be stored under the Copy
        // action.
        Define(0, "INVOICE", c.header, c.footer, {}, {Key(""), Dw("Capture", 1)});
        const std::string folder = Folder(1);
        WriteFileText(folder + "/n.txt", c.job);
        const std::vector<std::string> list = Preprocess(folder + "/n.txt");
        EXPECT_FALSE(Exists(folder + "/n.txt"));
        EXPECT_FALSE(Exists(Spool() + "/Capture")); // a capture copy only without batch separation
        EXPECT_EQ(TempFiles(), 0);
        // Two outcomes are accepted: no piece, with the whole job prepared as "!n.txt", or a
        // single piece numbered 0. Either way the text must equal the whole job, including any
        // header bytes that were cut off for the search.
        if (list.empty()) {
            // Escape removal of the whole job, for all actions.
            EXPECT_EQ(ReadFileText(folder + "/!n.txt"), c.job);
            EXPECT_TRUE(Exists(folder + "/!n.bin2"));
        } else {
            EXPECT_EQ(list, std::vector<std::string>{"!n_0.txt"});
            EXPECT_EQ(ReadFileText(folder + "/!n_0.txt"), c.job);
        }
    }
}

TEST_F(Batch, WithoutBatchSeparationTheJobIsCapturedAndStrippedWhole)
{
    Seed({Dw("Capture", 1), Key("maps\\1"), Sz("EscFile", GenericEsc()), Key("maps\\1\\Master"),
          Sz("Printer", "lp")});
    Env();
    thread_ = std::make_unique<TProcDirThread>(0);
    const std::string folder = Folder(1);
    WriteFileText(folder + "/c.txt", ESC + "@INVOICE 1\r\n");
    // The prepared file is not reported through the list, which takes only the names of batch
    // pieces.
    EXPECT_TRUE(Preprocess(folder + "/c.txt").empty());
    // The capture copy keeps the escape that the prepared file below has lost, so it is made from
    // the untouched job.
    EXPECT_EQ(ReadFileText(Spool() + "/Capture/c.txt"), ESC + "@INVOICE 1\r\n");
    EXPECT_EQ(ReadFileText(folder + "/!c.txt"), "INVOICE 1\r\n");
}

TEST_F(Batch, AnEmptyJobIsReportedAndDeleted)
{
    Define(0, "INVOICE", 0, 0);
    const std::string folder = Folder(1);
    WriteFileText(folder + "/z.txt", "");
    EXPECT_TRUE(Preprocess(folder + "/z.txt").empty());
    EXPECT_EQ(CountLog("Illegal size of " + folder + "/z.txt"), 1);
    // Nothing may remain: no job that would be reported again on each pass, and no empty prepared
    // file or piece.
    EXPECT_EQ(FolderNames(folder), std::vector<std::string>{});
}

TEST_F(Batch, APieceThatCannotBeWrittenLeavesTheJobWholeAndNoPiece)
{
    // The header makes every piece larger than the body file and the
    // pieces before it, as on a disk that fills while the pieces are
    // written; escape removal of the whole job does not fit either.
    const int header_size = 3000;
    // Under the limit of 3600 bytes set below, the first piece fits with 3000 + 12 = 3012 bytes,
    // and so does the body alone with 12 + 1212 = 1224. The second piece needs 3000 + 1212 = 4212
    // and fails, as does the whole job with 4224.
    Define(0, "INVOICE", header_size, 0);
    const std::string folder = Folder(1);
    const std::string job = std::string(header_size, 'h') + "INVOICE 1\r\n\x0c" + "INVOICE 2" +
                            std::string(1200, '.') + "\r\n\x0c";
    WriteFileText(folder + "/d.txt", job);
    std::vector<std::string> list;
    {
        // The limit holds for this block only. The job is written before it, and the checks and
        // the second attempt run after it has ended.
        FileSizeLimit full(header_size + 600);
        list = Preprocess(folder + "/d.txt");
    }
    EXPECT_TRUE(list.empty());
    // The first piece had already been written when the second failed, so it has to be removed
    // again. Otherwise it would be printed now and once more after the next split.
    EXPECT_EQ(FolderNames(folder), std::vector<std::string>{"d.txt"});
    EXPECT_EQ(ReadFileText(folder + "/d.txt"), job);
    EXPECT_TRUE(LogHasInOrder({"TProcDirThread::LoadBatchFiles: Could not write " + folder + "/!d_1.txt",
                               "Could not remove escapes from " + folder + "/d.txt"}));
    EXPECT_EQ(TempFiles(), 0);

    // With room again the next attempt splits it.
    EXPECT_EQ(Preprocess(folder + "/d.txt"), (std::vector<std::string>{"!d_0.txt", "!d_1.txt"}));
}

TEST_F(Batch, AJobThatCannotBeDeletedAfterItsSplitIsNotHandedOnTwice)
{
    Define(0, "INVOICE", 0, 0);
    const std::string folder = Folder(1);
    const std::string job = folder + "/s.txt";
    WriteFileText(job, "INVOICE 1\r\n\x0cINVOICE 2\r\n");
    {
        ImmutableFile stuck(job);
        // The pieces are complete by now, but the job cannot be deleted and would be split again
        // later. The call throws and takes its pieces back, so that no document goes out twice.
        EXPECT_THROW(Preprocess(job), std::runtime_error);
        EXPECT_EQ(FolderNames(folder), std::vector<std::string>{"s.txt"});
    }
    // With the job deletable again, the same call succeeds and yields each piece once.
    EXPECT_EQ(Preprocess(job), (std::vector<std::string>{"!s_0.txt", "!s_1.txt"}));
    EXPECT_FALSE(Exists(job));
}
