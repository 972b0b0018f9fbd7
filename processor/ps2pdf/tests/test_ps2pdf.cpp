// The PostScript-to-PDF thread with the real Ghostscript: ".psa" output of
// print actions becomes ".pdf", PostScript ".bx3" fiscal jobs become
// ".bi3"; files that are young, empty, held or not PostScript are left or
// moved as they should be; and the thread in the running processor.
#include "platform/fs/file.h"
#include "processor/ps2pdf/ps2pdfthread.h"
#include "processor/tests/processor_fixture.h"

#include <poppler/cpp/poppler-document.h>
#include <poppler/cpp/poppler-page.h>

#include <chrono>
#include <filesystem>
#include <thread>

namespace fs = std::filesystem;

namespace {

// A one-page document that begins with "%!PS", the mark ProcessMailDir looks for. The text goes
// unescaped between the parentheses of a PostScript string, so it must not hold unbalanced
// parentheses or backslashes.
std::string PostScript(const std::string& text)
{
    return "%!PS-Adobe-3.0\n/Helvetica findfont 24 scalefont setfont\n72 720 moveto (" + text + ") show\nshowpage\n";
}

// The text of a PDF file's first page; "" when it is no PDF.
std::string PdfText(const std::string& path)
{
    std::unique_ptr<poppler::document> doc(poppler::document::load_from_file(path));
    if (!doc || doc->pages() < 1)
        return {};
    std::unique_ptr<poppler::page> page(doc->create_page(0));
    const auto utf8 = page->text().to_utf8();
    return std::string(utf8.begin(), utf8.end());
}

class Ps2Pdf : public ProcessorTest {
protected:
    // A file written a minute ago (rested), or now (young).
    void Write(const std::string& path, const std::string& bytes, bool rested = true)
    {
        fs::create_directories(fs::path(path).parent_path());
        WriteFileText(path, bytes);
        // Set after the write, which stamps the file with the present time. An age of one minute
        // exceeds the RestWaitTime of 30 that SeedPsa sets.
        if (rested)
            fs::last_write_time(path, fs::file_time_type::clock::now() - std::chrono::minutes(1));
    }
    std::string Out() const { return scratch_ / "out"; }
    std::string Catalog() const { return scratch_ / "cat"; }

    // Actions of definition 1: a ".psa" action on Out() and others that
    // must not be scanned.
    void SeedPsa(const std::string& ex_type = ".PSA;0")
    {
        // Action 0 is the one to convert; action 1 is turned down for its ServerIp and action 2
        // for its extension. The default ".PSA;0" also shows that the extension is compared
        // without regard to case and that the part after ";" does not matter to the scan.
        Seed({Dw("RestWaitTime", 30), Key("maps\\1"), Key("maps\\1\\Master"), Sz("PrnOutDir", Out()),
              Sz("PrnExType", ex_type), Key("maps\\1\\Copy"), Sz("PrnOutDir", scratch_ / "remote"),
              Sz("PrnExType", ".psa"), Sz("ServerIp", "10.0.0.1"), Key("maps\\1\\Copy #3"),
              Sz("PrnOutDir", scratch_ / "pdfout"), Sz("PrnExType", "pdf"), Key("EAFDSS"),
              Sz("ABC12345678", Catalog())});
        Env();
    }
};

} // namespace

