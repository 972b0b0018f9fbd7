// File actions of the environment: moves with their checks across two file
// systems, Ghostscript with its time limit, PostScript copies of small PDF
// files and the rest time of files.
#include "support/environ/environ.h"

#include "platform/fs/fileops.h"
#include "platform/fs/folders.h"
#include "platform/proc/progname.h"
#include "platform/proc/sysinfo.h"
#include "platform/base/text.h"
#include "platform/base/time.h"
#include "platform/registry/registry.h"
#include "support/tests/environ_fixture.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <ctime>
#include <filesystem>
#include <string>
#include <unistd.h>

namespace fs = std::filesystem;

namespace {

// Gives each test two folders: disk_ under the scratch folder and shm_ under /dev/shm. A move from
// shm_ to disk_ crosses file systems, so a rename cannot do it and the data must be copied.
class FileActions : public EnvironTest {
protected:
    void SetUp() override
    {
        platform::SetProgramFileName("Orvikex.Exe");
        // The test name and the process id together make the shm_ folder unique, as /dev/shm is
        // shared by everything on the machine.
        const std::string name = ::testing::UnitTest::GetInstance()->current_test_info()->name();
        disk_ = scratch_ / "disk";
        // A second file system: /dev/shm is a tmpfs.
        shm_ = fs::path("/dev/shm") / ("orvik-fileactions-" + std::to_string(getpid())) / name;
        // Clears what an earlier run with the same process id may have left behind.
        fs::remove_all(shm_);
        fs::create_directories(disk_);
        fs::create_directories(shm_);
        ASSERT_NE(fs::status(shm_).type(), fs::file_type::not_found);
        EnvironTest::SetUp();
    }
    void TearDown() override
    {
        EnvironTest::TearDown();
        // Removes the folder of the whole process, one level above shm_, so that nothing stays in
        // /dev/shm.
        fs::remove_all(shm_.parent_path());
    }

    void SetMoveVerify(int method)
    {
        env_->UpdateSettings([method](cSETTINGS& s) { s.MoveVerify = method; });
    }
    // Searches the whole day log, not only the lines since the last action. A text must therefore
    // be specific enough not to match an earlier line, and a negative check covers the whole test
    // so far.
    bool Logged(const std::string& text) const { return DayLog().find(text) != std::string::npos; }

    fs::path disk_, shm_;
};

constexpr platform::DWORD kWriteThrough = platform::MOVEFILE_WRITE_THROUGH;
constexpr platform::DWORD kReplace = platform::MOVEFILE_REPLACE_EXISTING;
constexpr platform::DWORD kCopy = platform::MOVEFILE_COPY_ALLOWED;

} // namespace

TEST_F(FileActions, EveryMethodMovesWithinAndAcrossFileSystems)
{
    const std::string content = "document \xe1\xe2\xe3 " + std::string(5000, 'z');
    int n = 0;
    // Three methods, each within and across file systems, make six moves. The counter n gives each
    // its own file names, so a "Moving" line can only match its own move.
    for (int method : {0, 1, 2}) {
        SetMoveVerify(method);
        for (bool across : {false, true}) {
            SCOPED_TRACE("method " + std::to_string(method) + (across ? " across" : " within"));
            fs::path source = (across ? shm_ : disk_) / ("src" + std::to_string(n) + ".dat");
            fs::path target = disk_ / ("dst" + std::to_string(n) + ".dat");
            ++n;
            WriteFileText(source, content);
            EXPECT_EQ(env_->MoveFileVerify(source.string(), target.string(), kWriteThrough | kReplace | kCopy), 0u);
            EXPECT_FALSE(fs::exists(source));
            EXPECT_EQ(ReadFileText(target), content);
            EXPECT_TRUE(Logged("Moving " + source.string() + " into " + target.string() + "\r\n"));
        }
    }
    // Checked once at the end, since the log still holds the lines of all six moves.
    EXPECT_FALSE(Logged("Action result error"));
}

TEST_F(FileActions, AnExistingTargetFailsTheCopyAndTheSourceStays)
{
    for (int method : {1, 2}) {
        SCOPED_TRACE(method);
        SetMoveVerify(method);
        fs::path source = shm_ / ("src" + std::to_string(method));
        fs::path target = disk_ / ("dst" + std::to_string(method));
        WriteFileText(source, "new");
        WriteFileText(target, "old");
        // kReplace is left out on purpose: with an existing target the checked move must give up
        // before it changes either file.
        EXPECT_EQ(env_->MoveFileVerify(source.string(), target.string(), kWriteThrough | kCopy),
                  platform::ERROR_FILE_EXISTS);
        EXPECT_EQ(ReadFileText(source), "new");
        EXPECT_EQ(ReadFileText(target), "old");
    }
    // 80 is the value of ERROR_FILE_EXISTS, the code returned above.
    EXPECT_TRUE(Logged(" X Action result error: 80\r\n"));
}

