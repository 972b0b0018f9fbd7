// The property rebuild on the MariaDB server of the test services, over
// documents filed by the database processor started as the process it is:
// every pass ("What" 0 to 7) compared with what filing the same documents
// anew gives, a refused statement in the middle of a document, the text and
// date rules as tables, and the MS SQL Server statements as recorded texts.
#include "control/dbtools/rebuild/reprop.h"

#include "dbprocessor/tests/orvikdb_testutil.h"
#include "platform/base/text.h"
#include "platform/db/dbrecord.h"
#include "platform/base/stringlist.h"
#include "platform/tests/pdf_fixture.h"
#include "support/documents/archive.h"
#include "support/documents/docprops.h"
#include "support/documents/zipwriter.h"
#include "support/environ/environ.h"
#include "support/forms/fieldlist.h"
#include "support/forms/xmlpage.h"
#include "support/parse/parseload.h"
#include "support/tests/db_testutil.h"
#include "support/tests/message_catcher.h"
#include "support/tests/zip_testutil.h"
#include "support/text/regex.h"

#include <gmock/gmock.h>

#include <cmath>
#include <filesystem>

using ::testing::Contains;
using ::testing::ElementsAre;
using ::testing::HasSubstr;
using platform::G;

namespace {

// The variable is tested first because a std::string must not be made from a null pointer; without
// it the files are looked for in the current directory.
std::string DataFile(const std::string& name)
{
    const char* data = std::getenv("ORVIK_TEST_DATA");
    return std::string(data ? data : ".") + "/" + name;
}

// An invoice of three lines as the form reads it: number on line 2,
// customer and total on line 3.
std::string InvoiceText(const std::string& number, const std::string& customer, const std::string& total)
{
    // Padding the customer to 20 characters makes the total start at a fixed column: "Alpha" gets
    // 15 blanks and "12,40" follows from the 21st character. A customer longer than 20 characters
    // would be cut.
    std::string third = customer;
    third.resize(20, ' ');
    return "INVOICE\r\n" + number + "\r\n" + third + total + "\r\n";
}

// A fiscal signature line: parts of 40, 4, 8, 10 and 11 characters.
std::string SignatureLine(char fill, const std::string& p8, const std::string& d10, const std::string& s11)
{
    // With the four blanks the line has 40+1+4+1+8+1+10+1+11 = 77 characters. The tests for the
    // line length rest on this sum.
    return std::string(40, fill) + " ABCD " + p8 + " " + d10 + " " + s11;
}

// Runs the rebuild against a real database, with documents that the started processor has filed.
// Each test files documents, damages or extends their rows, lets Run() play the window and
// compares the result through Props(). Settings have to be written before the processor starts and
// before the cENVIRON is made.
class Reprop : public OrvikdbTest {
protected:
    void SetUp() override
    {
        OrvikdbTest::SetUp();
        std::filesystem::create_directories(ScanMeta());
        // The settings name scan models by bare file name under ScanMetaDir, so the models are
        // copied into that directory.
        std::filesystem::copy_file(DataFile("reprop_old.xml"), ScanMeta() + "/reprop_old.xml");
        const char* data = std::getenv("ORVIK_TEST_DATA");
        // The scan model of the parser's own tests: the invoice layout.
        std::filesystem::copy_file(std::string(data ? data : ".") + "/../../../../support/parse/tests/data/invoice.xml",
                                   ScanMeta() + "/invoice.xml");
        // The first map carries the alias that Run() chooses, the scan model for the re-parse pass
        // and, in its subkey, the form whose fields the text passes look for.
        Settings(Key() + "\"ScanMetaDir\"=" + Reg(ScanMeta()) + "\n\n" + Key("maps\\1") +
                 "\"Alias\"=\"Invoices\"\n\"ScanModel\"=\"invoice.xml\"\n\n" + Key("maps\\1\\1") +
                 "\"XmlFile\"=" + Reg(DataFile("reprop_form.xml")) + "\n\n" + Key("NEGLECT") + "\"1\"=\"SECRET\"\n");
        Start();
        env_ = std::make_unique<cENVIRON>();
        env_->PcreTables.reset(MakeGreekPcreTables());
        TheEnviron = env_.get();
        // The model is built on *env_, so the environment has to exist first and to live longer.
        model_ = std::make_unique<cREPROP>(*env_, cDBTOOLHOST{});
    }
    void TearDown() override
    {
        // Torn down in the reverse order: first the model that refers to the environment, then the
        // global pointer, then the environment itself, so neither is left pointing at a freed
        // object.
        model_.reset();
        TheEnviron = nullptr;
        env_.reset();
        OrvikdbTest::TearDown();
    }

    std::string ScanMeta() const { return root_ + "/scanmeta"; }
    TestDatabase& Db() { return *db_; }

    // A document filed by the database processor from its hand-off pair.
    void File(int seq, const std::string& text, const std::string& properties)
    {
        char name[64];
        // The sequence number is padded to ten digits, so document 4 arrives as
        // "!orvik_0000000004_0" with the endings .dbi for its properties and .dbt for its text.
        std::snprintf(name, sizeof name, "!orvik_%010d_0", seq);
        const std::string spool = Spool() + "/1";
        Drop(spool, std::string(name) + ".dbi", properties);
        Drop(spool, std::string(name) + ".dbt", text);
        // Filed: both files taken and the row there.
        ASSERT_TRUE(WaitUntil([&] {
            // The processor is a process of its own and takes the files in its own time. Waiting
            // for both to go keeps a test from reading or changing rows while the document is
            // still being filed.
            return !std::filesystem::exists(spool + "/" + name + ".dbi") &&
                   !std::filesystem::exists(spool + "/" + name + ".dbt");
        })) << DayLog();
        // Vanished files alone do not prove success; the row does. A fatal assertion in a helper
        // ends just the helper, so the test itself goes on after such a failure.
        ASSERT_EQ(Q("SELECT COUNT(*) FROM ORVIK_MAIN WHERE SEQNO=" + std::to_string(seq)), "1") << DayLog();
    }
    // An invoice with the field list the processor makes of its text.
    void FileInvoice(int seq, const std::string& text, const std::string& more = "")
    {
        // The fields are taken with ExtractFieldValues from the same form the settings name. What
        // is filed is therefore the yardstick for what the rebuild must find in the stored text.
        cXMLPAGEDATA form;
        ASSERT_TRUE(form.LoadXml(DataFile("reprop_form.xml")));
        platform::TMemoryStream stream;
        stream.Write(text.data(), static_cast<std::int64_t>(text.size()));
        // Writing leaves the position at the end of the stream, so it is set back for the
        // extraction to read from the first byte.
        stream.SetPosition(0);
        platform::TStringList list;
        ExtractFieldValues(stream, env_->Settings()->Maps.at(0), form, list);
        // Lines given by the caller, such as Source=POS, stand before the extracted fields in the
        // .dbi file.
        std::string dbi = more;
        for (const std::string& line : list.Items())
            dbi += line + "\r\n";
        File(seq, text, dbi);
    }

