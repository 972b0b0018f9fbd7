// The settings readers against a registry seeded the way an operator seeds
// one: REGEDIT4 files imported with orvikreg into a private ORVIK_ROOT.
#include "platform/proc/process.h"
#include "platform/registry/registry.h"
#include "platform/base/text.h"
#include "support/environ/environ.h"
#include "support/tests/environ_fixture.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <map>
#include <optional>
#include <set>
#include <sstream>
#include <sys/stat.h>

using platform::G;

namespace {

// Path below HKEY_LOCAL_MACHINE, without the root's name, as RegText() and RegInt() need it: they
// set the root themselves. REGEDIT4 texts spell the root out.
const char kBase[] = "Software\\Tesk Marlov\\Orvik";

// Each test builds its environments itself, after seeding the registry.
class SettingsTest : public EnvironTest {
protected:
    void SetUp() override
    {
        // Made before PointFolders() and the setenv below touch the variables, so that what the
        // guards hold is the state from before the test. PATH is among them because the
        // Ghostscript test replaces it.
        for (const char* name : {"ORVIK_ROOT", "TESKLOGD", "TMPDIR", "PATH"})
            saved_.push_back(std::make_unique<EnvVar>(name));
        PointFolders();
        // The spool root and the port monitor's folder are derived from the temporary folder.
        // Pointing it into the scratch folder keeps them there and gives the tests a known path to
        // compare with.
        setenv("TMPDIR", (scratch_ / "tmp").c_str(), 1);
        std::filesystem::create_directories(scratch_ / "tmp");
    }

    void TearDown() override
    {
        // The guards are destroyed here, ahead of the base class's own clean-up, instead of later
        // with the fixture object.
        saved_.clear();
        EnvironTest::TearDown();
    }

    // Applies a REGEDIT4 file with the operators' tool.
    void ImportFile(const std::string& file)
    {
#ifndef ORVIKREG_PATH
        FAIL() << "built without the orvikreg tool";
#else
        platform::Process tool;
        platform::ProcessOptions options;
        options.Stderr = platform::StdStream::Pipe;
        // An ASSERT inside this helper ends the helper and not the test. A failed import is still
        // reported, with the tool's own error text.
        ASSERT_EQ(tool.Start({ORVIKREG_PATH, "import", file}, options), 0u);
        std::string err;
        // The pipe is emptied before waiting for the exit: a tool that fills the pipe while nobody
        // reads would block and never end.
        tool.ReadToEnd(nullptr, &err, 60000);
        ASSERT_EQ(tool.Wait(60000), platform::WAIT_OBJECT_0);
        ASSERT_EQ(tool.ExitCode(), 0u) << err;
#endif
    }

    void ImportFixture() { ImportFile(std::string(std::getenv("ORVIK_TEST_DATA")) + "/settings_install.reg"); }

    // Applies REGEDIT4 lines written here in UTF-8.
    void ImportText(const std::string& utf8_lines)
    {
        // The lines are written in UTF-8 in the source, but the settings are code page 1253 text,
        // so each line is converted. getline() removes the "\n" and "\r\n" is put back.
        std::string text = "REGEDIT4\r\n\r\n";
        std::istringstream in(utf8_lines);
        for (std::string line; std::getline(in, line);)
            text += platform::Utf8ToCp1253(line) + "\r\n";
        // The counter gives each import a file of its own, seed1.reg, seed2.reg and so on, so a
        // test can import several times and the files of earlier steps remain for a look.
        const std::string file = scratch_ / ("seed" + std::to_string(++seeds_) + ".reg");
        WriteFileText(file, text);
        ImportFile(file);
    }

    // The texts of the day log lines, oldest first (the date and program
    // letter cut off).
    std::vector<std::string> LogTexts() const
    {
        // getline() leaves the "\r" of the log's line ends, which has to go or no comparison would
        // match. The prefix is 12 characters of time, a blank, the letter and a blank, 15 in all.
        // Lines of 15 characters or fewer are kept whole.
        std::vector<std::string> texts;
        std::istringstream in(DayLog());
        for (std::string line; std::getline(in, line);) {
            if (!line.empty() && line.back() == '\r')
                line.pop_back();
            // "hh:mm:ss.mmm L text"
            texts.push_back(line.size() > 15 ? line.substr(15) : line);
        }
        return texts;
    }

    // A missing key and a missing value give different marker texts, so a failed comparison shows
    // which of the two was absent.
    std::string RegText(const std::string& key, const std::string& name)
    {
        platform::TRegistry reg(platform::KEY_READ);
        reg.SetRootKey(platform::HKEY_LOCAL_MACHINE);
        if (!reg.OpenKeyReadOnly(key))
            return "<no key>";
        if (!reg.ValueExists(name))
            return "<no value>";
        return reg.ReadString(name);
    }

    // There is no number to spare as a marker, so a missing key is reported as a test failure
    // instead.
    int RegInt(const std::string& key, const std::string& name)
    {
        platform::TRegistry reg(platform::KEY_READ);
        reg.SetRootKey(platform::HKEY_LOCAL_MACHINE);
        EXPECT_TRUE(reg.OpenKeyReadOnly(key));
        return reg.ReadInteger(name);
    }

    // stat() follows symbolic links, so a link to a folder counts. A path that does not exist
    // answers false.
    static bool IsFolder(const std::string& path)
    {
        struct stat st;
        return stat(path.c_str(), &st) == 0 && S_ISDIR(st.st_mode);
    }

