// The demo's road with all the programs of the build: the sample Greek DOS
// invoice printed with lp to a queue of the private CUPS scheduler whose
// device is the capture backend; the listener, the processor, the database
// processor and the background jobs started by the service; and what the
// road leaves: a PDF composed on the invoice form with the invoice's fields
// in Greek, delivered into the output folder; the document's row, its
// properties and its words in MariaDB; its archive ZIP holding the PDF.
#include "platform/base/text.h"
#include "road/tests/road_fixture.h"
#include "support/tests/zip_testutil.h"

#include <poppler/cpp/poppler-document.h>
#include <poppler/cpp/poppler-page.h>

#include <gmock/gmock.h>

#include <filesystem>

namespace fs = std::filesystem;
using ::testing::HasSubstr;

namespace {

// The text of every page of a PDF, in UTF-8 ("" when it is no PDF).
std::string PdfText(const std::string& bytes)
{
    std::unique_ptr<poppler::document> doc(
        poppler::document::load_from_raw_data(bytes.data(), static_cast<int>(bytes.size())));
    if (!doc)
        return {};
    std::string text;
    for (int i = 0; i < doc->pages(); ++i) {
        std::unique_ptr<poppler::page> page(doc->create_page(i));
        const auto utf8 = page->text().to_utf8();
        text.append(utf8.begin(), utf8.end());
        text += '\n';
    }
    return text;
}

// What the invoice form shows of the sample: its own Greek texts and the
// fields it reads from the print data.
const char* const kInvoiceTexts[] = {
    "ΤΙΜΟΛΟΓΙΟ ΠΩΛΗΣΗΣ",
    "ΑΦΟΙ ΠΑΠΑΔΟΠΟΥΛΟΥ Ο.Ε. - ΕΙΔΗ ΓΡΑΦΕΙΟΥ",
    "Αριθμός:",
    "ΤΠ-000123",
    "17/12/2026",
    "Πελάτης:",
    "ΚΑΦΕΤΕΡΙΑ Η ΩΡΑΙΑ ΕΛΕΝΗ",
    "094012345",
    "Χαρτί Α4 500 φύλλα",
    "Στυλό διαρκείας μπλε",
    "Σύνολο πληρωτέο:",
    "124,00",
};

class Road : public RoadTest {};

} // namespace

// The demo's environment file is all an operator's shell needs to reach the
// road: with nothing else set, its print server shows the road's printer
// and its database answers (the control program's printer lists and
// database tools go the same ways).
TEST_F(Road, TheEnvironmentFileAloneReachesTheRoadsPrintServerAndDatabase)
{
    const std::string script =
        ". '" + scratch_ / "demo.env" +
        "' && lpstat -p \"$ORVIK_DEMO_PRINTER\" >/dev/null && MYSQL_PWD=\"$ORVIK_TEST_MYSQL_PWD\" mariadb "
        "--no-defaults -h \"$ORVIK_TEST_MYSQL_HOST\" -P \"$ORVIK_TEST_MYSQL_PORT\" -u \"$ORVIK_TEST_MYSQL_USER\" -N -e "
        "'SELECT COUNT(*) FROM ORVIK_MAIN' \"$ORVIK_DEMO_DB\"";
    std::string out;
    EXPECT_EQ(RunTool({"env", "-i", "PATH=/usr/sbin:/usr/bin:/sbin:/bin", "bash", "-c", script}, &out), 0) << out;
    EXPECT_EQ(out, "0\n");
}