    // name=value of a document's properties in name order.
    std::string Props(int seq, int station = 1)
    {
        // GROUP_CONCAT gives NULL when there are no rows, which IFNULL turns into an empty text.
        // Sorting by name and value makes the result independent of the order of insertion, and a
        // property stored twice shows up twice.
        return Q("SELECT IFNULL(GROUP_CONCAT(CONCAT(PNAME, '=', PVALUE) ORDER BY PNAME, PVALUE SEPARATOR '|'), '') "
                 "FROM ORVIK_PROP WHERE STATIONID=" +
                 std::to_string(station) + " AND SEQNO=" + std::to_string(seq));
    }

    // The window's choices for a pass over station 1 up to today.
    void Run(cREPROPWHAT what, const std::string& station = "1")
    {
        // Follows the operator's steps: FormShow offers the ids, an id is chosen and its change
        // handler called, then station and pass are set before OK. The pass runs inside
        // BitBtnOkClick, so its results can be checked as soon as Run() returns.
        model_->FormShow();
        ASSERT_EQ(model_->StrIds, std::vector<std::string>{"Invoices"});
        model_->StrIdIndex = 0;
        model_->ComboStrIdChange();
        model_->StationText = station;
        model_->What = static_cast<int>(what);
        model_->BitBtnOkClick();
        EXPECT_FALSE(model_->Running());
    }
    static bool Said(const std::string& text)
    {
        for (const std::string& m : MessageCatcher::Texts)
            if (m == text)
                return true;
        return false;
    }
    // For messages that include the server's own wording, of which a test can know just a part.
    static bool SaidPart(const std::string& part)
    {
        for (const std::string& m : MessageCatcher::Texts)
            if (m.find(part) != std::string::npos)
                return true;
        return false;
    }