TEST_F(Ps2Pdf, PsaOutputBecomesPdfBesideItOnceItHasRested)
{
    SeedPsa();
    // Only this file passes every condition at first: the others are young, empty, not
    // convertible, or held by the writer below. The files of the other two folders match the mask
    // but belong to actions that ProcessDir turns down.
    Write(Out() + "/invoice.psa", PostScript("INVOICE 42"));
    Write(Out() + "/young.psa", PostScript("YOUNG"), false);
    Write(Out() + "/empty.psa", "");
    Write(Out() + "/broken.psa", "%!PS\n this is no PostScript at all {{{\n");
    Write(Out() + "/held.psa", PostScript("HELD"));
    Write(scratch_ / "remote/remote.psa", PostScript("REMOTE"));
    Write(scratch_ / "pdfout/other.psa", PostScript("OTHER"));

    TPs2PdfThread thread;
    int converted = 0;
    {
        // The writer lets others read, yet the probe in Takeable asks for an open that shares
        // nothing and is refused. Leaving the block closes the writer, which frees the file for
        // the second pass.
        platform::FileHandle writer;
        ASSERT_EQ(writer.Open(Out() + "/held.psa", platform::GENERIC_WRITE, platform::FILE_SHARE_READ,
                              platform::OPEN_EXISTING),
                  0u);
        for (std::size_t a = 0; a < 3; ++a)
            converted += thread.ProcessDir(0, a);
    }
    EXPECT_EQ(converted, 1);
    EXPECT_NE(PdfText(Out() + "/invoice.pdf").find("INVOICE 42"), std::string::npos);
    EXPECT_EQ(FolderNames(Out()),
              (std::vector<std::string>{"broken.psa", "empty.psa", "held.psa", "invoice.pdf", "young.psa"}));
    EXPECT_EQ(FolderNames(scratch_ / "remote"), std::vector<std::string>{"remote.psa"});
    EXPECT_EQ(FolderNames(scratch_ / "pdfout"), std::vector<std::string>{"other.psa"});

    // The next pass takes the held one; the broken one stays for ever.
    EXPECT_EQ(thread.ProcessDir(0, 0), 1);
    EXPECT_NE(PdfText(Out() + "/held.pdf").find("HELD"), std::string::npos);
    // A failed conversion returns false before the deletion, so the source is kept.
    EXPECT_TRUE(Exists(Out() + "/broken.psa"));
    EXPECT_FALSE(Exists(Out() + "/broken.pdf"));
    // A folder that is not there is no error.
    fs::remove_all(Out());
    EXPECT_EQ(thread.ProcessDir(0, 0), 0);
    // EachJob returns 0 for a missing folder without logging the listing error.
    EXPECT_EQ(CountLog("FindFirstFile("), 0) << DayLog();
}

// The output target writes "psa" and ".psa" alike as ".psa" files: both
// are taken.
TEST_F(Ps2Pdf, AnExtensionWithoutItsDotIsScannedToo)
{
    // The first part " psa " is trimmed and given its dot; the ";1;INV" after it plays no part
    // here.
    SeedPsa(" psa ;1;INV");
    Write(Out() + "/invoice.psa", PostScript("NO DOT"));
    TPs2PdfThread thread;
    EXPECT_EQ(thread.ProcessDir(0, 0), 1);
    EXPECT_TRUE(Exists(Out() + "/invoice.pdf"));
}

TEST_F(Ps2Pdf, FiscalJobsOfTheMailFolderBecomeBi3)
{
    SeedPsa();
    const std::string mail = Catalog() + "/mail/";
    Write(mail + "ps.bx3", PostScript("FISCAL JOB"));
    // The first four bytes are not "%!PS", so this job is renamed with its content unchanged and
    // is not counted.
    Write(mail + "pdf.bx3", "%PDF-1.4 already final");
    Write(mail + "empty.bx3", "");
    // Three bytes are too few for the four-byte check, so the job is neither converted nor moved.
    Write(mail + "tiny.bx3", "%!P");
    Write(mail + "young.bx3", PostScript("YOUNG"), false);
    Write(mail + "ps.snd", "SecurityLevel=-1");

    TPs2PdfThread thread;
    EXPECT_EQ(thread.ProcessMailDir(Catalog()), 1);
    EXPECT_NE(PdfText(mail + "ps.bi3").find("FISCAL JOB"), std::string::npos);
    EXPECT_EQ(ReadFileText(mail + "pdf.bi3"), "%PDF-1.4 already final");
    EXPECT_EQ(FolderNames(mail), (std::vector<std::string>{"empty.bx3", "pdf.bi3", "ps.bi3", "ps.snd", "tiny.bx3",
                                                     "young.bx3"}));
    // A pass that only moves converts nothing.
    Write(mail + "again.bx3", "%PDF-1.4 again");
    // The catalog is given with its trailing "/" here; IncludeTrailingPathDelimiter makes both
    // forms lead to the same mail folder.
    EXPECT_EQ(thread.ProcessMailDir(Catalog() + "/"), 0);
    EXPECT_TRUE(Exists(mail + "again.bi3"));
}