TEST_F(Road, APrintedInvoiceIsComposedFiledArchivedAndDelivered)
{
    ASSERT_EQ(site_->StartService(), "");
    const int job = site_->Print(site_->Sample());
    ASSERT_GT(job, 0);

    // Filed with its archived PDF and its properties (the PDF may come
    // before them), and the delivered copy in its folder. The background
    // jobs empty the output queue only once the copy is whole: until then
    // the delivered file may be half written.
    ASSERT_TRUE(WaitUntil(
        [&] {
            return site_->Archived() == 1 && site_->Query("SELECT COUNT(*) FROM ORVIK_PROP") == "9" &&
                   !RoadSite::FilesUnder(site_->Delivered()).empty() && NothingOnTheWay();
        },
        60000))
        << site_->DayLog() << FilesOnTheWay();
    EXPECT_TRUE(WaitUntil([&] { return CupsJobAttributes(job)["job-state"] == "completed"; }, 60000))
        << CupsJobAttributes(job)["job-state"];

    // The delivered PDF: the form with the invoice's fields, in Greek.
    const std::vector<std::string> delivered = RoadSite::FilesUnder(site_->Delivered());
    ASSERT_EQ(delivered.size(), 1u);
    EXPECT_EQ(fs::path(delivered[0]).extension(), ".pdf");
    const std::string text = PdfText(ReadFileText(delivered[0]));
    for (const char* t : kInvoiceTexts)
        EXPECT_THAT(text, HasSubstr(t));

    // The row, keyed by this station and the document's number.
    const std::string seqno = site_->Query("SELECT SEQNO FROM ORVIK_MAIN");
    EXPECT_EQ(site_->Query("SELECT STATIONID FROM ORVIK_MAIN"), "1");
    EXPECT_EQ(platform::Cp1253ToUtf8(site_->Query("SELECT DOCID FROM ORVIK_MAIN")), "ΤΠ-000123");
    // The properties are the form's fields.
    const auto property = [&](const std::string& name) {
        return platform::Cp1253ToUtf8(
            site_->Query("SELECT PVALUE FROM ORVIK_PROP WHERE SEQNO=" + seqno + " AND PNAME='" + name + "'"));
    };
    EXPECT_EQ(property("CUSTOMER"), "ΚΑΦΕΤΕΡΙΑ Η ΩΡΑΙΑ ΕΛΕΝΗ");
    EXPECT_EQ(property("AFM"), "094012345");
    EXPECT_EQ(property("TOTAL"), "124,00");
    EXPECT_EQ(property("INVDATE"), "17/12/2026");
    // The words of its text are in the word index.
    EXPECT_GT(std::stoi(site_->Query("SELECT COUNT(*) FROM ORVIK_LEX WHERE STATIONID=1 AND SEQNO=" + seqno)), 10);
    EXPECT_EQ(site_->Query("SELECT COUNT(*) FROM ORVIK_LEX L JOIN ORVIK_WORD W ON W.WID=L.WID "
                           "WHERE W.WSTR='094012345'"),
              "1");

    // The archive ZIP of the day holds the PDF the processor made.
    const std::vector<std::string> archives = RoadSite::FilesUnder(site_->Archive());
    ASSERT_EQ(archives.size(), 1u);
    EXPECT_EQ(fs::path(archives[0]).filename(), "1_" + seqno + "_0.zip");
    const std::vector<ZipItem> items = ReadZip(archives[0]);
    ASSERT_EQ(items.size(), 1u);
    EXPECT_EQ(items[0].name, "1_" + seqno + "_0.pdf");
    const std::string archived = PdfText(items[0].data);
    for (const char* t : kInvoiceTexts)
        EXPECT_THAT(archived, HasSubstr(t));
    EXPECT_TRUE(UnzipTestOk(archives[0]));

    EXPECT_TRUE(site_->StopService());
}

// An invoice printed again with the same number (corrected, another
// total) used to update only the row's text: its properties stayed old, and
// its PDF, named after the definition and print action, waited in "delay"
// for ever. The latest print is now the document, and nothing stays behind.
TEST_F(Road, AnInvoicePrintedAgainUpdatesItsRowAndArchivedPdfAndLeavesNothingOnTheWay)
{
    ASSERT_EQ(site_->StartService(), "");
    ASSERT_EQ(site_->Send(7), 0);
    ASSERT_TRUE(WaitRoadDone(1)) << site_->DayLog();
    const std::string seqno = site_->Query("SELECT SEQNO FROM ORVIK_MAIN");

    std::string again = RoadSite::Invoice(7);
    const std::size_t total = again.find("124,00");
    ASSERT_NE(total, std::string::npos);
    again.replace(total, 6, "199,00");
    char out[256] = {};
    ASSERT_EQ(ListenerClient::Get().maicomm2("INVOICES", site_->Host().c_str(), again.data(),
                                             static_cast<int>(again.size()), out, sizeof out, 30),
              0);

    auto archived_text = [&] {
        const std::vector<std::string> archives = RoadSite::FilesUnder(site_->Archive());
        if (archives.size() != 1)
            return std::string();
        const std::vector<ZipItem> items = ReadZip(archives[0]);
        return items.size() == 1 ? PdfText(items[0].data) : std::string();
    };
    EXPECT_TRUE(WaitUntil(
        [&] {
            return site_->Query("SELECT PVALUE FROM ORVIK_PROP WHERE PNAME='TOTAL'") == "199,00" &&
                   archived_text().find("199,00") != std::string::npos &&
                   RoadSite::Files(site_->Delivered()) == 2 && NothingOnTheWay();
        },
        120000))
        << site_->DayLog();
    EXPECT_EQ(site_->Query("SELECT CONCAT(COUNT(*), '|', MAX(SEQNO)) FROM ORVIK_MAIN"), "1|" + seqno);
    EXPECT_NE(site_->Query("SELECT LOCATE(CAST('199,00' AS BINARY), TEXTIN) FROM ORVIK_MAIN"), "0");
    EXPECT_EQ(site_->Query("SELECT COUNT(*) FROM ORVIK_PROP WHERE PNAME='TOTAL'"), "1");
    // The processor hands the PDF off before the text, so the PDF may meet
    // no row yet and wait in "delay"; once the text has taken the row, the
    // PDF finds it at once.
    const std::string log = site_->DayLog();
    const std::size_t filed = log.find("Insert(update) OK into ORVIK_MAIN");
    ASSERT_NE(filed, std::string::npos) << log;
    EXPECT_EQ(CountOf(log.substr(filed), "returning FALSE because RecordCount=0"), 0) << log;
    EXPECT_TRUE(site_->StopService());
}