TEST_F(FileActions, ASizeCheckThatFailsRemovesTheCopyAndKeepsTheSource)
{
    // A file whose size says 0 while it reads as text: the copy's size
    // differs from what the source claimed.
    SetMoveVerify(1);
    fs::path target = disk_ / "status.txt";
    // The copy is made although kCopy is not given: a checked move copies by itself. A plain move
    // across file systems with these flags fails with ERROR_NOT_SAME_DEVICE, as a later test
    // shows.
    EXPECT_EQ(env_->MoveFileVerify("/proc/self/status", target.string(), kWriteThrough), 24u);
    EXPECT_FALSE(fs::exists(target));
    EXPECT_TRUE(fs::exists("/proc/self/status"));
    EXPECT_TRUE(Logged("Action result error: 24"));
}

TEST_F(FileActions, ADigestCheckOfASourceThatCannotBeReadCreatesNothing)
{
    SetMoveVerify(2);
    fs::path target = disk_ / "never.dat";
    EXPECT_EQ(env_->MoveFileVerify((shm_ / "missing.dat").string(), target.string(), kWriteThrough),
              platform::ERROR_FILE_NOT_FOUND);
    EXPECT_FALSE(fs::exists(target));
    // The line end belongs to the text: without it, "error: 2" would also match codes such as 24.
    EXPECT_TRUE(Logged("Action result error: 2\r\n"));
}

TEST_F(FileActions, WithoutWriteThroughOrWithAnUnknownMethodTheMoveIsPlain)
{
    struct Case {
        int method;
        const char* line;
    } cases[] = {
        {1, "Can not make any check without MOVEFILE_WRITE_THROUGH"},
        {2, "Can not make any check without MOVEFILE_WRITE_THROUGH"},
        {7, "Move File Verification method #7 not supported"},
    };
    int n = 0;
    for (const Case& c : cases) {
        SetMoveVerify(c.method);
        fs::path source = disk_ / ("plain" + std::to_string(n));
        // n is raised only after both names are built, so plain0 goes to moved0 and plain1 to
        // moved1.
        fs::path target = disk_ / ("moved" + std::to_string(n++));
        WriteFileText(source, "x");
        // Methods 1 and 2 run without write-through to get the first message. Method 7 is given
        // it, so that its unknown number is the reason for the plain move. In each case the file
        // is still moved.
        EXPECT_EQ(env_->MoveFileVerify(source.string(), target.string(), c.method == 7 ? kWriteThrough : kReplace), 0u);
        EXPECT_FALSE(fs::exists(source));
        EXPECT_TRUE(fs::exists(target));
        EXPECT_TRUE(Logged(c.line)) << c.line;
    }
    // A plain move across file systems needs MOVEFILE_COPY_ALLOWED.
    SetMoveVerify(0);
    fs::path source = shm_ / "stays.dat";
    WriteFileText(source, "x");
    EXPECT_EQ(env_->MoveFileVerify(source.string(), (disk_ / "stays.dat").string(), kWriteThrough),
              platform::ERROR_NOT_SAME_DEVICE);
    EXPECT_TRUE(fs::exists(source));
    EXPECT_TRUE(Logged("Action result error: 17\r\n"));
}

namespace {

const char kSmallPs[] = "%!PS\n/Helvetica findfont 20 scalefont setfont\n72 720 moveto (Orvik) show\nshowpage\n";

void SetGhostscript(cENVIRON& env, const std::string& cmd, const std::string& params)
{
    // Puts the values straight into the settings, past the check that RegReadSettings() makes on
    // the parameters. A test of that check has to go through the registry instead.
    env.UpdateSettings([&](cSETTINGS& s) {
        s.ps2pdf_cmd = cmd;
        s.ps2pdf_params = params;
    });
}

// Whether any process runs with this text among its arguments.
bool AnyProcessWith(const std::string& text)
{
    // In cmdline the arguments are separated by zero bytes, so the text has to lie within one
    // argument, as a file path does.
    for (const auto& entry : fs::directory_iterator("/proc")) {
        std::string cmdline = ReadFileText(entry.path() / "cmdline");
        if (cmdline.find(text) != std::string::npos)
            return true;
    }
    return false;
}

} // namespace