TEST_F(Ps2Pdf, EachCatalogIsServedOnce)
{
    // The second folder equals the first but for case and the third is empty, so two of the four
    // remain, in the order and spelling first met.
    Seed({Key("EAFDSS"), Sz("ABC00000001", "/data/Cat"), Sz("ABC00000002", "/DATA/cat"), Sz("ABC00000003", ""),
          Sz("ABC00000004", "/data/other")});
    cENVIRON& env = Env();
    EXPECT_EQ(Ps2PdfCatalogs(*env.Settings()), (std::vector<std::string>{"/data/Cat", "/data/other"}));
    env.UpdateSettings([](cSETTINGS& s) {
        s.ClientSaveDir = "/data/CAT";
        s.EafdssDevices.clear();
    });
    EXPECT_EQ(Ps2PdfCatalogs(*env.Settings()), std::vector<std::string>{"/data/CAT"});
    env.UpdateSettings([](cSETTINGS& s) { s.ClientSaveDir.clear(); });
    EXPECT_TRUE(Ps2PdfCatalogs(*env.Settings()).empty());
}

TEST_F(Ps2Pdf, AStopDuringTheIdleWaitEndsTheThreadWithoutWaitingItOut)
{
    SeedPsa();
    TPs2PdfThread thread;
    // Six times the ten seconds allowed below: a thread that slept through its pause would make
    // WaitForEnd time out.
    thread.IdleWaitMs = 60000;
    thread.Resume();
    // No file waits for the thread, so after this time it is expected to be in its idle wait.
    std::this_thread::sleep_for(std::chrono::milliseconds(200));
    thread.Terminate();
    EXPECT_EQ(thread.WaitForEnd(10000), platform::WAIT_OBJECT_0) << "the thread sat out its idle wait";
}

TEST_F(Ps2Pdf, TheRunningProcessorConvertsAndStopsItsThread)
{
    Seed({Dw("RestWaitTime", 1), Key("maps\\1"), Key("maps\\1\\Master"), Sz("PrnOutDir", Out()),
          Sz("PrnExType", ".psa"), Key("EAFDSS"), Sz("ABC12345678", Catalog())});
    Write(Out() + "/report.psa", PostScript("REPORT"));
    Write(Catalog() + "/mail/job.bx3", PostScript("FISCAL"));
    StartProgram("orvikex");
    ASSERT_TRUE(WaitLog("Did start 2 threads")) << DayLog();
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(60);
    // Waits for both results or the deadline. If a result is still missing then, the checks below
    // fail, because PdfText returns "" for a file that cannot be loaded.
    while ((!Exists(Out() + "/report.pdf") || !Exists(Catalog() + "/mail/job.bi3")) &&
           std::chrono::steady_clock::now() < deadline)
        std::this_thread::sleep_for(std::chrono::milliseconds(50));
    EXPECT_NE(PdfText(Out() + "/report.pdf").find("REPORT"), std::string::npos) << DayLog();
    EXPECT_NE(PdfText(Catalog() + "/mail/job.bi3").find("FISCAL"), std::string::npos) << DayLog();
    EXPECT_EQ(CloseProgram("Orvikex.Exe"), 0);
    EXPECT_TRUE(LogHasInOrder({"Stopping threads...", "Stopped ps2pdfx thread", "All threads stopped"}));
}
