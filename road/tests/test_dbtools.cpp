// The database tools on invoices the whole road filed with a PDF catalog,
// so that their PDFs went into archive ZIPs (PDFZIP left at 0, no bytes in
// the row): on the test services' MariaDB, which names tables
// case-sensitively, the query finds an invoice by a word and by a property
// and opens its PDF; the conversion moves the PDFs out to the catalog and
// back unchanged; the transfer moves the invoices with their archives to a
// second database and catalog, leaving nothing behind; the deletion by
// the invoices' date removes their rows, archives and catalog files.
#include "control/dbtools/conversion/convertdb.h"
#include "control/dbtools/deletion/delrecords.h"
#include "control/dbtools/query/querydb.h"
#include "control/dbtools/transfer/transferdb.h"
#include "platform/base/text.h"
#include "platform/registry/registry.h"
#include "road/tests/road_fixture.h"
#include "support/environ/environ.h"
#include "support/schema/schema.h"
#include "support/tests/message_catcher.h"
#include "support/tests/zip_testutil.h"

#include <gmock/gmock.h>

#include <cmath>
#include <filesystem>
#include <iterator>
#include <map>

namespace fs = std::filesystem;
using ::testing::Contains;
using ::testing::ElementsAre;
using ::testing::IsEmpty;

namespace {

class DbTools : public RoadTest {
protected:
    // The PDF each invoice's archive holds, by its sequence number.
    std::map<int, std::string> ArchivedPdfs()
    {
        std::map<int, std::string> pdfs;
        for (const std::string& zip : RoadSite::FilesUnder(site_->Archive())) {
            for (const ZipItem& item : ReadZip(zip))
                if (fs::path(item.name).extension() == ".pdf")
                    pdfs[std::atoi(item.name.substr(item.name.find('_') + 1).c_str())] = item.data;
        }
        return pdfs;
    }
    std::string Rows(TestDatabase& db)
    {
        return db.Scalar("SELECT IFNULL(GROUP_CONCAT(CONCAT(SEQNO, ':', PDFZIP, ':', IFNULL(LENGTH(PDFOUT), 'NULL')) "
                         "ORDER BY SEQNO), '') FROM ORVIK_MAIN");
    }
};

} // namespace