    std::vector<std::unique_ptr<EnvVar>> saved_;
    int seeds_ = 0;
};

// Every line of want appears in have, in this order.
::testing::AssertionResult InOrder(const std::vector<std::string>& have, const std::vector<std::string>& want)
{
    // The search goes forward only. With "B", "A" in the log, wanting "A" then "B" fails: "A" is
    // found last and nothing follows it. Other lines may stand between the wanted ones.
    auto at = have.begin();
    for (const std::string& line : want) {
        at = std::find(at, have.end(), line);
        if (at == have.end()) {
            std::string all;
            // The log is code page 1253; it is turned into UTF-8 so that Greek lines can be read
            // in the test's output.
            for (const std::string& h : have)
                all += "  " + platform::Cp1253ToUtf8(h) + "\n";
            return ::testing::AssertionFailure() << "missing or out of order: \"" << platform::Cp1253ToUtf8(line)
                                                 << "\"; the log holds:\n" << all;
        }
        // Steps past the match, so one log line cannot satisfy two equal wanted lines.
        ++at;
    }
    return ::testing::AssertionSuccess();
}

// --- The installation fixture ---------------------------------------------------

TEST_F(SettingsTest, GeneralValuesOfTheInstallation)
{
    // The import has to come first: the settings are read while cENVIRON is being built, and later
    // registry changes need a reload.
    ImportFixture();
    cENVIRON env;
    auto s = env.Settings();

    // Stored values.
    EXPECT_TRUE(s->Capture);
    EXPECT_FALSE(s->AcceptTcp);
    EXPECT_TRUE(s->BatchType);
    EXPECT_TRUE(s->MySetGreek);
    EXPECT_EQ(s->StationId, 12345678);
    EXPECT_EQ(s->UqryTimeout, 1800);
    EXPECT_EQ(s->ScanEmailDir, "/srv/orvik/email-import");
    EXPECT_EQ(s->ScanEmailDbms, G("Κεντρική βάση"));
    EXPECT_EQ(s->MoveVerify, 2);
    EXPECT_EQ(s->DbtWaitTime, 5);
    EXPECT_EQ(s->ScanWaitTime, 30);
    EXPECT_FALSE(s->KeepBranchIdProp);
    EXPECT_EQ(s->TcpTimeout, 15); // read after the failed ListenPort
    EXPECT_EQ(s->PSTimerCheck, 300);
    EXPECT_EQ(s->EmailScanInterval, 600);
    EXPECT_EQ(s->BarcDllPath, "/opt/orvik/libbarwrap.so");
    EXPECT_EQ(s->SmtpHostPort, "mail.example.gr:25");
    EXPECT_EQ(s->SmtpFrom, "orvik@example.gr");
    EXPECT_EQ(s->SmtpSubject, G("Παραστατικό"));
    EXPECT_EQ(s->EmailSendHow, 1);
    EXPECT_EQ(s->EmailSendAt, 2130);
    EXPECT_EQ(s->ADrunAt, 300);
    EXPECT_EQ(s->RestartAt, 415);
    EXPECT_EQ(s->file_upd_ms, 60000);
    EXPECT_EQ(s->keep_ps_for, 7);
    EXPECT_EQ(s->EmailDbIdx, 1);

    // A string where a number belongs keeps the default.
    EXPECT_EQ(s->ListenPort, 20004);

    // Absent values keep their defaults.
    EXPECT_FALSE(s->AllowSourceEdit);
    EXPECT_FALSE(s->RescanXmlForEmail);
    EXPECT_FALSE(s->PrnServiceCheck);
    EXPECT_TRUE(s->Printing);
    EXPECT_EQ(s->SendFilePriority, 2);
    EXPECT_EQ(s->RestWaitTime, 3);
    EXPECT_EQ(s->TaxWaitTime, 120);
    EXPECT_EQ(s->DebugFlags, 0);
    EXPECT_EQ(s->FileRetryTime, 600);
    EXPECT_EQ(s->DbRetryTimeout, 600);
    EXPECT_EQ(s->MvFilesInterval, 60);
    EXPECT_EQ(s->HRScanInterval, 3600);
    EXPECT_EQ(s->EmailSendInterval, 5400);
    EXPECT_EQ(s->ADloadAfter, 120);
    EXPECT_EQ(s->keep_logs_for, 0);
    EXPECT_EQ(s->ScanHRDir, "");
    EXPECT_EQ(s->ScanHRDbms, "");
    EXPECT_EQ(s->SmtpCc, "");
    EXPECT_EQ(s->SmtpBcc, "");
    EXPECT_EQ(s->EmailSendFolder, "");
    EXPECT_EQ(s->ps2pdf_params,
              "-dBATCH -dNOPAUSE -dNOOUTERSAVE -dUseCIEColor -sProcessColorModel=DeviceCMYK -sDEVICE=pdfwrite");

    // Folders derived from the data folder, and created.
    const std::string data = scratch_ / "data";
    EXPECT_EQ(env.DataDir, data);
    EXPECT_EQ(s->RdbmsTempDir, data + "/rdbms");
    EXPECT_EQ(s->ScanMetaDir, data + "/scanmeta");
    EXPECT_EQ(s->SrvDataDir, data + "/srvdata");
    EXPECT_EQ(s->UqueriesDir, data + "/uqueries");
    // Having the right path is not enough, since these folders must also exist after the
    // environment is built.
    for (const std::string* folder : {&s->RdbmsTempDir, &s->ScanMetaDir, &s->SrvDataDir, &s->UqueriesDir})
        EXPECT_TRUE(IsFolder(*folder)) << *folder;

    // The spool root and the port monitor's folder come from the temporary
    // folder and are written back for the other programs and the port monitor.
    const std::string tmp = scratch_ / "tmp";
    // The setting is held as UTF-16 while the registry holds code page 1253 text. That is why the
    // same path is compared here converted and on the next line as it is.
    EXPECT_EQ(s->TempAscii, platform::WideFrom1253(tmp));
    EXPECT_EQ(RegText(kBase, "TempAscii"), tmp);
    EXPECT_TRUE(IsFolder(tmp + "/pskeep"));
    EXPECT_EQ(s->FirstTempDir, tmp + "/pmon");
    EXPECT_TRUE(IsFolder(tmp + "/pmon"));
    EXPECT_EQ(RegText("SOFTWARE\\Tesk Marlov\\Tesk Spooler", "FirstTempDir"), tmp + "/pmon");
    // A stored station number is kept.
    EXPECT_EQ(RegInt(kBase, "StationId"), 12345678);

    // Without levyspooler.xml the mail folder comes from the spooler's key.
    EXPECT_EQ(s->ClientSaveDir, "");
    EXPECT_EQ(s->MailDataPath, "/srv/levy/client/mail");
}

TEST_F(SettingsTest, DefinitionsAndActionsOfTheInstallation)
{
    ImportFixture();
    cENVIRON env;
    auto s = env.Settings();

    // The subkeys 1, 10, 2 and draft, by their numbers: draft counts as 0.
    ASSERT_EQ(s->Maps.size(), 4u);
    std::vector<int> ids;
    for (const cIFKEYMAP& m : s->Maps)
        ids.push_back(m.Id);
    EXPECT_EQ(ids, (std::vector<int>{0, 1, 2, 10}));

    // A definition without values or actions: the defaults and one Master.
    const cIFKEYMAP& draft = s->Maps[0];
    // With no stored alias the name is made from the definition's number, here the 0 that "draft"
    // counts as.
    EXPECT_EQ(draft.Alias, "New Id 0");
    EXPECT_EQ(draft.PageSeparator, 12);
    EXPECT_EQ(draft.LinesPerPage, 66);
    EXPECT_EQ(draft.TxtDbPref, -1);
    EXPECT_EQ(draft.LastLinePos2, 0);
    ASSERT_EQ(draft.Actions.size(), 1u);
    EXPECT_EQ(draft.Actions[0].Aname, "Master");
    EXPECT_EQ(draft.Actions[0].PrnTimeout, 10000);
    EXPECT_EQ(draft.Actions[0].PrintDpi, 300);
    EXPECT_EQ(draft.Actions[0].PageSize, 9);
    EXPECT_EQ(draft.Actions[0].PaperSource, 7);
    EXPECT_EQ(draft.Actions[0].Copies, 1);
    EXPECT_EQ(draft.Actions[0].MakeEinvCopy, "0;0;Master");
    EXPECT_TRUE(draft.Actions[0].OpaqueText);
    EXPECT_EQ(draft.Actions[0].Barcode128.MinWidth, 30);
    // Neither a printer nor another machine is set, so the action takes raw data. The same
    // function answers false for the invoices' Master, which has a printer and clear text, and for
    // the action that forwards to a server.
    EXPECT_TRUE(TakesRawData(draft.Actions[0]));

    // "Encoding" stored as text: logged and left 0; the rest is read.
    const cIFKEYMAP& notes = s->Maps[1];
    EXPECT_EQ(notes.Alias, G("Δελτία αποστολής"));
    EXPECT_EQ(notes.Encoding, 0);
    EXPECT_EQ(notes.PageSeparator, 27);
    EXPECT_EQ(notes.LinesPerPage, 72);
    // With a last line of 0 the second one stays 0 too. The invoices below have 60 and get 1 for
    // the second, and the receipts have 5 and keep 3.
    EXPECT_EQ(notes.LastLinePos, 0);
    EXPECT_EQ(notes.LastLinePos2, 0);
    // Its only action, cp3, is named by its place.
    ASSERT_EQ(notes.Actions.size(), 1u);
    EXPECT_EQ(notes.Actions[0].Aname, "Master");
    // Printer is UTF-16, so the expected text goes through WideFromUtf8. Byte strings such as
    // Alias are code page 1253 and are compared through G.
    EXPECT_EQ(notes.Actions[0].Printer, platform::WideFromUtf8("Αποθήκη"));

    const cIFKEYMAP& invoices = s->Maps[2];
    EXPECT_EQ(invoices.Alias, G("Τιμολόγια"));
    EXPECT_TRUE(invoices.ProcessCRasNL);
    EXPECT_TRUE(invoices.ForwardEafdss);
    EXPECT_FALSE(invoices.SaveImage);
    EXPECT_EQ(invoices.PageSeparator, 12); // stored 0
    EXPECT_EQ(invoices.LinesPerPage, 66);
    EXPECT_EQ(invoices.LastLinePos, 60);
    EXPECT_EQ(invoices.LastLinePos2, 1); // a last line without a second one
    EXPECT_EQ(invoices.FloatFieldReset[0], 58);
    EXPECT_EQ(invoices.FloatFieldReset[1], 40);
    EXPECT_EQ(invoices.FloatFieldReset[2], 62);
    EXPECT_EQ(invoices.TxtDbPref, 1);
    EXPECT_EQ(invoices.EscFile, u"generic.esc");
    EXPECT_EQ(invoices.ScanFolder, platform::WideFromUtf8("/srv/scan/τιμολόγια"));
    EXPECT_EQ(invoices.ScanModel, "invoice.scm");
    EXPECT_EQ(invoices.GenericFilter, G("ΤΙΜΟΛΟΓΙΟ"));

    // Actions Master, cp2, cp10, in this order; "Aname" replaces the name
    // of the place.
    ASSERT_EQ(invoices.Actions.size(), 3u);
    // The references to actions point into the settings that s holds, so they stay good as long as
    // s does.
    const cPRACTION& master = invoices.Actions[0];
    EXPECT_EQ(master.Aname, "Master");
    EXPECT_EQ(master.Printer, platform::WideFromUtf8("Λογιστήριο HP"));
    EXPECT_EQ(master.XmlFile, "/srv/forms/invoice.xml");
    EXPECT_EQ(master.Font, "161;0;Courier New;10;1;0;0;0;");
    EXPECT_FALSE(master.OpaqueText);
    EXPECT_EQ(master.RawTextInfo.Kind, cRAWTEXTINFO::ClearText);
    EXPECT_EQ(master.RawTextInfo.LeftMargin, 50);
    EXPECT_EQ(master.RawTextInfo.TopMargin, 100);
    EXPECT_EQ(master.RawTextInfo.LineDistance, 42);
    EXPECT_TRUE(master.Barcode39.Enabled);
    EXPECT_EQ(master.Barcode39.X, 100);
    EXPECT_EQ(master.Barcode39.Y, 200);
    EXPECT_DOUBLE_EQ(master.Barcode39.Deviation, 0.5);
    EXPECT_EQ(master.Barcode39.Prepend, "*");
    EXPECT_EQ(master.Barcode39.Append, "*");
    EXPECT_EQ(master.Barcode39.Font, "161;0;Arial;9;0;0;0;0");
    EXPECT_FALSE(master.Barcode239.Enabled);
    EXPECT_EQ(master.PageSize, 11);
    EXPECT_EQ(master.Orientation, 2);
    EXPECT_EQ(master.Duplex, 1);
    EXPECT_EQ(master.PaperSource, 4);
    EXPECT_EQ(master.PrnTimeout, 30000);
    EXPECT_EQ(master.QrCodePosX, 1400);
    EXPECT_EQ(master.QrCodePosY, 2800);
    EXPECT_EQ(master.QrCodeWidth, 500);
    EXPECT_FALSE(TakesRawData(master));

    const cPRACTION& pdf = invoices.Actions[1];
    EXPECT_EQ(pdf.Aname, G("Αρχείο PDF"));
    EXPECT_EQ(pdf.PrnOutDir, u"/srv/out/pdf");
    EXPECT_TRUE(pdf.PrnOutZip);
    EXPECT_EQ(pdf.MakeEinvCopy, "1;0;Copy");
    EXPECT_EQ(pdf.Copies, 2);
    EXPECT_TRUE(TakesRawData(pdf)); // neither a printer nor another machine

    const cPRACTION& forward = invoices.Actions[2];
    // Named by place: the first is "Master", the second "Copy", and the third "Copy #3". The
    // subkey's own number, 10, plays no part.
    EXPECT_EQ(forward.Aname, "Copy #3");
    EXPECT_EQ(forward.ServerIp, "192.0.2.20");
    EXPECT_TRUE(forward.Barcode128.Enabled);
    EXPECT_EQ(forward.Barcode128.X, 120);
    EXPECT_EQ(forward.Barcode128.Y, 2500);
    EXPECT_EQ(forward.Barcode128.MinWidth, 35);
    EXPECT_EQ(forward.Barcode128.Font, "161;0;Arial;8;0;0;0;0");
    EXPECT_FALSE(TakesRawData(forward));

    const cIFKEYMAP& receipts = s->Maps[3];
    EXPECT_EQ(receipts.Alias, G("Αποδείξεις"));
    EXPECT_EQ(receipts.LastLinePos, 5);
    EXPECT_EQ(receipts.LastLinePos2, 3);
    EXPECT_EQ(receipts.FloatFieldReset[0], 12);
    EXPECT_EQ(receipts.FloatFieldReset[1], 0);
    EXPECT_EQ(receipts.FloatFieldReset[2], 0);
    EXPECT_EQ(receipts.InitialWord, G("ΑΠΟΔΕΙΞΗ"));
    // The key "MASTER" comes before cp1, whatever its case.
    ASSERT_EQ(receipts.Actions.size(), 2u);
    EXPECT_EQ(receipts.Actions[0].Aname, "Master");
    EXPECT_EQ(receipts.Actions[0].ServerIp, "192.0.2.10");
    EXPECT_EQ(receipts.Actions[1].Aname, "Copy");
    EXPECT_EQ(receipts.Actions[1].Printer, platform::WideFromUtf8("Θερμικός"));
    EXPECT_EQ(receipts.Actions[1].RawTextInfo.Kind, cRAWTEXTINFO::RawData);
    // This action has a printer and still takes raw data, because its text kind is RawData. The
    // invoices' Master has a printer too, but with ClearText it does not.
    EXPECT_TRUE(TakesRawData(receipts.Actions[1]));
}

TEST_F(SettingsTest, BatchRulesOfTheInstallation)
{
    ImportFixture();
    cENVIRON env;
    // The reference outlives the pointer that Settings() returned and relies on env still holding
    // these settings. Nothing may reload them before the checks are done.
    const cBATCHVAR& batch = env.Settings()->BatchVar;

    EXPECT_EQ(batch.HeaderBytes, 16);
    EXPECT_EQ(batch.FooterBytes, 4);
    // Subkeys in their numeric order 1, 2, 3, 4, 10 (the registry lists
    // them as text): rule 2 has no row and rule 4 no words (its words are a
    // number), so both are dropped.
    ASSERT_EQ(batch.Rules.size(), 3u);

    const cBATCHDATA& first = batch.Rules[0];
    EXPECT_EQ(first.Words, G("ΤΙΜΟΛΟΓΙΟ"));
    EXPECT_EQ(first.Row, 3);
    EXPECT_EQ(first.Column, 10);
    EXPECT_EQ(first.PageHeight, 66);
    EXPECT_EQ(first.EnumRow, 5);
    EXPECT_EQ(first.EnumColumn, 60);
    EXPECT_EQ(first.EnumWidth, 8);
    EXPECT_EQ(first.ClearLines, 2);
    EXPECT_EQ(first.FindText, "27 69");
    // The text lists decimal byte values: 27 is 0x1b and 69 is 0x45, so "27 69" becomes these two
    // bytes.
    EXPECT_EQ(first.FindBytes, std::string("\x1b\x45"));

    // Subkey 10. With 2 and 4 dropped, the places 0, 1 and 2 hold the subkeys 1, 3 and 10.
    const cBATCHDATA& credit = batch.Rules[2];
    EXPECT_EQ(credit.Words, G("ΠΙΣΤΩΤΙΚΟ"));
    EXPECT_EQ(credit.Row, 2);
    EXPECT_EQ(credit.FindText, "27  300"); // kept, trimmed
    // One number outside the byte range empties the whole search: the valid 27 in front of it is
    // not kept either. The text itself stays as the operator typed it, with its inner blanks.
    EXPECT_EQ(credit.FindBytes, "");       // 300 is no byte
    EXPECT_EQ(credit.Column, 0);

    const cBATCHDATA& note = batch.Rules[1];
    EXPECT_EQ(note.Words, G("ΔΕΛΤΙΟ"));
    EXPECT_EQ(note.Row, 1);
    EXPECT_EQ(note.Column, 0); // "aPos" stored as text
    EXPECT_EQ(note.FindBytes, std::string("\x0c"));
}

TEST_F(SettingsTest, ListsOfTheInstallation)
{
    ImportFixture();
    cENVIRON env;
    auto s = env.Settings();

    // SCAN, in the registry's order of the "Method" values: Method02 reads
    // Folder2 but has no Method2 (logged, dropped), Method7 has no Folder7.
    ASSERT_EQ(s->ScanDirs.size(), 2u);
    EXPECT_EQ(s->ScanDirs[0].Method, 2);
    EXPECT_EQ(s->ScanDirs[0].Folder, "/srv/scan/in");
    EXPECT_EQ(s->ScanDirs[1].Method, 4);
    EXPECT_EQ(s->ScanDirs[1].Folder, G("/srv/scan/τιμολόγια"));

    // EAFDSS: the value that is not text is no device.
    EXPECT_EQ(s->EafdssActive, (std::vector<std::string>{"ABC12345678", "XYZ00000001"}));
    EXPECT_EQ(s->EafdssDevices, (std::map<std::string, std::string>{{"ABC12345678", "/srv/eafdss/abc"},
                                                                   {"XYZ00000001", "/srv/eafdss/xyz"}}));
    EXPECT_EQ(s->EafdssDevices.count("abc12345678"), 0u); // exact case

    // NEGLECT: names equal but for case give one entry, found in any case.
    EXPECT_EQ(s->Neglected.size(), 3u);
    EXPECT_EQ(s->Neglected.count(G("πελάτης")), 0u); // the accent counts
    EXPECT_EQ(s->Neglected.count(G("Πελατης")), 1u);
    EXPECT_EQ(s->Neglected.count("Store"), 1u);
    EXPECT_EQ(s->Neglected.count(G("σχολια")), 1u);

    // SUBSTITUTE: one inner map per property; the later "1" wins.
    const std::map<std::string, std::map<std::string, std::string>> substitutes = {
        {"BRANCH", {{"01", G("Κεντρικό")}}},
        {"PAYMENT", {{"1", G("ΜΕΤΡΗΤΑ")}, {"2", G("Κάρτα")}}},
    };
    // The whole nested map is compared, so a property or a value too many fails as surely as a
    // missing one.
    EXPECT_EQ(s->Substitutes, substitutes);

    // SCHEDULE: three readable entries; CRONTAB3 has no values at all.
    ASSERT_EQ(s->Schedules.size(), 3u);
    const cSCHEDULE& backup = s->Schedules[0];
    EXPECT_EQ(backup.MINUTE, "0");
    EXPECT_EQ(backup.HOUR, "2");
    EXPECT_EQ(backup.MDAY, "*");
    EXPECT_EQ(backup.MONTH, "*");
    EXPECT_EQ(backup.COMMAND, "/usr/local/bin/backup.sh");
    EXPECT_EQ(backup.PARAMS, "--full /srv/orvik");
    EXPECT_EQ(backup.STARTIN, "/srv");
    EXPECT_EQ(backup.RUNHOW, "0");
    EXPECT_EQ(s->Schedules[1].MINUTE, "*/15");
    EXPECT_EQ(s->Schedules[1].COMMAND, G("/usr/local/bin/αποστολή.sh"));
    EXPECT_EQ(s->Schedules[1].MDAY, "");
    // Listed although its eight texts are all empty, so it counts towards the three entries.
    // Nothing in it is filled in with a default such as "*".
    const cSCHEDULE& empty = s->Schedules[2];
    for (const std::string* text : {&empty.MINUTE, &empty.HOUR, &empty.MDAY, &empty.MONTH, &empty.COMMAND,
                                    &empty.PARAMS, &empty.STARTIN, &empty.RUNHOW})
        EXPECT_EQ(*text, "");
}

// The wanted lines also fix the order of reading: general values, definitions, scan folders,
// scheduler, neglected names, substitutes. Reading them in another order would fail here although
// the settings themselves came out the same.
TEST_F(SettingsTest, ValuesOfTheWrongTypeAreLogged)
{
    ImportFixture();
    { cENVIRON env; }
    // The environment has been built and ended by now; its one start has written the lines that
    // are looked for.
    const std::vector<std::string> log = LogTexts();
    EXPECT_TRUE(InOrder(log, {
        "Invalid data type for 'ListenPort'",
        "Invalid data type for 'Encoding'",
        "cENVIRON::RegReadScanDirs error: Failed to get data for 'Method2'",
        "cENVIRON::RegReadScheduler ReadString() error: Invalid data type for 'COMMAND'",
        "Read 3 entries for scheduler",
        "cENVIRON::RegReadNeglected ReadString() error: Invalid data type for '5'",
        "cENVIRON::RegReadSubstitute ReadString() error: Invalid data type for 'pname'",
    }));
    // The fiscal devices and the batch rules skip such values silently.
    for (const std::string& line : log) {
        EXPECT_EQ(line.find("BROKEN"), std::string::npos) << line;
        EXPECT_EQ(line.find("lektiko"), std::string::npos) << line;
        EXPECT_EQ(line.find("aPos"), std::string::npos) << line;
    }
}

// A mistyped definition once made the page layout write in front of a line
// on every page; its negative columns are refused as they are read.
TEST_F(SettingsTest, FloatFieldResetColumnBelowOneIsRefusedWithALogLine)
{
    // The second and the third number are both columns and are checked alike: -4 stands in the
    // second place of definition 7, -1 in the third of definition 8. Definition 9 has a 0, which
    // must pass without a log line.
    ImportText(R"([HKEY_LOCAL_MACHINE\Software\Tesk Marlov\Orvik\maps\7]
"FloatFieldReset"="3,-4,20"
[HKEY_LOCAL_MACHINE\Software\Tesk Marlov\Orvik\maps\8]
"FloatFieldReset"="5,12,-1"
[HKEY_LOCAL_MACHINE\Software\Tesk Marlov\Orvik\maps\9]
"FloatFieldReset"="6,0,9"
)");
    cENVIRON env;
    auto s = env.Settings();
    ASSERT_EQ(s->Maps.size(), 3u);
    // A refused column turns into 0 and leaves its neighbours alone: "3,-4,20" is read as 3, 0, 20
    // and not thrown away as a whole.
    const std::int32_t want[3][3] = {{3, 0, 20}, {5, 12, 0}, {6, 0, 9}};
    for (int m = 0; m < 3; ++m)
        for (int i = 0; i < 3; ++i)
            EXPECT_EQ(s->Maps[m].FloatFieldReset[i], want[m][i]) << "definition " << s->Maps[m].Id << " part " << i;
    EXPECT_TRUE(InOrder(LogTexts(), {"Definition 7: FloatFieldReset column -4 is below 1, ignored",
                                     "Definition 8: FloatFieldReset column -1 is below 1, ignored"}));
    // A column of 0 is the setting's "none given", not a mistake.
    for (const std::string& line : LogTexts())
        EXPECT_EQ(line.find("Definition 9"), std::string::npos) << line;
}

// --- Reload --------------------------------------------------------------------------

TEST_F(SettingsTest, ReloadReadsChangedSettingsWithoutStaleEntries)
{
    ImportFixture();
    cENVIRON env;
    // Keeps the settings of the first reading alive. A reload must put new settings in their place
    // and not change these, which the end of the test checks.
    const std::shared_ptr<const cSETTINGS> before = env.Settings();
    ASSERT_EQ(before->Maps.size(), 4u);

    // A minus in front of a key deletes it with its subkeys, and "name"=- deletes one value. Lists
    // are expected to lose such entries, while a single value such as ScanWaitTime keeps what it
    // had. dword:00004e2a is 20010.
    ImportText(R"([-HKEY_LOCAL_MACHINE\Software\Tesk Marlov\Orvik\maps\10]
[-HKEY_LOCAL_MACHINE\Software\Tesk Marlov\Orvik\maps\2\cp2]
[HKEY_LOCAL_MACHINE\Software\Tesk Marlov\Orvik\maps\5]
"Alias"="Παραγγελίες"
[HKEY_LOCAL_MACHINE\Software\Tesk Marlov\Orvik]
"ListenPort"=dword:00004e2a
"ScanWaitTime"=-
[-HKEY_LOCAL_MACHINE\Software\Tesk Marlov\Orvik\BatchData\1]
[HKEY_LOCAL_MACHINE\Software\Tesk Marlov\Orvik\EAFDSS]
"ABC12345678"=-
"NEW0000001"="/srv/eafdss/new"
[HKEY_LOCAL_MACHINE\Software\Tesk Marlov\Orvik\SCAN]
"Method1"=-
[HKEY_LOCAL_MACHINE\Software\Tesk Marlov\Orvik\NEGLECT]
"6"=-
[-HKEY_LOCAL_MACHINE\Software\Tesk Marlov\Orvik\SUBSTITUTE\d]
[-HKEY_LOCAL_MACHINE\Software\Tesk Marlov\Orvik\SCHEDULE\CRONTAB1]
)");

    env.RegReadSettings();
    env.RegReadBatchData();
    env.RegReadEafdss();
    env.RegReadScanDirs();
    env.RegReadScheduler();
    env.RegReadNeglected();
    env.RegReadSubstitute();
    // Taken after the seven readers have run. A pointer fetched earlier would go on showing the
    // state of its own moment, as before does.
    auto s = env.Settings();

    std::vector<std::string> aliases;
    for (const cIFKEYMAP& m : s->Maps)
        aliases.push_back(m.Alias);
    // By number these are now 0, 1, 2 and 5: the new definition sorts behind 2, and 10 is gone.
    EXPECT_EQ(aliases, (std::vector<std::string>{"New Id 0", G("Δελτία αποστολής"), G("Τιμολόγια"),
                                                 G("Παραγγελίες")}));
    ASSERT_EQ(s->Maps[2].Actions.size(), 2u);
    EXPECT_EQ(s->Maps[2].Actions[0].Aname, "Master");
    // cp10 is now second and is named for its new place.
    EXPECT_EQ(s->Maps[2].Actions[1].Aname, "Copy");
    // The server's address proves that this is the former third action, moved up with its own
    // values, and not a leftover of the deleted cp2.
    EXPECT_EQ(s->Maps[2].Actions[1].ServerIp, "192.0.2.20");
    // The new definition was stored with an alias alone, so it gets a single action by default, as
    // "draft" did.
    ASSERT_EQ(s->Maps[3].Actions.size(), 1u);

    EXPECT_EQ(s->ListenPort, 20010);
    // A value deleted since keeps the value it had.
    EXPECT_EQ(s->ScanWaitTime, 30);
    EXPECT_EQ(s->StationId, 12345678);

    // The rules of subkeys 3 and 10 move up by one place. HeaderBytes belongs to the key above the
    // rules and is untouched by the deletion.
    ASSERT_EQ(s->BatchVar.Rules.size(), 2u);
    EXPECT_EQ(s->BatchVar.Rules[0].Words, G("ΔΕΛΤΙΟ"));
    EXPECT_EQ(s->BatchVar.Rules[1].Words, G("ΠΙΣΤΩΤΙΚΟ"));
    EXPECT_EQ(s->BatchVar.HeaderBytes, 16);

    // The new device comes first because its number sorts before "XYZ00000001"; it is not appended
    // where the deleted one was.
    EXPECT_EQ(s->EafdssActive, (std::vector<std::string>{"NEW0000001", "XYZ00000001"}));
    EXPECT_EQ(s->EafdssDevices.size(), 2u);
    EXPECT_EQ(s->EafdssDevices.count("ABC12345678"), 0u);

    ASSERT_EQ(s->ScanDirs.size(), 1u);
    EXPECT_EQ(s->ScanDirs[0].Method, 4);

    ASSERT_EQ(s->Schedules.size(), 2u);
    EXPECT_EQ(s->Schedules[0].MINUTE, "*/15");

    // The lookup uses capitals on purpose: as case does not count here, it would find the deleted
    // name however it had been stored.
    EXPECT_EQ(s->Neglected.size(), 2u);
    EXPECT_EQ(s->Neglected.count(G("ΣΧΟΛΙΑ")), 0u);
    EXPECT_EQ(s->Substitutes.count("BRANCH"), 0u);
    EXPECT_EQ(s->Substitutes.size(), 1u);

    // A thread that took the settings before the reload still reads them
    // whole.
    EXPECT_EQ(before->Maps.size(), 4u);
    EXPECT_EQ(before->ListenPort, 20004);
    EXPECT_EQ(before->EafdssActive.size(), 2u);
    EXPECT_EQ(before->BatchVar.Rules.size(), 3u);
}

// --- First start, station number, spooler folders, Ghostscript --------------------

TEST_F(SettingsTest, FirstStartWithoutSettingsWritesBackWhatAllProgramsShare)
{
    // Declared outside the block so that the number of the first start can be compared with that
    // of the second, after the first environment has ended.
    std::int32_t first_id = 0;
    {
        cENVIRON env;
        auto s = env.Settings();
        EXPECT_TRUE(s->Maps.empty());
        EXPECT_TRUE(s->BatchVar.Rules.empty());
        EXPECT_TRUE(s->ScanDirs.empty());
        EXPECT_TRUE(s->Schedules.empty());
        EXPECT_TRUE(s->AcceptTcp);
        EXPECT_EQ(s->ListenPort, 20004);
        EXPECT_EQ(s->EmailDbIdx, -1);
        EXPECT_EQ(s->MailDataPath, "");
        first_id = s->StationId;
        // A drawn number has at most eight digits and is at least 1, so a stored 0 or a negative
        // number can mean that none was given.
        EXPECT_GE(first_id, 1);
        EXPECT_LE(first_id, 99999999);
        // Writing the number back is what keeps it: a start that finds nothing stored would draw
        // another one.
        EXPECT_EQ(RegInt(kBase, "StationId"), first_id);
        EXPECT_EQ(s->TempAscii, platform::WideFrom1253(scratch_ / "tmp"));
        EXPECT_EQ(RegText(kBase, "TempAscii"), scratch_ / "tmp");
        EXPECT_EQ(RegText("SOFTWARE\\Tesk Marlov\\Tesk Spooler", "FirstTempDir"), scratch_ / "tmp/pmon");
    }
    EXPECT_TRUE(InOrder(LogTexts(), {"Read 0 entries for scheduler"}));
    // A restart keeps the number.
    cENVIRON again;
    EXPECT_EQ(again.Settings()->StationId, first_id);
}

TEST_F(SettingsTest, StationIdBelowOneIsDrawnAgain)
{
    // Zero and a negative number: dword:fffffffb is -5 when read as a signed 32-bit value.
    const std::vector<std::string> stored = {"dword:00000000", "dword:fffffffb"};
    std::set<std::int32_t> drawn;
    for (const std::string& value : stored) {
        // Replaces the valid number that the round before has written back, otherwise the second
        // start would just keep it.
        ImportText("[HKEY_LOCAL_MACHINE\\Software\\Tesk Marlov\\Orvik]\n\"StationId\"=" + value);
        cENVIRON env;
        const std::int32_t id = env.Settings()->StationId;
        EXPECT_GE(id, 1) << value;
        EXPECT_LE(id, 99999999) << value;
        EXPECT_EQ(RegInt(kBase, "StationId"), id) << value;
        drawn.insert(id);
    }
    // Drawn from a random source, not from a clock two starts share.
    EXPECT_EQ(drawn.size(), stored.size());
}

TEST_F(SettingsTest, TaxSigningSpoolerFolders)
{
    const std::string maker = scratch_ / "maker";
    std::filesystem::create_directories(maker);
    // The registry's client folder stays the same for the whole table. An expected mail folder
    // below /srv/levy/reg therefore shows that the XML file was missing or not used.
    ImportText("[HKEY_LOCAL_MACHINE\\SOFTWARE\\Tesk Marlov]\n\"MyPath\"=\"" + maker + "\"\n"
               "[HKEY_LOCAL_MACHINE\\SOFTWARE\\Tesk Marlov\\LevySpooler]\n\"ClientSaveDir\"=\"/srv/levy/reg\"");
    struct Case {
        const char* xml; // levyspooler.xml in the maker's folder; null: none
        const char* client;
        const char* mail;
    };
    // A client folder from the file gives its "mail" subfolder unless the file names a mail folder
    // itself. A mail folder alone does not count: the fifth case falls back to the registry
    // although "/srv/levy/m" is given.
    const Case cases[] = {
        {nullptr, "", "/srv/levy/reg/mail"},
        {"<LevySpooler><ClientSaveDir>/srv/levy/x</ClientSaveDir></LevySpooler>", "/srv/levy/x",
         "/srv/levy/x/mail"},
        {"<LevySpooler><ClientSaveDir>/srv/levy/x</ClientSaveDir><MailDataPath>/srv/levy/ταχυδρομείο</MailDataPath>"
         "</LevySpooler>",
         "/srv/levy/x", "/srv/levy/ταχυδρομείο"},
        // Another root, or no client folder: the spooler's key gives the mail folder.
        {"<Other><ClientSaveDir>/srv/levy/x</ClientSaveDir></Other>", "", "/srv/levy/reg/mail"},
        {"<LevySpooler><MailDataPath>/srv/levy/m</MailDataPath></LevySpooler>", "", "/srv/levy/reg/mail"},
    };
    for (const Case& c : cases) {
        // Removes the file of the case before. remove() does not complain in the first round, when
        // there is none yet.
        std::filesystem::remove(maker + "/levyspooler.xml");
        if (c.xml)
            std::ofstream(maker + "/levyspooler.xml") << "<?xml version=\"1.0\" encoding=\"UTF-8\"?>" << c.xml;
        // A new environment for each case, because the folders are worked out while it is being
        // built.
        cENVIRON env;
        EXPECT_EQ(env.Settings()->ClientSaveDir, G(c.client)) << (c.xml ? c.xml : "no file");
        EXPECT_EQ(env.Settings()->MailDataPath, G(c.mail)) << (c.xml ? c.xml : "no file");
    }
}

TEST_F(SettingsTest, TaxSigningSpoolerFoldersWithoutMakerFolderOrWithBadKey)
{
    // Without "MyPath" the maker's folder lies under the machine's root.
    const std::string maker = scratch_ / "root/Tesk Marlov";
    std::filesystem::create_directories(maker);
    std::ofstream(maker + "/levyspooler.xml")
        << "<LevySpooler><ClientSaveDir>/srv/levy/default</ClientSaveDir></LevySpooler>";
    {
        cENVIRON env;
        EXPECT_EQ(env.Settings()->ClientSaveDir, "/srv/levy/default");
        EXPECT_EQ(env.Settings()->MailDataPath, "/srv/levy/default/mail");
    }
    // The spooler's key with a number where the folder belongs: logged
    // through the environment being built, the mail folder stays empty.
    std::filesystem::remove(maker + "/levyspooler.xml");
    ImportText("[HKEY_LOCAL_MACHINE\\SOFTWARE\\Tesk Marlov\\LevySpooler]\n\"ClientSaveDir\"=dword:00000001");
    // The global pointer must be null, or the log line checked below could have come through it
    // rather than through the environment that is still being built.
    ASSERT_EQ(TheEnviron, nullptr);
    {
        cENVIRON env;
        EXPECT_EQ(env.Settings()->MailDataPath, "");
    }
    EXPECT_TRUE(InOrder(LogTexts(), {"Invalid data type for 'ClientSaveDir'"}));
}

TEST_F(SettingsTest, GhostscriptIsTheSystemsGsUnlessConfigured)
{
    const std::string bin = scratch_ / "bin";
    std::filesystem::create_directories(bin);
    std::ofstream(bin + "/gs") << "#!/bin/sh\n";
    // A file made by ofstream has no execute permission, so it is added to make the stub look like
    // a program. Nothing here runs it.
    chmod((bin + "/gs").c_str(), 0755);

    // The stub's folder stands after a relative entry and one without gs, so the search must go
    // past both. It stands before the system's folders, so a gs installed there cannot be found
    // first.
    setenv("PATH", ("relative:" + scratch_.Path() + "/nothing:" + bin + ":/usr/bin:/bin").c_str(), 1);
    {
        cENVIRON env;
        EXPECT_EQ(env.Settings()->ps2pdf_cmd, bin + "/gs");
    }
    // No gs can be found on this path, so the command stays empty. The path also holds for the
    // last block, where the command must therefore come from the registry.
    setenv("PATH", (scratch_ / "nothing").c_str(), 1);
    {
        cENVIRON env;
        EXPECT_EQ(env.Settings()->ps2pdf_cmd, "");
    }
    // The stored command is taken as it is: the test creates no such file, and the setting still
    // has to hold this path.
    ImportText("[HKEY_LOCAL_MACHINE\\Software\\Tesk Marlov\\Orvik]\n"
               "\"ps2pdf_cmd\"=\"/opt/gs/bin/gs\"\n\"ps2pdf_params\"=\"-sDEVICE=pdfwrite\"");
    {
        cENVIRON env;
        EXPECT_EQ(env.Settings()->ps2pdf_cmd, "/opt/gs/bin/gs");
        EXPECT_EQ(env.Settings()->ps2pdf_params, "-sDEVICE=pdfwrite");
    }
}

// Ghostscript runs with -dSAFER; parameters that would let the PostScript
// write files again, or send the output elsewhere, are refused as they are
// read, each with its line.
TEST_F(SettingsTest, GhostscriptParametersThatReopenFileWritesAreRefused)
{
    // The comparison is by the start of the word, which is why -dNOSAFETY is refused along with
    // -dNOSAFER, and -D counts like -d. "-o" takes the next word with it and both make one
    // refusal, while a quoted parameter stays whole with its quotes.
    const struct {
        const char* params;
        const char* kept;
        std::vector<std::string> refused;
    } cases[] = {
        {"-sDEVICE=pdfwrite -q", "-sDEVICE=pdfwrite -q", {}},
        {"--permit-file-write=/ -sDEVICE=pdfwrite", "-sDEVICE=pdfwrite", {"--permit-file-write=/"}},
        {"--permit-file-all=/etc/ --permit-file-control=/ -q", "-q",
         {"--permit-file-all=/etc/", "--permit-file-control=/"}},
        {"-dNOSAFER -dDELAYSAFER -dNOSAFETY -q", "-q", {"-dNOSAFER", "-dDELAYSAFER", "-dNOSAFETY"}},
        {"-DNOSAFER -dSAFER=false -sDEVICE=pdfwrite", "-sDEVICE=pdfwrite", {"-DNOSAFER", "-dSAFER=false"}},
        {"-sOutputFile=/etc/x -o /tmp/y -dPDFSETTINGS=/ebook", "-dPDFSETTINGS=/ebook",
         {"-sOutputFile=/etc/x", "-o /tmp/y"}},
        {"@/tmp/more-options \"-sTitle=a b\"", "\"-sTitle=a b\"", {"@/tmp/more-options"}},
    };
    for (const auto& c : cases) {
        ImportText(std::string("[HKEY_LOCAL_MACHINE\\Software\\Tesk Marlov\\Orvik]\n\"ps2pdf_params\"=\"") +
                   [&] {
                       std::string escaped;
                       // Quotes inside a REGEDIT4 string are written as \", or the value would end
                       // at "-sTitle. The parameters hold no backslashes, so quotes are all there
                       // is to escape.
                       for (char ch : std::string(c.params))
                           escaped += ch == '"' ? std::string("\\\"") : std::string(1, ch);
                       return escaped;
                   }() +
                   "\"");
        cENVIRON env;
        EXPECT_EQ(env.Settings()->ps2pdf_params, c.kept) << c.params;
        const std::vector<std::string> log = LogTexts();
        for (const std::string& refused : c.refused)
            EXPECT_EQ(std::count(log.begin(), log.end(),
                                 "ps2pdf_params: " + refused + " refused, Ghostscript runs with -dSAFER"),
                      1)
                << c.params;
    }
}

TEST_F(SettingsTest, StoredFoldersAreKeptAndCreated)
{
    // Neither "work" nor "rdbms" exists yet, so the missing parent has to be created as well.
    const std::string rdbms = scratch_ / "work/rdbms";
    ImportText("[HKEY_LOCAL_MACHINE\\Software\\Tesk Marlov\\Orvik]\n\"RdbmsTempDir\"=\"" + rdbms + "\"\n"
               "\"SrvDataDir\"=\"/elsewhere\"\n\"TempAscii\"=\"" + (scratch_ / "spool") + "\"");
    cENVIRON env;
    auto s = env.Settings();
    EXPECT_EQ(s->RdbmsTempDir, rdbms);
    EXPECT_TRUE(IsFolder(rdbms));
    // The service information folder always lies in the data folder.
    EXPECT_EQ(s->SrvDataDir, scratch_ / "data/srvdata");
    EXPECT_EQ(s->TempAscii, platform::WideFrom1253(scratch_ / "spool"));
    EXPECT_TRUE(IsFolder(scratch_ / "spool/pskeep"));
}

} // namespace