TEST_F(FileActions, GhostscriptTurnsPostScriptIntoPdf)
{
    SetGhostscript(*env_, "/usr/bin/gs", "-sDEVICE=pdfwrite -q");
    fs::path ps = disk_ / "doc.ps", pdf = disk_ / "doc.pdf";
    WriteFileText(ps, kSmallPs);
    // A PDF from an earlier run must not block the conversion; the new one takes its place.
    WriteFileText(pdf, "an older PDF");
    ASSERT_TRUE(env_->convert_ps2pdf(ps.string(), pdf.string()));
    EXPECT_EQ(ReadFileText(pdf).substr(0, 5), "%PDF-");
    // Ghostscript writes to doc.pd_ and the result then appears as doc.pdf, so a file with the
    // final name is a finished one. The working name must be gone afterwards.
    EXPECT_FALSE(fs::exists(disk_ / "doc.pd_"));
    EXPECT_TRUE(Logged("About to convert " + ps.string() + " into " + (disk_ / "doc.pd_").string() + "\r\n"));
}

TEST_F(FileActions, GhostscriptThatNeverEndsIsStoppedAtTheLimit)
{
    SetGhostscript(*env_, "/usr/bin/gs", "-sDEVICE=pdfwrite -q");
    // Shortens the limit so that the endless loop below ends the test after about 1.5 seconds.
    env_->Ps2PdfTimeLimitMs = 1500;
    fs::path ps = disk_ / "endless.ps", pdf = disk_ / "endless.pdf";
    WriteFileText(ps, "%!PS\n{ 1 pop } loop\n");
    EXPECT_FALSE(env_->convert_ps2pdf(ps.string(), pdf.string()));
    EXPECT_FALSE(fs::exists(pdf));
    EXPECT_FALSE(fs::exists(disk_ / "endless.pd_"));
    // The path of the PostScript file is an argument of the Ghostscript run, so it identifies that
    // process. It has to be gone, not merely no longer waited for.
    EXPECT_FALSE(AnyProcessWith(ps.string()));
    EXPECT_TRUE(Logged(" after 1500 ms\r\n"));
}

TEST_F(FileActions, GhostscriptAlwaysRunsSafe)
{
    // Settings cannot switch SAFER off: the PostScript may not write files.
    // SAFER still lets Ghostscript write in its own temporary folder, so
    // that folder is put apart from the one the PostScript aims at, wherever
    // the test runs.
    const fs::path gs_temp = scratch_ / "gstmp";
    fs::create_directories(gs_temp);
    fs::path escaped = disk_ / "escaped.txt";
    // Through the settings reader, where the parameters are checked.
    {
        platform::TRegistry reg(platform::KEY_WRITE);
        reg.SetRootKey(platform::HKEY_LOCAL_MACHINE);
        ASSERT_TRUE(reg.OpenKey("\\" + env_->RegBase, true));
        reg.WriteString("ps2pdf_cmd", "/usr/bin/gs");
        // Each of these options would loosen SAFER or permit writing; they come before the
        // ordinary ones that a conversion needs.
        reg.WriteString("ps2pdf_params",
                        "-dNOSAFER -dDELAYSAFER --permit-file-write=/ --permit-file-all=/ -sDEVICE=pdfwrite -q");
    }
    env_->RegReadSettings();
    fs::path ps = disk_ / "writer.ps";
    // The program tries to open escaped.txt for writing and then shows a page. Only that file
    // decides the test; what the conversion returns is not looked at.
    WriteFileText(ps, "%!PS\n(" + escaped.string() + ") (w) file closefile\nshowpage\n");
    {
        // TMPDIR is set for this block only, so Ghostscript inherits it and later code gets the
        // former value back.
        EnvVar tmpdir("TMPDIR", gs_temp.c_str());
        env_->convert_ps2pdf(ps.string(), (disk_ / "writer.pdf").string());
    }
    EXPECT_FALSE(fs::exists(escaped));
}

TEST_F(FileActions, GhostscriptFailures)
{
    fs::path ps = disk_ / "doc.ps", pdf = disk_ / "doc.pdf";
    WriteFileText(ps, kSmallPs);

    // Without parameters the conversion is refused, and the line names the PostScript file that
    // was left.
    SetGhostscript(*env_, "/usr/bin/gs", "");
    EXPECT_FALSE(env_->convert_ps2pdf(ps.string(), pdf.string()));
    EXPECT_TRUE(Logged("ps2pdf parameters not specified for " + ps.string() + "\r\n"));

    SetGhostscript(*env_, (disk_ / "no-gs").string(), "-sDEVICE=pdfwrite");
    EXPECT_FALSE(env_->convert_ps2pdf(ps.string(), pdf.string()));
    EXPECT_TRUE(Logged("File not found: " + (disk_ / "no-gs").string() + "\r\n"));

    // A run that writes no output file.
    SetGhostscript(*env_, "/usr/bin/gs", "-sDEVICE=nullpage -q");
    EXPECT_FALSE(env_->convert_ps2pdf(ps.string(), pdf.string()));
    // The run itself ends without an error, so the line stops after the file name. When
    // Ghostscript fails, an exit code follows, as the next test shows.
    EXPECT_TRUE(Logged("Failed to create " + (disk_ / "doc.pd_").string() + "\r\n"));
    EXPECT_FALSE(fs::exists(pdf));
}