TEST_F(DbTools, ArchivedInvoicesAreFoundConvertedMovedAndDeletedWithTheirFiles)
{
    ASSERT_EQ(site_->StartService(), "");
    ASSERT_EQ(site_->Send(1), 0);
    ASSERT_EQ(site_->Send(2), 0);
    ASSERT_TRUE(WaitRoadDone(2)) << site_->DayLog();
    ASSERT_TRUE(site_->StopService());
    TestDatabase& source = site_->Db();
    const std::map<int, std::string> pdfs = ArchivedPdfs();
    ASSERT_EQ(pdfs.size(), 2u);
    const int first = std::atoi(site_->Query("SELECT SEQNO FROM ORVIK_MAIN WHERE RIGHT(DOCID, 6)='000001'").c_str());
    ASSERT_TRUE(pdfs.count(first));
    EXPECT_EQ(Rows(source), std::to_string(pdfs.begin()->first) + ":0:NULL," +
                                std::to_string(std::next(pdfs.begin())->first) + ":0:NULL")
        << "archived: no bytes in the row, PDFZIP as it was";
    const std::string date = site_->Query("SELECT PVALUE FROM ORVIK_PROP WHERE PNAME='INVDATE' AND SEQNO=" +
                                          std::to_string(first));
    ASSERT_FALSE(date.empty());

    // A second database and catalog to move the invoices to.
    TestDatabase second;
    ASSERT_TRUE(second.Ready());
    schema::MakeNewDatabase(second.Admin(), schema::cENGINE::MySql);
    const std::string catalog2 = scratch_ / "archive2";
    {
        platform::TRegistry reg;
        reg.SetRootKey(platform::HKEY_LOCAL_MACHINE);
        ASSERT_TRUE(reg.OpenKey("\\Software\\Tesk Marlov\\Orvik\\ADO\\2", true));
        reg.WriteString("AdoAlias", "SECOND");
        reg.WriteString("dbType", "mysql");
        reg.WriteString("AdoCoStr", second.AdoMySql());
        reg.WriteString("PdfDbCatalog", catalog2);
    }

    MessageCatcher catcher;
    cENVIRON env;
    TheEnviron = &env;
    const platform::TDateTime today = std::floor(platform::Now());

    // --- The query: by a word, by a property, and the PDF opened.
    {
        cQUERYDB query(env, cDBTOOLHOST{});
        std::vector<std::string> opened;
        query.View.OpenDocument = [&](const std::string& f) { opened.push_back(ReadFileText(f)); };
        query.FormShow();
        EXPECT_THAT(query.Stations, ElementsAre("1")) << "the stations of the filed names";
        std::vector<std::string> names;
        for (const cPROPFILTER& p : query.Properties)
            names.push_back(p.Name);
        EXPECT_THAT(names, Contains("INVDATE"));
        EXPECT_THAT(names, Contains("TOTAL"));
        query.FromTicked = false;
        // Its number, as printed.
        query.Word = platform::G("ΤΠ-000001");
        query.RunQuery();
        ASSERT_EQ(query.Result.Rows.size(), 1u) << ::testing::PrintToString(MessageCatcher::Texts);
        EXPECT_EQ(query.Result.Rows[0][1], std::to_string(first));
        query.Result.Current = 0;
        query.ExportOrViewFile(true);
        ASSERT_EQ(opened.size(), 1u) << ::testing::PrintToString(MessageCatcher::Texts);
        EXPECT_EQ(opened[0], pdfs.at(first));
        EXPECT_EQ(opened[0].substr(0, 5), "%PDF-");

        query.Word.clear();
        for (cPROPFILTER& p : query.Properties)
            if (p.Name == "INVDATE")
                p.From = date;
        query.RunQuery();
        EXPECT_EQ(query.Result.Rows.size(), 2u) << "both invoices carry the date";
        query.FormClose();
    }
    EXPECT_THAT(MessageCatcher::Texts, IsEmpty());

    // --- The conversion: out of the archives into the catalog, and back
    // into the rows, unchanged.
    {
        cCONVERTDB convert(env, cDBTOOLHOST{});
        convert.FormShow();
        EXPECT_EQ(convert.Catalog, site_->Archive());
        convert.From = today - 1;
        convert.To = today + 1;
        convert.DeleteWhenDone = true;
        convert.Ok();
        EXPECT_EQ(convert.Converted, 2);
        EXPECT_EQ(Rows(source), std::to_string(pdfs.begin()->first) + ":100:NULL," +
                                    std::to_string(std::next(pdfs.begin())->first) + ":100:NULL");
        convert.Export = false;
        convert.Ok();
        EXPECT_EQ(convert.Converted, 2);
        for (const auto& [seqno, pdf] : pdfs) {
            EXPECT_EQ(source.Scalar("SELECT PDFZIP FROM ORVIK_MAIN WHERE SEQNO=" + std::to_string(seqno)), "0");
            platform::TADOQuery q(&source.Admin());
            q.SetSQL("SELECT PDFOUT FROM ORVIK_MAIN WHERE SEQNO=" + std::to_string(seqno));
            q.Open();
            EXPECT_EQ(q.Fields(0).AsBytes(), pdf) << "unchanged " << seqno;
        }
        convert.FormClose();
    }
    EXPECT_THAT(MessageCatcher::Texts, ElementsAre("Job finished", "Job finished"));
    MessageCatcher::Texts.clear();

    // --- The transfer, with "Delete source records": everything of the
    // invoices goes, their archives too.
    {
        cTRANSFERDB transfer(env, cDBTOOLHOST{});
        ASSERT_TRUE(transfer.FormShow());
        transfer.DestIndex = 1;
        transfer.DestChanged(1);
        EXPECT_EQ(transfer.DestCat, catalog2);
        transfer.From = today - 1;
        transfer.To = today + 1;
        transfer.Documents = true;
        transfer.DeleteSource = true;
        transfer.Ok();
        transfer.FormClose();
    }
    EXPECT_THAT(MessageCatcher::Texts, IsEmpty());
    EXPECT_EQ(Rows(source), "");
    for (const char* table : {"ORVIK_PROP", "ORVIK_LEX"})
        EXPECT_EQ(source.Scalar(std::string("SELECT COUNT(*) FROM ") + table), "0") << table;
    EXPECT_THAT(RoadSite::FilesUnder(site_->Archive()), IsEmpty()) << "nothing stays behind at the source";
    EXPECT_EQ(Rows(second), std::to_string(pdfs.begin()->first) + ":100:NULL," +
                                std::to_string(std::next(pdfs.begin())->first) + ":100:NULL");
    const std::vector<std::string> moved = RoadSite::FilesUnder(catalog2);
    ASSERT_EQ(moved.size(), 4u) << ::testing::PrintToString(moved);
    for (const auto& [seqno, pdf] : pdfs) {
        const std::string stem = "/1_" + std::to_string(seqno) + "_0";
        const std::string day = fs::path(moved[0]).parent_path().string();
        EXPECT_EQ(ReadFileText(day + stem + ".pdf"), pdf);
        const std::vector<ZipItem> items = ReadZip(day + stem + ".zip");
        ASSERT_EQ(items.size(), 1u);
        EXPECT_EQ(items[0].data, pdf) << "the archive went along";
    }
    EXPECT_EQ(second.Scalar("SELECT COUNT(*) FROM ORVIK_PROP WHERE PNAME='INVDATE'"), "2");
    EXPECT_NE(second.Scalar("SELECT COUNT(*) FROM ORVIK_LEX"), "0");

    // --- The deletion at the second database, by the invoices' date.
    {
        cDELRECORDS deletion(env, cDBTOOLHOST{});
        deletion.FormShow();
        deletion.ComboBoxDbChange(1);
        EXPECT_THAT(deletion.Stations, ElementsAre("1"));
        deletion.PName = "INVDATE";
        deletion.PValue = date;
        MessageCatcher::Answer = platform::IDYES;
        EXPECT_TRUE(deletion.Ok()) << ::testing::PrintToString(MessageCatcher::Texts);
        deletion.FormClose();
    }
    EXPECT_EQ(Rows(second), "");
    EXPECT_EQ(second.Scalar("SELECT COUNT(*) FROM ORVIK_PROP"), "0");
    EXPECT_THAT(RoadSite::FilesUnder(catalog2), IsEmpty()) << "its archives and catalog files";
    TheEnviron = nullptr;
}
