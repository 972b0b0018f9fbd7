// orvikdb as a process doing its mail, import and signature work: an e-mail
// job left in its folder arrives at the SMTP sink and is logged in MariaDB,
// an HR list is imported, a signature picture is drawn into an archived
// document, the price list is written once, and the two threads stop in
// their turn when the program closes.
#include "dbprocessor/tests/orvikdb_testutil.h"

#include "platform/tests/mimesink.h"
#include "platform/tests/pdf_fixture.h"
#include "support/database/connections.h"
#include "support/documents/zipwriter.h"
#include "support/tests/zip_testutil.h"

#include <gmock/gmock.h>

#include <filesystem>

namespace fs = std::filesystem;
using ::testing::ElementsAre;
using ::testing::HasSubstr;
using platform::G;

TEST_F(OrvikdbTest, MailImportsAndSignaturesRunInTheProgram)
{
    const char* data = std::getenv("ORVIK_TEST_DATA");
    ASSERT_NE(data, nullptr);
    db_->RunScript(std::string(data) + "/mailtables.sql");
    // The layout the program brings the database to, for the row put in first.
    CheckFilesMy(db_->Admin());

    const std::string outbox = root_ + "/outbox";
    const std::string hr = root_ + "/hr";
    const std::string pictures = root_ + "/pictures";
    for (const std::string& folder : {outbox, hr, pictures, DataDir()})
        fs::create_directories(folder);
    WriteFileText(DataDir() + "/smtpbody.htm", G("<body><p>Καλημέρα</p></body>"));
    const std::string to = UniqueRecipient("program");
    Drop(outbox, "1_50.pdf", "%PDF-1.4 fifty");
    Drop(outbox, "1_50.snd", to + "\r\n2026-06-18 11:38:59\r\nID=1.50\r\n");
    Drop(hr, "staff.csv", "H\r\n12;anna;EL1;1/2/2024\r\n");

    db_->Run("INSERT INTO ORVIK_MAIN (STATIONID, SEQNO, CREDAYTIME) VALUES (1, 60, '2026-01-15 10:00:00')");
    const std::string pdf = root_ + "/60.pdf";
    pdf_fixture::MakePdf(pdf, {{pdf_fixture::TextRun{72, 72, "sixty"}}});
    fs::create_directories(Archive() + "/20260115");
    const std::string zip = Archive() + "/20260115/1_60_0.zip";
    std::string error;
    ASSERT_TRUE(CreateZipFile(platform::WideFrom1253(zip), {{u"1_60_0.pdf", platform::WideFrom1253(pdf)}}, error));
    pdf_fixture::MakePng(pictures + "/1_60.png", 40, 20, 0x0000FF);

    Settings(Key() + "\"EmailSendFolder\"=" + Reg(outbox) + "\n\"SmtpHostPort\"=" +
                 Reg("127.0.0.1:" + MailServiceEnv("ORVIK_TEST_SMTP_PORT")) +
                 "\n\"SmtpFrom\"=\"orvikdb@orvik.test\"\n\"ScanEmailDbms\"=\"Main\"\n\"ScanHRDir\"=" + Reg(hr) +
                 "\n\"ScanHRDbms\"=\"main\"\n\"HRScanInterval\"=dword:00000000\n\"RestWaitTime\"=dword:00000000\n",
             "\"DexImgReloadDir\"=" + Reg(pictures) + "\n\"DexImgHeight\"=dword:0000000a\n");
    Start();

    ASSERT_EQ(WaitSinkMessages(MailServiceEnv("ORVIK_TEST_SMTP_DIR"), to).size(), 1u) << DayLog();
    // The thread makes the send log's table at its first row.
    ASSERT_TRUE(WaitUntil([&] {
        try {
            return Q("SELECT COUNT(*) FROM orvik_srv_emlog") == "1";
        } catch (const std::exception&) {
            return false;
        }
    })) << DayLog();
    EXPECT_EQ(Q("SELECT CONCAT_WS('|', SENTOK, STATIONID, SEQNO) FROM orvik_srv_emlog"), "1|1|50");
    EXPECT_TRUE(WaitUntil([&] { return !fs::exists(outbox + "/1_50.snd"); }));

    ASSERT_TRUE(WaitUntil([&] { return Q("SELECT COUNT(*) FROM orvik_users") == "1"; })) << DayLog();
    EXPECT_EQ(Q("SELECT CONCAT_WS('|', USERID, STOREID, USRTYPE, USRDATE) FROM orvik_users"), "anna|0012|1|20240201");

    ASSERT_TRUE(WaitUntil([&] { return !fs::exists(pictures + "/1_60.png"); })) << DayLog();
    EXPECT_THAT(ZipNames(zip), ElementsAre("1_60_0.pdf", "1_60_0.sign.pdf"));
    EXPECT_EQ(Q("SELECT COUNT(*) FROM ORVIK_PROP WHERE SEQNO=60 AND PNAME='SIGNED'"), "1");
    EXPECT_EQ(CountLog("DoReadPos() is starting..."), 1);

    Stop();
    EXPECT_TRUE(LogHasInOrder({"Waiting for CheckThread...", "Waiting for UpdDocThread...",
                               "Waiting for SendMailThread...", "Waiting for AddSignatureThread...",
                               "All threads stopped", "Orvikdb.Exe quit!"}));
    EXPECT_EQ(CountLog("DoReadPos() is starting..."), 1) << "once per run";
}