// Its PostScript would be deleted as converted while the PDF holds only the
// pages before the error.
TEST_F(FileActions, GhostscriptThatStopsOnAnErrorGivesNoPdf)
{
    fs::path ps = disk_ / "broken.ps", pdf = disk_ / "broken.pdf";
    // The first page is complete before undefined_operator stops the run, so there can be output
    // although the job failed. The existence of a file is therefore not enough to call the
    // conversion done.
    WriteFileText(ps, "%!PS\n/Helvetica findfont 20 scalefont setfont 72 720 moveto (PAGE 1) show showpage\n"
                      "72 720 moveto undefined_operator showpage\n");
    SetGhostscript(*env_, "/usr/bin/gs", "-sDEVICE=pdfwrite -q");
    EXPECT_FALSE(env_->convert_ps2pdf(ps.string(), pdf.string()));
    EXPECT_TRUE(Logged("Failed to create " + (disk_ / "broken.pd_").string() + ", exit code 1\r\n"));
    EXPECT_FALSE(fs::exists(pdf));
    EXPECT_FALSE(fs::exists(disk_ / "broken.pd_"));
    EXPECT_TRUE(fs::exists(ps));
}

TEST_F(FileActions, SmallPdfFilesKeepTheirPostScript)
{
    fs::path temp = disk_ / "temp";
    // The pskeep folder under the temporary folder is where the copies go; the test makes it
    // beforehand.
    fs::create_directories(temp / "pskeep");
    env_->UpdateSettings([&](cSETTINGS& s) {
        s.keep_ps_for = 1;
        s.TempAscii = platform::WideFromUtf8(temp.string());
    });
    struct Case {
        const char* name;
        std::size_t pdf_size;
        bool kept;
    } cases[] = {{"exact.ps", 10000, true}, {"over.ps", 10001, false}};
    for (const Case& c : cases) {
        fs::path ps = disk_ / c.name, pdf = disk_ / (std::string(c.name) + ".pdf");
        WriteFileText(ps, "%!PS");
        WriteFileText(pdf, std::string(c.pdf_size, 'p'));
        CopyPsIfNeeded(env_.get(), ps.string(), pdf.string());
        EXPECT_EQ(fs::exists(temp / "pskeep" / c.name), c.kept) << c.name;
        EXPECT_TRUE(Logged("PDF size: " + std::to_string(c.pdf_size) + "\r\n"));
    }
    CopyPsIfNeeded(env_.get(), (disk_ / "a.ps").string(), (disk_ / "missing.pdf").string());
    EXPECT_TRUE(Logged("CopyPsIfNeeded() failed to open " + (disk_ / "missing.pdf").string() + ", error 2\r\n"));

    env_->UpdateSettings([](cSETTINGS& s) { s.keep_ps_for = 0; });
    fs::path ps = disk_ / "off.ps", pdf = disk_ / "off.pdf";
    WriteFileText(ps, "%!PS");
    WriteFileText(pdf, "p");
    CopyPsIfNeeded(env_.get(), ps.string(), pdf.string());
    EXPECT_FALSE(fs::exists(temp / "pskeep" / "off.ps"));
    // This PDF has one byte. The line end keeps the text from matching the earlier "PDF size:
    // 10000" and "PDF size: 10001" lines.
    EXPECT_FALSE(Logged("PDF size: 1\r\n"));
}

TEST_F(FileActions, RestedFiles)
{
    // The limit of 3 lies between the two ages tried: a file time of now is too fresh, one of 10
    // seconds ago has rested.
    env_->UpdateSettings([](cSETTINGS& s) { s.RestWaitTime = 3; });
    EXPECT_FALSE(env_->IsFileRested(platform::GetSystemTimeAsFileTime()));
    EXPECT_TRUE(env_->IsFileRested(platform::FileTimeFromTimeT(std::time(nullptr) - 10)));
    // A time that cannot be converted counts as rested.
    EXPECT_TRUE(env_->IsFileRested(platform::FileTimeFromU64(0xFFFFFFFFFFFFFFFFull)));
}