    std::unique_ptr<cENVIRON> env_;
    std::unique_ptr<cREPROP> model_;
    // The tests read the messages from its static Texts list; where two runs are to be told apart,
    // the list is cleared in between.
    MessageCatcher catcher_;
};

// Seven documents take part: 1 to 4 and the copies 101 to 103. The copies are left undamaged and
// show what a correct rebuild of 1 to 3 must give.
TEST_F(Reprop, AllPropertiesGiveWhatFilingGivesAndARefusedRowLeavesItsDocumentAsItWas)
{
    const std::string texts[3] = {InvoiceText("INV-0001", "Alpha", "12,40"), InvoiceText("INV-0002", "Beta", "7,00"),
                                  InvoiceText("INV-0003", "Gamma", "1,00")};
    for (int i = 0; i < 3; ++i) {
        FileInvoice(1 + i, texts[i]);
        FileInvoice(101 + i, texts[i]); // the same document filed anew
    }
    // A text that no longer gives any field keeps what it has.
    File(4, "INVOICE\r\n", "KEPT=yes\r\n");
    ASSERT_EQ(Props(1), "CUSTOMER=Alpha|NUMBER=INV-0001|TOTAL=12,40");

    // Rows lost, wrong and extra.
    Db().Run("DELETE FROM ORVIK_PROP WHERE SEQNO=1 AND PNAME='TOTAL'");
    Db().Run("UPDATE ORVIK_PROP SET PVALUE='wrong' WHERE SEQNO=2 AND PNAME='CUSTOMER'");
    // A name the form does not know. It goes away only if the pass removes a document's old rows
    // instead of just overwriting the names it finds.
    Db().Run("INSERT INTO ORVIK_PROP (STATIONID, SEQNO, PNAME, PVALUE) VALUES (1, 3, 'STALE', 'x')");
    // Taken after the damage, so it still holds CUSTOMER=wrong. The refused document has to keep
    // exactly this state, neither mended nor emptied.
    const std::string before2 = Props(2);
    // The second document's rows are refused after its old ones were
    // deleted: it must come out as it was.
    Db().Run("CREATE TRIGGER refuse BEFORE INSERT ON ORVIK_PROP FOR EACH ROW BEGIN IF NEW.SEQNO = 2 AND "
             "NEW.PNAME = 'TOTAL' THEN SIGNAL SQLSTATE '45000' SET MESSAGE_TEXT = 'refused'; END IF; END");

    Run(cREPROPWHAT::AllProperties);

    // Steps over document 2, whose rows the trigger refuses; 1 and 3 on either side of it must be
    // mended all the same.
    for (int i = 0; i < 3; i += 2)
        EXPECT_EQ(Props(1 + i), Props(101 + i)) << "document " << 1 + i;
    // The old rows had already been deleted when the insert was refused. That they are back shows
    // that deleting and inserting one document share a transaction.
    EXPECT_EQ(Props(2), before2);
    EXPECT_EQ(Props(4), "KEPT=yes");
    EXPECT_TRUE(SaidPart("Update kelsa_prop error: ")) << ::testing::PrintToString(MessageCatcher::Texts);
    EXPECT_TRUE(SaidPart("refused"));
    // The error is reported on the way, yet the pass goes on to the last document and ends with
    // its usual message.
    EXPECT_EQ(MessageCatcher::Texts.back(), "Operation completed!");
    EXPECT_EQ(model_->Status, "7 (7) / 6");
    EXPECT_NE(DayLog().find("no field found in the text of 1/4; its properties are kept"), std::string::npos);

    // Without the refusal the second one is mended too.
    Db().Run("DROP TRIGGER refuse");
    Run(cREPROPWHAT::AllProperties);
    EXPECT_EQ(Props(2), Props(102));
}

// Selection and text rule are tested together: which documents the pass picks, which line of the
// text it reads, and that a further run adds nothing.
TEST_F(Reprop, SignOnlyAddsEachSignaturePartOnceToDocumentsWithoutThem)
{
    const std::string sign1 = SignatureLine('A', "00000042", "2024030510", "ABC12345678");
    const std::string sign2 = SignatureLine('B', "00000043", "2024030511", "ABC12345679");
    // Guards the premise of the cases below, which are built around a signature line of exactly
    // this length.
    ASSERT_EQ(sign1.size(), 77u);
    // The signature meant to win stands last. If the search ran from the top, the values of sign2
    // (00000043) would be stored instead of 00000042.
    const std::string text = InvoiceText("INV-0005", "Delta", "3,00") + sign2 + "\r\n" + sign1 + "\r\n";
    FileInvoice(5, text);
    FileInvoice(105, text);
    // One with a 78-character line under its signature line: none.
    FileInvoice(6, InvoiceText("INV-0006", "Eps", "1,00") + sign1 + "\r\n" + std::string(78, 'x') + "\r\n");
    // One with two blanks in the line: none.
    std::string doubled = sign1;
    // Doubling the blank after the first part makes 78 characters, and dropping one at the front
    // brings the line back to 77. Its length then still fits, so the doubled blank alone is the
    // reason for turning it down.
    doubled.replace(40, 1, "  ");
    doubled.erase(0, 1);
    FileInvoice(7, InvoiceText("INV-0007", "Zeta", "1,00") + doubled + "\r\n");
    const std::string before6 = Props(6), before7 = Props(7);

    Run(cREPROPWHAT::SignOnly);

    // The last line's values, each name once.
    EXPECT_EQ(Props(5), "CUSTOMER=Delta|NUMBER=INV-0005|SIGN_D10=2024030510|SIGN_P8=00000042|SIGN_S11=ABC12345678|"
                        "TOTAL=3,00");
    // Taking both signature lines would give six rows here, two for each name.
    EXPECT_EQ(Q("SELECT COUNT(*) FROM ORVIK_PROP WHERE SEQNO=5 AND PNAME LIKE 'SIGN%'"), "3");
    EXPECT_EQ(Props(6), before6);
    EXPECT_EQ(Props(7), before7);
    EXPECT_EQ(MessageCatcher::Texts.back(), "Operation completed!");

    // Documents that have their parts are not selected again.
    MessageCatcher::Texts.clear();
    Run(cREPROPWHAT::SignOnly);
    EXPECT_EQ(Q("SELECT COUNT(*) FROM ORVIK_PROP WHERE SEQNO=5 AND PNAME LIKE 'SIGN%'"), "3");
    // Documents 6 and 7 still lack the parts, so they are selected and read again without a
    // result; 5 and 105 no longer are.
    EXPECT_EQ(model_->Status, "2 (2) / 0") << "105 got its parts in the first run";
}

// Documents 8 and 9 have the same text and differ in their source, while 8 and 10 share the source
// and differ in where the label stands. Each comparison thus tests one condition.
TEST_F(Reprop, AfmFillsTheVatNumberOfPointOfSaleReceiptsOnly)
{
    // SHOP and 58 blanks put 62 characters before the label, past the limit from which it is read.
    const std::string receipt = InvoiceText("R-1", "Shop", "5,00") + "SHOP" + std::string(58, ' ') +
                                G("Α.Φ.Μ.: 123456789  ΔΟΥ ΑΘΗΝΩΝ") + "\r\n";
    FileInvoice(8, receipt, "Source=POS\r\n");
    FileInvoice(9, receipt, "Source=SAP\r\n"); // no receipt: not selected
    // The label before the 60th character is not read.
    FileInvoice(10, InvoiceText("R-2", "Shop", "5,00") + G("Α.Φ.Μ.: 987654321  ΔΟΥ") + "\r\n", "Source=POS\r\n");
    const std::string filed8 = Props(8), filed9 = Props(9), filed10 = Props(10);

    Run(cREPROPWHAT::Afm);

    EXPECT_EQ(Props(8), filed8 + G("|ΑΦΜ=123456789"));
    EXPECT_EQ(Props(9), filed9);
    EXPECT_EQ(Props(10), filed10);
    // Two receipts were selected and read, but one value was written, since the label in document
    // 10 stands too far left.
    EXPECT_EQ(model_->Status, "2 (2) / 1");

    // Stop after the first record: the pass ends before the next one.
    Db().Run("DELETE FROM ORVIK_PROP WHERE PNAME<>'NUMBER'");
    std::vector<std::string> shown;
    model_->View.SetStatus = [&shown](const std::string& text) { shown.push_back(text); };
    // Pump is called while the pass is working, which lets the test press Cancel from inside it.
    // The Running() check keeps the click from falling outside a pass.
    model_->View.Pump = [this] {
        if (model_->Running())
            model_->BitBtnCanClick();
    };
    Run(cREPROPWHAT::Afm);
    EXPECT_TRUE(model_->StopRequested());
    // "1 (2) / 1" is the state after the first of two records. No line for a second one follows,
    // so the request is noticed between records and the first is finished properly.
    EXPECT_THAT(shown, ElementsAre("Not processing", "Connect...", "Query 1/2...", "Query 2/2...", "1 (2) / 1",
                                   "Waiting for termination"));
    // The record in hand when Cancel was pressed still got its value written.
    EXPECT_EQ(Props(8), G("NUMBER=R-1|ΑΦΜ=123456789"));
}

// Documents 11 and 12 get an archive with the same e-file and 13 gets none. The first pass is
// checked on 11, the second on 12 after its rows have been deleted.
TEST_F(Reprop, ETxtAndTrimSpaceTakeTheFiscalEFileOfTheArchive)
{
    FileInvoice(11, InvoiceText("INV-0011", "Eta", "9,00"));
    FileInvoice(12, InvoiceText("INV-0012", "Theta", "9,00"));
    FileInvoice(13, InvoiceText("INV-0013", "Iota", "9,00")); // no archive: passed over silently
    // Archives are filed by day, so the path needs the creation day the database gave the
    // document.
    const std::string day = Q("SELECT DATE_FORMAT(CREDAYTIME, '%Y%m%d') FROM ORVIK_MAIN WHERE SEQNO=11");
    const std::string efile = root_ + "/efile.txt";
    WriteFileText(efile, "111111111;222222222;x;;2024-03-05 10:30;5;6;7;173;A;42;10,00;0;0;0;0;2,40;0;0;0;12,40;EUR;z");
    for (int seq : {11, 12}) {
        const std::string archive = ArchivePath(Archive(), day, 1, seq);
        std::filesystem::create_directories(std::filesystem::path(archive).parent_path());
        std::string error;
        // The entry name is made of station, sequence number and a fixed ending, as in
        // "1_11_0_e.txt"; the map's value is the file on disk that supplies the contents.
        ASSERT_TRUE(CreateZipFile(platform::WideFrom1253(archive),
                                  ZipEntryMap{{platform::WideFrom1253("1_" + std::to_string(seq) + "_0_e.txt"),
                                               platform::WideFrom1253(efile)}},
                                  error))
            << error;
    }
    const std::string filed11 = Props(11), filed13 = Props(13);
    // What the e-file gives, written as filing writes properties.
    platform::TMemoryStream line;
    const std::string text = ReadFileText(efile);
    line.Write(text.data(), static_cast<std::int64_t>(text.size()));
    // The expected pairs come from FiscalLineToProperties applied to the same line, so the test
    // checks that they are carried into the database and does not repeat the field layout.
    cPROPERTYMAP fiscal;
    FiscalLineToProperties(line, fiscal);
    // With an empty map the loops below would check nothing and still pass.
    ASSERT_FALSE(fiscal.empty());

    Run(cREPROPWHAT::ETxt);
    const std::string after11 = Props(11);
    EXPECT_NE(after11, filed11);
    for (const auto& [name, value] : fiscal) {
        // Properties without a value are left out of the comparison; the test makes no statement
        // about whether they are stored.
        if (!value.empty()) {
            EXPECT_NE(after11.find(name + "=" + value), std::string::npos) << name;
        }
    }
    EXPECT_EQ(Props(13), filed13);
    // Three documents were selected, but just the two with an archive were worked on and written.
    EXPECT_EQ(model_->Status, "2 (3) / 2");

    // "Trim space" does the same work: the second document, reset, gets the
    // same rows again; the values already there stay.
    Db().Run("DELETE FROM ORVIK_PROP WHERE SEQNO=12");
    Run(cREPROPWHAT::TrimSpace);
    const std::string after12 = Props(12);
    for (const auto& [name, value] : fiscal) {
        if (!value.empty()) {
            EXPECT_NE(after12.find(name + "=" + value), std::string::npos) << name;
        }
    }
    // Equality of the whole list shows that the second pass over document 11 neither doubled a row
    // nor changed one.
    EXPECT_EQ(Props(11), after11);
}

// The documents cover four sub-passes: A reads a date property for three sources, B the DateTime
// of another source, C the receipt text, and D the DateTime of documents without a source. Each
// has a good case, and A to C also have one that must stay unwritten.
TEST_F(Reprop, DocDateRepairWritesCheckedDatesAndSkipsBadOnes)
{
    const std::string text = InvoiceText("D-1", "Kappa", "1,00");
    const std::string issued = G("ΗΜΕΡΟΜΗΝΙΑ ΠΑΡΑΣΤΑΤΙΚΟΥ=");
    FileInvoice(21, text, "Source=SAP\r\n" + issued + "05/03/24\r\n");
    FileInvoice(22, text, "Source=SUPPLIER\r\n" + issued + "05.13.2024\r\n"); // month 13: reported, skipped
    FileInvoice(23, text, "Source=ACCOUNTING\r\n" + issued + "2024-03-07\r\n"); // year first
    FileInvoice(24, text, "Source=SAP\r\n" + issued + "05/03\r\n");           // two parts: nothing
    // The digits are year, month, day and time in pairs, so 2403081015 stands for 8 March 2024,
    // 10:15.
    FileInvoice(25, text, "Source=" + G("ΠΑΡΑΣΤΑΤΙΚΑ ΚΑΤΑΣΤ.") + "\r\nDateTime=2403081015\r\n");
    FileInvoice(26, text, "Source=" + G("ΠΑΡΑΣΤΑΤΙΚΑ ΚΑΤΑΣΤ.") + "\r\nDateTime=241399\r\n"); // bad
    // Filed without the form, because a receipt's date is read from its text and not from a
    // property.
    File(27, G("ΑΠΟΔΕΙΞΗ\r\nΗΜΕΡ: 09/03/2024 ΩΡΑ: 10:15\r\n"), "Source=LIANIKI\r\n");
    // The first labelled line has dashes and ends the search, so the well-formed second line must
    // not be used.
    File(28, G("ΑΠΟΔΕΙΞΗ\r\nΗΜΕΡ: 09-03-2024 ΩΡΑ: 10:15\r\nΗΜΕΡ: 09/03/2024 ΩΡΑ: 10:15\r\n"), "Source=LIANIKI\r\n");
    FileInvoice(29, text, "DateTime=2403101015\r\n"); // no source: pass D
    // What the four documents without a usable date had when filed; they are compared with it
    // after the pass.
    const std::string filed22 = Props(22), filed24 = Props(24), filed26 = Props(26), filed28 = Props(28);

    Run(cREPROPWHAT::DocDate);

    // Shows the date column and the DOCDATE property side by side, with a dash for whichever is
    // missing. Both have to be written, and the LEFT JOIN still returns a line when the property
    // does not exist.
    auto date = [&](int seq) {
        return Q("SELECT CONCAT(IFNULL(LEFT(m.DOCDATE, 10), '-'), '|', IFNULL(p.PVALUE, '-')) FROM ORVIK_MAIN m LEFT "
                 "JOIN ORVIK_PROP p ON p.STATIONID=m.STATIONID AND p.SEQNO=m.SEQNO AND p.PNAME='DOCDATE' WHERE "
                 "m.SEQNO=" +
                 std::to_string(seq));
    };
    EXPECT_EQ(date(21), "2024-03-05|2024-03-05");
    EXPECT_EQ(date(23), "2024-03-07|2024-03-07");
    EXPECT_EQ(date(25), "2024-03-08|2024-03-08");
    EXPECT_EQ(date(27), "2024-03-09|2024-03-09");
    EXPECT_EQ(date(29), "2024-03-10|2024-03-10");
    for (const auto& [seq, filed] : std::vector<std::pair<int, std::string>>{
             {22, filed22}, {24, filed24}, {26, filed26}, {28, filed28}})
        EXPECT_EQ(Props(seq), filed) << seq;
    // Impossible dates are logged with sub-pass and document, and the operator gets no message box
    // for them.
    EXPECT_NE(DayLog().find("A: no valid date in the source of 1/22, skipped"), std::string::npos);
    EXPECT_NE(DayLog().find("B: no valid date in the source of 1/26, skipped"), std::string::npos);
    EXPECT_TRUE(MessageCatcher::Texts.empty()) << ::testing::PrintToString(MessageCatcher::Texts);

    // A second run passes the bad ones again and writes nothing more.
    const std::string rows = Q("SELECT COUNT(*) FROM ORVIK_PROP");
    Run(cREPROPWHAT::DocDate);
    // Documents with a DOCDATE property are no longer selected, so the number of rows stays the
    // same.
    EXPECT_EQ(Q("SELECT COUNT(*) FROM ORVIK_PROP"), rows);
}

// Station 1 already has NUMBER in the index and station 2 has a property of its own. The pass must
// add the two names still lacking, leave NUMBER single and not touch station 2 until that is
// chosen.
TEST_F(Reprop, PnameCountIndexesTheChosenStationsNamesOnly)
{
    FileInvoice(31, InvoiceText("P-1", "Lambda", "2,00"));
    Db().Run("INSERT INTO ORVIK_PROP (STATIONID, SEQNO, PNAME, PVALUE) VALUES (2, 1, 'OTHER', 'x')");
    Db().Run("INSERT INTO ORVIK_PNAME (STATIONID, PNAME) VALUES (1, 'NUMBER')");
    Run(cREPROPWHAT::PnameCount);
    EXPECT_EQ(Q("SELECT GROUP_CONCAT(CONCAT(STATIONID, ':', PNAME) ORDER BY STATIONID, PNAME SEPARATOR '|') FROM "
                "ORVIK_PNAME"),
              "1:CUSTOMER|1:NUMBER|1:TOTAL");
    EXPECT_TRUE(MessageCatcher::Texts.empty()) << ::testing::PrintToString(MessageCatcher::Texts);
    Run(cREPROPWHAT::PnameCount, "2");
    EXPECT_EQ(Q("SELECT COUNT(*) FROM ORVIK_PNAME WHERE STATIONID=2"), "1");
}

class Reparse : public Reprop {
protected:
    // A three-page invoice as the parser's invoice model reads it, filed
    // through the parser with the given model.
    std::string ParseAndFile(const std::string& model, int& seq)
    {
        const std::string parse = root_ + "/parse";
        std::filesystem::create_directories(parse);
        const std::string pdf = parse + "/12_invoice.pdf";
        // Number, date and customer are on the first page and the total is on the third, so a
        // model that wants the total has to read beyond page one.
        pdf_fixture::MakePdf(pdf, {{pdf_fixture::TextRun{300, 100, "Invoice No 4711", 12},
                                    pdf_fixture::TextRun{300, 120, "05.03.2024", 12},
                                    pdf_fixture::TextRun{50, 300, "Omega", 12}},
                                   {pdf_fixture::TextRun{300, 60, "Page 2", 10}},
                                   {pdf_fixture::TextRun{300, 700, "ΣΥΝΟΛΟ", 12},
                                    pdf_fixture::TextRun{400, 700, "1.234,50 EUR", 12}}});
        cPARSELOAD parser(env_.get());
        parser.DefinitionIndex = 0;
        // Non-fatal checks are used here because the ASSERT macros need a function that returns
        // void, and this one returns a text.
        EXPECT_TRUE(parser.ParsePDFEx(pdf, model)) << DayLog();
        seq = env_->GetCounter(false);
        // Parsing just hands the document over. The log line with its number shows that the
        // processor has stored it, and the empty hand-off directory that nothing of it is left to
        // take.
        EXPECT_TRUE(WaitLog("ORVIK_MAIN for 1/" + std::to_string(seq) + " (pdfzip 100)")) << DayLog();
        EXPECT_TRUE(WaitUntil([&] { return std::filesystem::is_empty(Handoff()); })) << DayLog();
        return pdf;
    }
    // The archive path depends on the day, which is looked up for the given document instead of
    // being assumed.
    std::string Archived(int seq)
    {
        return ArchivePath(Archive(), Q("SELECT DATE_FORMAT(CREDAYTIME, '%Y%m%d') FROM ORVIK_MAIN WHERE SEQNO=" +
                                        std::to_string(seq)),
                           1, seq);
    }
};

// Four documents are filed with the old model and prepared differently: one plain, one refused by
// the server, one with a signed copy listed first, and one with a signed copy only. One pass then
// handles them all with the new model.
TEST_F(Reparse, TheScanModelsNewFieldsReachTheDocumentAsFilingAnewGivesThem)
{
    int old_seq = 0, refused_seq = 0, signed_seq = 0, fresh_seq = 0;
    ParseAndFile("reprop_old.xml", old_seq);
    ParseAndFile("reprop_old.xml", refused_seq);
    ParseAndFile("reprop_old.xml", signed_seq);
    // The old model knows two fields and no total, so a total found later can only come from the
    // re-parse.
    ASSERT_EQ(Props(old_seq), G("ΑΡΙΘΜΟΣ=4711|Κωδ.καταστήματος=0012"));
    ASSERT_EQ(Q("SELECT SRC FROM ORVIK_MAIN WHERE SEQNO=" + std::to_string(old_seq)), "OLD");
    // The third archive lists a signed copy before the original, a copy
    // whose number differs: the original is read, never the signed copy.
    {
        const std::string archive = Archived(signed_seq);
        const std::string stem = "1_" + std::to_string(signed_seq) + "_0";
        const std::string original = root_ + "/original.pdf";
        const std::string copy = root_ + "/signed.pdf";
        std::filesystem::copy_file(root_ + "/parse/12_invoice.pdf", original);
        // The differing number is the tell-tale: if the signed copy were read, 9999 would be
        // stored instead of 4711.
        pdf_fixture::MakePdf(copy, {{pdf_fixture::TextRun{300, 100, "Invoice No 9999", 12}}});
        // The processor's own archive is removed, so that the new one holds nothing but the
        // entries made here.
        std::filesystem::remove(archive);
        std::string error;
        ASSERT_TRUE(CreateZipFile(platform::WideFrom1253(archive),
                                  ZipEntryMap{{platform::WideFrom1253(stem + ".sign.pdf"), platform::WideFrom1253(copy)}},
                                  error));
        ASSERT_TRUE(AppendFilesToZip(platform::WideFrom1253(archive),
                                     ZipEntryMap{{platform::WideFrom1253(stem + ".pdf"), platform::WideFrom1253(original)}},
                                     error));
        // Confirms the order the case depends on: a search that took the first PDF would meet the
        // signed copy.
        ASSERT_THAT(ZipNames(archive), ElementsAre(stem + ".sign.pdf", stem + ".pdf"));
    }
    // The fourth holds only a signed copy: nothing to read.
    int only_signed_seq = 0;
    ParseAndFile("reprop_old.xml", only_signed_seq);
    {
        const std::string archive = Archived(only_signed_seq);
        std::filesystem::remove(archive);
        std::string error;
        ASSERT_TRUE(CreateZipFile(
            platform::WideFrom1253(archive),
            ZipEntryMap{{platform::WideFrom1253("1_" + std::to_string(only_signed_seq) + "_0.sign.pdf"),
                         platform::WideFrom1253(root_ + "/signed.pdf")}},
            error));
    }
    // A TABID that is not NULL is what the re-parse selects by, so this marks all documents filed
    // up to here. Clearing DOCDATE shows later that the pass wrote it.
    Db().Run("UPDATE ORVIK_MAIN SET TABID='T1', DOCDATE=NULL");
    Db().Run("CREATE TRIGGER refuse BEFORE INSERT ON ORVIK_PROP FOR EACH ROW BEGIN IF NEW.SEQNO = " +
             std::to_string(refused_seq) + " THEN SIGNAL SQLSTATE '45000' SET MESSAGE_TEXT = 'refused'; END IF; END");
    const std::string refused_before = Props(refused_seq);

    Run(cREPROPWHAT::ReParse);

    // The same PDF filed anew with the new model.
    ParseAndFile("invoice.xml", fresh_seq);
    EXPECT_EQ(Props(old_seq), Props(fresh_seq));
    EXPECT_EQ(Props(old_seq), G("ΑΡΙΘΜΟΣ=4711|Κωδ.καταστήματος=0012|ΣΥΝΟΛΟ=1.234,50"));
    auto main_row = [&](int seq) {
        return Q("SELECT CONCAT(IFNULL(SRC, '-'), '|', IFNULL(LEFT(DOCDATE, 10), '-'), '|', IFNULL(TABID, '-')) FROM "
                 "ORVIK_MAIN WHERE SEQNO=" +
                 std::to_string(seq));
    };
    // Source and date now come from the new model, and the mark is cleared. Without that the
    // document would be selected again on each run.
    EXPECT_EQ(main_row(old_seq), "SCANNED|2024-03-05|-");
    // Properties and main row belong together: as the property rows were refused, source, date and
    // mark stay as well, and the document remains due.
    EXPECT_EQ(main_row(refused_seq), "OLD|-|T1") << "left as it was and selected again";
    EXPECT_EQ(Props(refused_seq), refused_before);
    EXPECT_EQ(Props(signed_seq), Props(fresh_seq));
    EXPECT_EQ(main_row(signed_seq), "SCANNED|2024-03-05|-");
    // With no original to read, the document keeps its mark and the reason goes to the log.
    EXPECT_EQ(main_row(only_signed_seq), "OLD|-|T1");
    EXPECT_NE(DayLog().find("PDF not found in " + Archived(only_signed_seq)), std::string::npos);
    EXPECT_NE(DayLog().find("TFormReProp::processWithProfile: X2: "), std::string::npos);

    // Once the server takes the rows, the document is done on the next run.
    Db().Run("DROP TRIGGER refuse");
    Run(cREPROPWHAT::ReParse);
    EXPECT_EQ(Props(refused_seq), Props(fresh_seq));
    EXPECT_EQ(main_row(refused_seq), "SCANNED|2024-03-05|-");
}

// With no scan model set, the pass must not clear the mark, or the document would be lost to a
// later run with a proper model.
TEST_F(Reparse, WithoutScanModelNothingIsWrittenAndTheMarkStays)
{
    int seq = 0;
    ParseAndFile("reprop_old.xml", seq);
    Db().Run("UPDATE ORVIK_MAIN SET TABID='T1'");
    ImportRegistry("REGEDIT4\n\n" + Key("maps\\1") + "\"ScanModel\"=\"\"\n");
    env_ = std::make_unique<cENVIRON>();
    TheEnviron = env_.get();
    model_ = std::make_unique<cREPROP>(*env_, cDBTOOLHOST{});
    Run(cREPROPWHAT::ReParse);
    EXPECT_EQ(Props(seq), G("ΑΡΙΘΜΟΣ=4711|Κωδ.καταστήματος=0012"));
    EXPECT_EQ(Q("SELECT TABID FROM ORVIK_MAIN WHERE SEQNO=" + std::to_string(seq)), "T1");
    EXPECT_EQ(model_->Status, "0");
}

// --- Rules without a database -------------------------------------------------

struct DateCase {
    // Becomes the suffix of the test's name, so it has to be unique and made of letters, digits
    // and underscores only.
    const char* name;
    // The rule reports its outcome by return value and writes the date, as year-month-day, to its
    // second argument.
    cDATERULE (*rule)(const std::string&, std::string&);
    const char* value; // UTF-8
    cDATERULE outcome;
    // "unset" in the rows without a date means that the rule must leave the caller's text
    // untouched.
    const char* date;
};

class DateRules : public ::testing::TestWithParam<DateCase> {};

// One body serves the three rules. It checks the outcome and the text together, because a caller
// must not find a half-made date after None or Bad.
TEST_P(DateRules, GiveCheckedDates)
{
    const DateCase& c = GetParam();
    // A start value no rule would produce, so that an untouched argument can be told from one that
    // was emptied.
    std::string date = "unset";
    EXPECT_EQ(c.rule(G(c.value), date), c.outcome);
    EXPECT_EQ(date, c.date);
}

// None stands for a text without the expected form, such as "05/03", and Bad for one whose parts
// make no date, such as 31/04/2024. Two-digit years are taken as 20xx in the day-month-year rule,
// whereas a receipt must give all four digits.
INSTANTIATE_TEST_SUITE_P(
    Table, DateRules,
    ::testing::Values(DateCase{"dmy_short_year", DayMonthYearDate, "05/03/24", cDATERULE::Date, "2024-03-05"},
                      DateCase{"dmy_dots", DayMonthYearDate, "5.3.2024", cDATERULE::Date, "2024-03-05"},
                      DateCase{"dmy_year_first", DayMonthYearDate, "2024-03-05", cDATERULE::Date, "2024-03-05"},
                      DateCase{"dmy_two_parts", DayMonthYearDate, "05/03", cDATERULE::None, "unset"},
                      DateCase{"dmy_four_parts", DayMonthYearDate, "05/03/20/24", cDATERULE::None, "unset"},
                      DateCase{"dmy_month_13", DayMonthYearDate, "05/13/2024", cDATERULE::Bad, "unset"},
                      DateCase{"dmy_31_april", DayMonthYearDate, "31/04/2024", cDATERULE::Bad, "unset"},
                      DateCase{"dmy_letters", DayMonthYearDate, "5/mar/2024", cDATERULE::Bad, "unset"},
                      DateCase{"dmy_leap_day", DayMonthYearDate, "29/02/2024", cDATERULE::Date, "2024-02-29"},
                      DateCase{"yymmdd", YymmddDate, "2403051030", cDATERULE::Date, "2024-03-05"},
                      DateCase{"yymmdd_month_13_day_99", YymmddDate, "241399", cDATERULE::Bad, "unset"},
                      DateCase{"yymmdd_short", YymmddDate, "2403", cDATERULE::Bad, "unset"},
                      DateCase{"receipt", ReceiptDate, "ΑΠΟΔΕΙΞΗ\r\nΗΜΕΡ: 05/03/2024 ΩΡΑ: 10:30\r\n", cDATERULE::Date,
                               "2024-03-05"},
                      DateCase{"receipt_dashes_end_the_search", ReceiptDate,
                               "ΗΜΕΡ: 05-03-2024 ΩΡΑ: 10:30\nΗΜΕΡ: 05/03/2024 ΩΡΑ: 10:30\n", cDATERULE::None, "unset"},
                      DateCase{"receipt_labels_apart", ReceiptDate, "ΗΜΕΡ: 05/03/2024\nΩΡΑ: 10:30\n", cDATERULE::None,
                               "unset"},
                      DateCase{"receipt_short_year", ReceiptDate, "ΗΜΕΡ: 05/03/24 ΩΡΑ: 10:30", cDATERULE::None,
                               "unset"},
                      DateCase{"receipt_month_13", ReceiptDate, "ΗΜΕΡ: 05/13/2024 ΩΡΑ: 10:30", cDATERULE::Bad,
                               "unset"}),
    [](const ::testing::TestParamInfo<DateCase>& info) { return std::string(info.param.name); });

TEST(TextRules, SignaturePartsFromTheLastLineUp)
{
    const std::string sign = SignatureLine('A', "00000042", "2024030510", "ABC12345678");
    std::vector<std::string> lines;
    // The empty and the blank line below the signature are passed over on the way up.
    FindSignatureParts("head\r\n" + sign + "\r\n   \r\n", lines);
    // The parts are appended in their order in the line, not sorted by name.
    EXPECT_THAT(lines, ElementsAre("SIGN_P8=00000042", "SIGN_D10=2024030510", "SIGN_S11=ABC12345678"));

    lines.clear();
    // At 78 characters the line below is one longer than a signature, which is enough to end the
    // search before the signature is reached.
    FindSignatureParts(sign + "\n" + std::string(78, 'x') + "\n", lines);
    EXPECT_TRUE(lines.empty()) << "a longer line below ends the search";

    std::string doubled = sign;
    doubled.replace(40, 1, "  ");
    doubled.erase(0, 1);
    lines.clear();
    FindSignatureParts(doubled, lines);
    EXPECT_TRUE(lines.empty());
}

TEST(TextRules, AfmFromTheSixtiethCharacterOn)
{
    std::vector<std::string> lines;
    // The label follows 61 characters here. The line of 70 dashes below is long enough to be
    // searched but has no label, so the search moves on upwards.
    FindAfmValue("L" + std::string(58, ' ') + G("x Α.Φ.Μ.: 123456789  ΔΟΥ") + "\n" + std::string(70, '-'), lines);
    EXPECT_THAT(lines, ElementsAre(G("ΑΦΜ=123456789")));
    lines.clear();
    // Just 50 characters stand before the label. The blanks and the x at the end make the line
    // long enough, so the position of the label decides and not the length.
    FindAfmValue("L" + std::string(49, ' ') + G("Α.Φ.Μ.: 123456789  ΔΟΥ") + std::string(30, ' ') + "x", lines);
    EXPECT_TRUE(lines.empty()) << "the label stands before the 60th character";
    lines.clear();
    // In both lines the label follows 60 characters. The upper one has no number after it, and the
    // lower one, met first from below, supplies the 1.
    FindAfmValue("L" + std::string(59, ' ') + G("Α.Φ.Μ.:   ΔΟΥ") + "\n" + "L" + std::string(59, ' ') + G("Α.Φ.Μ.: 1"),
                 lines);
    EXPECT_THAT(lines, ElementsAre(G("ΑΦΜ=1"))) << "the lowest line with the label ends the search";
}

// --- The MS SQL Server statements, recorded ---------------------------------------

class RepropMsSql : public DbWorkerTest {
protected:
    // No server is involved: the settings choose the SQL Server dialect, and a recording driver
    // takes the place of the connection and keeps each call. The tests then compare the statements
    // as texts.
    void SetUp() override
    {
        DbWorkerTest::SetUp();
        PutSettings("ADO\\1", [](platform::TRegistry& r) {
            r.WriteString("AdoAlias", "Ms");
            r.WriteString("dbType", "adomssql");
            r.WriteString("AdoCoStr", "Driver={FreeTDS};Server=x;");
            r.WriteString("PdfDbCatalog", "");
        });
        PutSettings("maps\\1", [](platform::TRegistry& r) {
            r.WriteString("Alias", "Invoices");
            r.WriteInteger("TxtDbPref", 1);
        });
        PutSettings("maps\\1\\1", [](platform::TRegistry& r) { r.WriteString("XmlFile", DataFile("reprop_form.xml")); });
        rec_ = std::make_shared<platform::TDbRecorder>();
        cDBTOOLHOST host;
        // Each new connection gets its own driver on the same recorder, so the calls land in one
        // list even if a pass connects anew.
        host.NewConnection = [this] {
            return std::make_unique<platform::TADOConnection>(platform::MakeRecordingDriver(rec_));
        };
        model_ = std::make_unique<cREPROP>(Env(), host);
        model_->FormShow();
        model_->StrIdIndex = 0;
        model_->ComboStrIdChange();
        model_->StationText = "7";
        // The day itself is included: the statements compare with the start of the following one,
        // CREDAYTIME<'2024-03-06'.
        model_->Till = 45356; // 2024-03-05
        rec_->calls.clear();
    }
    std::vector<std::string> RunTexts(cREPROPWHAT what)
    {
        // Every pass ends with the window, which closes the connection.
        model_->ComboStrIdChange();
        // Cleared after the id has been chosen again, so that the list holds the calls of the pass
        // alone.
        rec_->calls.clear();
        model_->What = static_cast<int>(what);
        model_->BitBtnOkClick();
        return rec_->Texts();
    }
    std::shared_ptr<platform::TDbRecorder> rec_;
    std::unique_ptr<cREPROP> model_;
    MessageCatcher catcher_;
};

// The recorder returns no rows here, so the passes get no further than their selections, and the
// recorded list is the complete set of these for each pass.
TEST_F(RepropMsSql, TheSelectionsAreTheEnginesOwnTexts)
{
    EXPECT_THAT(RunTexts(cREPROPWHAT::ReParse),
                ElementsAre("SELECT TOP 50000 SEQNO,  CONVERT(NVARCHAR, CREDAYTIME, 112) CREDAYTIME,  "
                            "CONVERT(NVARCHAR(10), DOCDATE, 120) DOCDATE, TABID FROM ORVIK_MAIN  WHERE STATIONID=7 AND "
                            "TABID IS NOT NULL "));
    EXPECT_THAT(RunTexts(cREPROPWHAT::PnameCount),
                ElementsAre("INSERT INTO ORVIK_PNAME (STATIONID, PNAME)  SELECT p.STATIONID, p.PNAME FROM ORVIK_PROP p  "
                            "LEFT JOIN ORVIK_PNAME pn ON pn.STATIONID=p.STATIONID AND pn.PNAME=p.PNAME  WHERE "
                            "p.STATIONID=7 AND pn.STATIONID IS NULL  GROUP BY p.STATIONID, p.PNAME"));
    const std::vector<std::string> dates = RunTexts(cREPROPWHAT::DocDate);
    // Four sub-passes give one selection each. The check is fatal because the lines below index
    // into the list.
    ASSERT_EQ(dates.size(), 4u);
    // The join on DOCDATE with the test for NULL leaves out documents that already have a date,
    // which makes the pass repeatable.
    EXPECT_EQ(dates[0], G("SELECT /*TOP 1000000*/  m.STATIONID, m.SEQNO, t1.PVALUE FROM ORVIK_MAIN m  LEFT JOIN "
                          "ORVIK_PROP t1 ON (t1.STATIONID=m.STATIONID AND t1.SEQNO=m.SEQNO AND t1.PNAME='ΗΜΕΡΟΜΗΝΙΑ "
                          "ΠΑΡΑΣΤΑΤΙΚΟΥ')  LEFT JOIN ORVIK_PROP t2 ON (t2.STATIONID=m.STATIONID AND t2.SEQNO=m.SEQNO AND "
                          "t2.PNAME='DOCDATE')  WHERE m.SRC IN ('SAP', 'ACCOUNTING', 'SUPPLIER') AND t1.PVALUE IS NOT "
                          "NULL AND t2.PVALUE IS NULL "));
    EXPECT_EQ(dates[2], "SELECT /*TOP 1000000*/ m.STATIONID, m.SEQNO, m.TEXTIN FROM ORVIK_MAIN m  LEFT JOIN ORVIK_PROP "
                        "t2 ON (t2.STATIONID=m.STATIONID AND t2.SEQNO=m.SEQNO AND t2.PNAME='DOCDATE')  WHERE "
                        "(m.SRC='LIANIKI') AND t2.PVALUE IS NULL  ORDER BY m.STATIONID, m.SEQNO DESC");
    EXPECT_THAT(RunTexts(cREPROPWHAT::AllProperties),
                ElementsAre("SELECT COUNT(*) FROM ORVIK_MAIN WHERE STATIONID=7 AND CREDAYTIME<'2024-03-06'",
                            "SELECT SEQNO, TEXTIN FROM ORVIK_MAIN WHERE STATIONID=7 AND CREDAYTIME<'2024-03-06' ORDER "
                            "BY SEQNO"));
    // Unlike the pass over the texts, this one fetches the creation time, from which the day in
    // the archive's path is made.
    EXPECT_THAT(RunTexts(cREPROPWHAT::ETxt),
                ElementsAre("SELECT COUNT(*) FROM ORVIK_MAIN WHERE STATIONID=7 AND CREDAYTIME<'2024-03-06' ",
                            "SELECT SEQNO, CREDAYTIME FROM ORVIK_MAIN WHERE STATIONID=7 AND CREDAYTIME<'2024-03-06' "
                            "ORDER BY SEQNO"));
}

TEST_F(RepropMsSql, OneDocumentsDateIsWrittenInItsOwnTransaction)
{
    // Answers just the selection of the first sub-pass, recognised by its list of sources, with
    // one document. The other three find nothing.
    rec_->respond = [](const platform::TRecordedCall& call, platform::TDbResult& result) {
        if (call.text.find("'SAP', 'ACCOUNTING'") != std::string::npos)
            platform::SetTextRows(result, {"STATIONID", "SEQNO", "PVALUE"}, {{"7", "12", "05/03/24"}});
    };
    const std::vector<std::string> texts = RunTexts(cREPROPWHAT::DocDate);
    // Four selections and the two writes for the one document. The writes stand at 1 and 2,
    // directly after the selection that found it.
    ASSERT_EQ(texts.size(), 6u);
    EXPECT_EQ(texts[1], "INSERT INTO ORVIK_PROP (STATIONID, SEQNO, PNAME, PVALUE) VALUES(7, 12, 'DOCDATE', '2024-03-05')");
    EXPECT_EQ(texts[2], "UPDATE ORVIK_MAIN SET DOCDATE='2024-03-05' WHERE STATIONID=7 AND SEQNO=12");
    std::vector<platform::TRecordedCall::Kind> kinds;
    for (const platform::TRecordedCall& c : rec_->calls)
        if (c.kind == platform::TRecordedCall::Begin || c.kind == platform::TRecordedCall::Commit)
            kinds.push_back(c.kind);
    // One begin and one commit for two writes: property and date column are stored together or not
    // at all.
    EXPECT_THAT(kinds, ElementsAre(platform::TRecordedCall::Begin, platform::TRecordedCall::Commit));
}

TEST_F(RepropMsSql, WindowChecksBeforeAnyPass)
{
    // -1 stands for no pass chosen. The check comes first and leaves the window's controls
    // enabled, so the operator can go on choosing.
    model_->What = -1;
    model_->BitBtnOkClick();
    EXPECT_EQ(MessageCatcher::Texts, std::vector<std::string>{"[What] not specified!"});
    EXPECT_TRUE(model_->StrIdEnabled && model_->TypeEnabled && model_->TillEnabled && model_->OkEnabled);

    MessageCatcher::Texts.clear();
    model_->What = 0;
    model_->StrIdText = "Nobody";
    model_->BitBtnOkClick();
    EXPECT_EQ(MessageCatcher::Texts, std::vector<std::string>{"String Id not found"});
    EXPECT_FALSE(model_->StrIdEnabled);
    EXPECT_TRUE(model_->OkEnabled);

    // A scan model that cannot be read stops every pass.
    PutSettings("maps\\1", [](platform::TRegistry& r) { r.WriteString("ScanModel", "missing.xml"); });
    // A second environment and model are made after the setting has changed, so that they start
    // out with the new scan model name.
    cENVIRON env;
    cREPROP other(env, cDBTOOLHOST{});
    other.FormShow();
    other.What = 6;
    MessageCatcher::Texts.clear();
    other.BitBtnOkClick();
    EXPECT_EQ(MessageCatcher::Texts, std::vector<std::string>{"Database not (properly) defined for Invoices"});

    model_->StationText = "12x";
    // A text that is not a number as a whole counts as 0; the leading 12 is not used.
    EXPECT_EQ(model_->StationNumber(), 0);
    model_->StationText = "12";
    EXPECT_EQ(model_->StationNumber(), 12);
}

} // namespace
