// The output targets of a print: for a table of print actions, which files
// each target writes (the output file, the ".say" description of a queued
// file, the gzip copy, the fiscal hand-off files) and which it removes (the
// job's note), byte for byte, hostile notes, titles and signatures
// included; and composed prints written by the printer's driver into the
// output queue on the private CUPS scheduler.
#include "platform/base/text.h"
#include "platform/tests/cupstest.h"
#include "processor/print/printthread.h"
#include "processor/tests/processor_fixture.h"
#include "support/decode/gzipfile.h"

#include <poppler/cpp/poppler-document.h>
#include <poppler/cpp/poppler-page.h>

#include <filesystem>
#include <chrono>
#include <functional>
#include <thread>

namespace fs = std::filesystem;

namespace {

// A fiscal signature as a record keeps it (the printed line without blanks).
const std::string kSignature = std::string("0123456789ABCDEF0123456789ABCDEF01234567") + "0042" + "00001234" +
                               "0000056789" + "ABC12345678";
const char kDriverOutput[] = "what the printer's driver wrote";

// What one run of a target is given besides its action's settings.
struct cRUN {
    std::string document = "INVOICE 42\r\n";
    std::string note = "-"; // the job's ".tno" note; none when "-"
    bool foreign = false;   // ForeignEinvoice
    bool ready = false;     // EinvoiceReady
    bool copy = false;      // the e-invoice copy
    std::string signature;  // Signature of the record
    std::map<std::string, std::int32_t> recipients;
    std::string abtxt;      // ABtxtBase

    cRUN& Document(std::string v) { document = std::move(v); return *this; }
    cRUN& Note(std::string v) { note = std::move(v); return *this; }
    cRUN& Foreign() { foreign = true; return *this; }
    // SelectOutputTarget takes the fiscal folder for a copy only when both flags are set;
    // Foreign() alone is enough for a foreign e-invoice.
    cRUN& ReadyCopy() { ready = copy = true; return *this; }
    cRUN& Signed(std::string v) { signature = std::move(v); return *this; }
    cRUN& To(std::map<std::string, std::int32_t> v) { recipients = std::move(v); return *this; }
    cRUN& ABtxt(std::string v) { abtxt = std::move(v); return *this; }
};

// A case seeds the settings, lets Thread prepare a job and then drives the target steps itself,
// through Run or one by one. The helpers here do not start the print thread: its methods are
// called on the test's own thread.
class Targets : public ProcessorTest {
protected:
    // Regular files under the folders a target may write to, by path
    // relative to the scratch folder.
    std::map<std::string, std::string> Files() const
    {
        std::map<std::string, std::string> files;
        // Only these folders are compared, so a target that writes to a new place needs its folder
        // added here.
        for (const char* top : {"spool", "out", "copy", "mail", "cat", "rdbms"}) {
            // A top folder that does not exist yet gives an end iterator through the error code
            // instead of an exception, so it counts as having no files.
            std::error_code ec;
            for (auto it = fs::recursive_directory_iterator(scratch_ / top, ec);
                 it != fs::recursive_directory_iterator(); it.increment(ec))
                if (it->is_regular_file())
                    files[fs::relative(it->path(), scratch_.Path()).string()] = ReadFileText(it->path());
        }
        return files;
    }

    // Settings of every case: the spool root, the database hand-off folder
    // of source 2, the spooler's mail folder and the fiscal catalogs.
    void SeedBase(std::vector<std::string> lines)
    {
        // The base lines go in front of the case's own, so that RdbmsTempDir comes before the
        // first key. Source 2 is given no folder of its own; the expected paths put its files in
        // "rdbms/2".
        lines.insert(lines.begin(), {Sz("RdbmsTempDir", scratch_ / "rdbms"), Key("ADO\\2"), Key("EAFDSS"),
                                     Sz("ABC12345678", scratch_ / "cat")});
        Seed(lines);
        // These two are set on the loaded settings rather than seeded. With ClientSaveDir empty,
        // the one device's folder is the only fiscal catalog.
        Env().UpdateSettings([&](cSETTINGS& s) {
            s.MailDataPath = scratch_ / "mail";
            s.ClientSaveDir.clear();
        });
    }

    // The print thread of the action of definition number n (at index
    // n - 1) for its working file, as the composition gives it its target:
    // the output name of the document and the title.
    std::unique_ptr<TPrintThread> Thread(int n, const cRUN& run, cOUTPUTTARGET& target)
    {
        const std::string working = Folder(n) + "/!orvik_0000000042.tx1";
        WriteFileText(working, run.document);
        // The working file's name has a leading "!" and the note's has not. A note of "" is still
        // written, as an empty file, which is another case than "-", where no file exists.
        if (run.note != "-")
            WriteFileText(Folder(n) + "/orvik_0000000042.tno", run.note);
        auto thread = std::make_unique<TPrintThread>();
        thread->DefinitionIndex = n - 1;
        thread->EinvoiceCopy = run.copy;
        // Init comes before the record is built, because cFILEDATA is given thread->Definition.
        EXPECT_TRUE(thread->Init());
        thread->Document = cFILEDATA(working, thread->Definition, 1);
        thread->Document.ForeignEinvoice = run.foreign;
        thread->Document.EinvoiceReady = run.ready;
        thread->Document.Signature = run.signature;
        thread->Document.Recipients = run.recipients;
        thread->Document.ABtxtBase = platform::WideFrom1253(run.abtxt);
        thread->Form.Clear();
        cOBJECT& number = *thread->Form.AddObject(OBJ_SOURCE);
        number.Properties = {{"Line", "1"}, {"Col", "1"}, {"Width", "10"}, {"FieldName", "NUMBER"}};
        // The middle number is the definition's index: n = 12 gives "!orvik_0000000042_11_0", the
        // name to look for in that case's expected files.
        target.OutName = "!orvik_0000000042_" + std::to_string(n - 1) + "_0";
        const std::string title = thread->Document.GetDocTitle(thread->Form);
        // Without a title the output name takes its place, which is why a queued file's OUTPATH
        // ends in the output name unless a naming mode changes the title.
        target.Title = title.empty() ? target.OutName : title;
        return thread;
    }

    // One run of the target: selection, set-up, the driver's output written
    // where the set-up said, and the finish. False when the run ended.
    static bool Run(TPrintThread& thread, cOUTPUTTARGET& target)
    {
        // The set-up relies on the folder and extension that the selection has stored, so a
        // refused selection must end the run here.
        if (!thread.SelectOutputTarget(target) || !thread.SetUpOutputFile(target))
            return false;
        // An empty path means that the pages go to the printer and there is no file to write.
        // Otherwise FinishOutput needs the file in place, because it may pack it and delete the
        // original.
        if (!target.OutputPath.empty())
            WriteFileText(target.OutputPath, kDriverOutput);
        thread.FinishOutput(target);
        return true;
    }
};

// The exact bytes of a ".say" file: one line for the output path and, when a second path is given,
// one more, each ended by CR LF.
std::string Say(const std::string& out, const std::string& copy = "")
{
    return "OUTPATH=" + out + "\r\n" + (copy.empty() ? "" : "OUTPATH2=" + copy + "\r\n");
}

} // namespace

TEST_F(Targets, EachTargetWritesItsFilesAndNothingElse)
{
    const std::string S = scratch_.Path();
    // The signature has 40 + 4 + 8 + 10 + 11 = 73 characters, so the part from index 40 is the 33
    // characters that SelectOutputTarget takes as the name.
    const std::string bx3 = kSignature.substr(40);
    // The copy's job under a name of its own.
    const std::string copy_signature = std::string(kSignature).replace(40, 4, "0043");
    // With the number 0043 the copy gets files that the foreign e-invoice before it has not
    // written; under the same name the equal ".bx3" content would not be seen as written.
    const std::string copy_bx3 = copy_signature.substr(40);
    std::string hostile_signature = kSignature;
    // Puts path separators right where the file name begins and keeps the length at 73, so the
    // length alone does not tell it from a good signature.
    hostile_signature.replace(40, 4, "/../");
    // The place in the table matters: the case at index i belongs to definition i + 1, so the
    // fifth case has its files in "spool/5" and "_4_0" in its output name. A case put in the
    // middle shifts these numbers in the expectations after it, and the first two get their
    // database source by index. The cases share one scratch folder and run in this order.
    struct Case {
        const char* name;
        std::vector<std::string> action; // the values of the action's key
        cRUN run;
        // What Run returns; false means that a step refused the target, and then no file may be
        // written or removed.
        bool result;
        std::map<std::string, std::string> written; // path relative to the scratch folder -> content
        std::vector<std::string> removed;
        std::string line; // of the day log; "" for none in particular
    } cases[] = {
        {"the database hand-off, in small letters, with its own extension",
         {Sz("ServerIp", "\\\\rdbms"), Sz("PrnExType", "pdf")},
         {},
         true,
         {{"rdbms/2/!orvik_0000000042_0_0.pdf", kDriverOutput}},
         {},
         "Printing to file: " + S + "/rdbms/2/!orvik_0000000042_0_0.pdf"},
        {"the database hand-off without an extension writes \".img\"",
         {Sz("ServerIp", "\\\\RDBMS")},
         {},
         true,
         {{"rdbms/2/!orvik_0000000042_1_0.img", kDriverOutput}},
         {},
         ""},
        {"the database hand-off of a definition without a source prints", {Sz("ServerIp", "\\\\RDBMS")}, {}, true,
         {}, {}, ""},
        {"the e-invoice PDF named by the note",
         {Sz("ServerIp", "\\\\EINVOICE")},
         cRUN().Note("INV-2024-0042.pdf"),
         true,
         {{"mail/INV-2024-0042.pdf.bi2", kDriverOutput}},
         {"spool/4/orvik_0000000042.tno"},
         ""},
        {"a note that climbs out of the mail folder stays in it",
         {Sz("ServerIp", "\\\\EINVOICE")},
         cRUN().Note("../../etc/cron.d/x"),
         true,
         {{"mail/_._etc_cron.d_x.bi2", kDriverOutput}},
         {"spool/5/orvik_0000000042.tno"},
         "names an unsafe file; written as _._etc_cron.d_x"},
        {"an e-invoice without its note prints", {Sz("ServerIp", "\\\\EINVOICE")}, cRUN(), true, {}, {},
         "Did not find " + S + "/spool/6/orvik_0000000042.tno"},
        {"an empty note names nothing: the action prints and the note stays",
         {Sz("ServerIp", "\\\\EINVOICE")},
         cRUN().Note(""),
         true,
         {},
         {},
         "The e-invoice note of " + S + "/spool/7/!orvik_0000000042.tx1 names no file"},
        {"a foreign e-invoice: the fiscal job, its hand-off files and the note's removal",
         {Sz("ServerIp", "\\\\EINVFOREIGN:10.0.0.1")},
         cRUN().Note("x.pdf").Foreign().Signed(kSignature).To({{"a@x.gr;b@y.gr", 2}}),
         true,
         {{"cat/mail/" + bx3 + ".bx3", kDriverOutput},
          {"cat/mail/" + bx3 + ".snd", "a@x.gr\r\nb@y.gr\r\nSecurityLevel=2"},
          {"cat/mail/" + bx3 + ".idx",
           "NUMBER=INVOICE 42\r\nSIGNATURE=" + kSignature + "\r\nEMAIL=a@x.gr;b@y.gr\r\n"},
          {"spool/8/!orvik_0000000042.dbe", "SIGNATURE=" + kSignature + "\r\nEMAIL=a@x.gr;b@y.gr\r\n"}},
         {"spool/8/orvik_0000000042.tno"},
         "Printing to file: " + S + "/cat/mail/" + bx3 + ".bx3"},
        {"the e-invoice copy of a ready document: no \".dbe\"",
         {Sz("ServerIp", "")},
         cRUN().ReadyCopy().Signed(copy_signature),
         true,
         {{"cat/mail/" + copy_bx3 + ".bx3", kDriverOutput},
          {"cat/mail/" + copy_bx3 + ".snd", "SecurityLevel=-1"},
          {"cat/mail/" + copy_bx3 + ".idx", "NUMBER=INVOICE 42\r\nSIGNATURE=" + copy_signature + "\r\n"}},
         {},
         ""},
        {"a device without a catalog ends the run",
         {Sz("ServerIp", "\\\\EINVFOREIGN")},
         cRUN().Foreign().Signed(std::string(kSignature).replace(62, 11, "XYZ00000001")),
         false,
         {},
         {},
         "Eafdss catalog XYZ00000001 not configured!"},
        {"a signature that is no fiscal signature names no file",
         {Sz("ServerIp", "\\\\EINVFOREIGN")},
         cRUN().Foreign().Signed(hostile_signature),
         false,
         {},
         {},
         "is not a fiscal signature; no fiscal job is written"},
        {"the output queue with the document's own name and a second folder",
         {Sz("PrnOutDir", S + "/out"), Sz("PrnOutCopy", S + "/copy"), Sz("PrnExType", " pdf ;7")},
         {},
         true,
         {{"spool/outdir/!orvik_0000000042_11_0.bin", kDriverOutput},
          {"spool/outdir/!orvik_0000000042_11_0.say",
           Say(S + "/out/!orvik_0000000042_11_0.pdf", S + "/copy/!orvik_0000000042_11_0.pdf")}},
         {},
         ""},
        {"naming mode 1 with a hostile output file name marker",
         {Sz("PrnOutDir", S + "/out/"), Sz("PrnExType", ".pdf;1;INV")},
         cRUN().Document("INVOICE 42\r\n~~~XFILENAME~~~..\\..\\evil/x\r\n"),
         true,
         {{"spool/outdir/!orvik_0000000042_12_0.bin", kDriverOutput},
          {"spool/outdir/!orvik_0000000042_12_0.say", Say(S + "/out/INV._._evil_x.pdf")}},
         {},
         ""},
        {"naming mode 2 with the device's file name",
         {Sz("PrnOutDir", S + "/out"), Sz("PrnExType", "psa;2")},
         cRUN().ABtxt(S + "/cat/ABC12345678/0002/ABC1234567800000500020042"),
         true,
         {{"spool/outdir/!orvik_0000000042_13_0.bin", kDriverOutput},
          {"spool/outdir/!orvik_0000000042_13_0.say", Say(S + "/out/ABC1234567800000500020042.psa")}},
         {},
         ""},
        {"a queued file kept only as its gzip copy",
         {Sz("PrnOutDir", S + "/out"), Sz("PrnExType", "pdf"), Dw("PrnOutZip", 1)},
         {},
         true,
         {{"spool/outdir/!orvik_0000000042_14_0.bin.gz", "<gzip>"},
          {"spool/outdir/!orvik_0000000042_14_0.say", Say(S + "/out/!orvik_0000000042_14_0.pdf")}},
         {},
         ""},
        {"an output folder without an extension prints", {Sz("PrnOutDir", S + "/out")}, {}, true, {}, {}, ""},
    };
    std::vector<std::string> lines;
    for (std::size_t i = 0; i < std::size(cases); ++i) {
        const std::string key = "maps\\" + std::to_string(i + 1);
        lines.push_back(Key(key));
        // The third case also names "\\RDBMS" but gets no source: with neither a source folder nor
        // an output folder the target has no folder, and the pages go to the printer.
        if (i == 0 || i == 1)
            lines.push_back(Dw("TxtDbPref", 2));
        lines.push_back(Key(key + "\\Master"));
        lines.push_back(Sz("Printer", "orvik_targets"));
        lines.insert(lines.end(), cases[i].action.begin(), cases[i].action.end());
    }
    SeedBase(lines);

    for (std::size_t i = 0; i < std::size(cases); ++i) {
        const Case& c = cases[i];
        SCOPED_TRACE(c.name);
        cOUTPUTTARGET target;
        auto thread = Thread(static_cast<int>(i + 1), c.run, target);
        // Taken after Thread has written the working file and the note, so these do not count as
        // output, while a note that the run removes shows up as missing afterwards.
        const auto before = Files();
        // The day log grows over all cases, so only the lines added by this run are counted.
        const int lines_before = c.line.empty() ? 0 : CountLog(c.line);
        EXPECT_EQ(Run(*thread, target), c.result);
        const auto after = Files();

        std::map<std::string, std::string> written;
        // A file counts as written when it is new or its content has changed; an overwrite with
        // equal bytes is not noticed.
        for (const auto& [path, content] : after) {
            const auto old = before.find(path);
            if (old == before.end() || old->second != content)
                written[path] = content;
        }
        std::vector<std::string> removed;
        for (const auto& [path, content] : before)
            if (!after.count(path))
                removed.push_back(path);
        for (auto& [path, content] : written) {
            // The packed bytes are not compared as they are: the file is unpacked, its text
            // checked against the driver's output, and the entry replaced by "<gzip>" to match the
            // table.
            if (path.size() > 3 && path.compare(path.size() - 3, 3, ".gz") == 0) {
                const std::string plain = scratch_ / "gunzipped";
                EXPECT_TRUE(GunzipFile(platform::WideFrom1253(scratch_ / path), platform::WideFrom1253(plain)));
                EXPECT_EQ(ReadFileText(plain), kDriverOutput);
                fs::remove(plain);
                content = "<gzip>";
            }
        }
        EXPECT_EQ(written, c.written);
        EXPECT_EQ(removed, c.removed);
        if (!c.line.empty()) {
            EXPECT_EQ(CountLog(c.line) - lines_before, 1) << DayLog();
        }
        // Printed on the printer exactly when nothing was written.
        EXPECT_EQ(target.OutputPath.empty(), !c.result || c.written.empty());
    }
}

TEST_F(Targets, AnExtensionWithAndWithoutItsDotGivesTheSamePath)
{
    // Both definitions use source 2, so the dot of the extension is the difference under test.
    SeedBase({Key("maps\\1"), Dw("TxtDbPref", 2), Key("maps\\1\\Master"), Sz("Printer", "orvik_targets"),
              Sz("ServerIp", "\\\\RDBMS"), Sz("PrnExType", ".pdf"), Key("maps\\2"), Dw("TxtDbPref", 2),
              Key("maps\\2\\Master"), Sz("Printer", "orvik_targets"), Sz("ServerIp", "\\\\RDBMS"),
              Sz("PrnExType", "pdf")});
    std::string paths[2];
    for (int n = 1; n <= 2; ++n) {
        cOUTPUTTARGET target;
        auto thread = Thread(n, {}, target);
        // Replaces the name given by Thread, which holds the definition's index and would make the
        // two paths differ for another reason.
        target.OutName = "doc";
        ASSERT_TRUE(thread->SelectOutputTarget(target));
        ASSERT_TRUE(thread->SetUpOutputFile(target));
        paths[n - 1] = target.OutputPath;
    }
    EXPECT_EQ(paths[0], scratch_ / "rdbms/2/doc.pdf");
    EXPECT_EQ(paths[1], paths[0]);
}

// Output folders that cannot be made end the run (the dispatch keeps the
// document for a later try); they never send the pages to the printer.
TEST_F(Targets, AnOutputFolderThatCannotBeMadeFailsTheActionInsteadOfPrintingOnPaper)
{
    SeedBase({Key("maps\\1"), Key("maps\\1\\Master"), Sz("Printer", "orvik_targets"),
              Sz("PrnOutDir", scratch_ / "out"), Sz("PrnExType", "pdf"), Key("maps\\2"), Key("maps\\2\\Master"),
              Sz("Printer", "orvik_targets"), Sz("ServerIp", "\\\\EINVFOREIGN")});
    // A file where the queue and the catalog's mail folder belong.
    WriteFileText(Spool() + "/outdir", "in the way");
    // The catalog folder itself is there; only its "mail" entry is a file, so the failure comes
    // from making that last folder.
    fs::create_directories(scratch_ / "cat");
    WriteFileText(scratch_ / "cat/mail", "in the way");

    cOUTPUTTARGET queued;
    auto queue_thread = Thread(1, {}, queued);
    // For the queue the selection only names the folder and the set-up makes it. The failure
    // therefore comes one step later than for the fiscal target, whose selection makes the folder
    // itself.
    EXPECT_TRUE(queue_thread->SelectOutputTarget(queued));
    EXPECT_FALSE(queue_thread->SetUpOutputFile(queued));
    EXPECT_EQ(queued.OutputPath, "");
    EXPECT_EQ(CountLog("Could not create folder " + Spool() + "/outdir"), 1);

    cOUTPUTTARGET fiscal;
    auto fiscal_thread = Thread(2, cRUN().Foreign().Signed(kSignature), fiscal);
    EXPECT_FALSE(fiscal_thread->SelectOutputTarget(fiscal));
    EXPECT_EQ(CountLog("Could not create folder: " + scratch_ / "cat/mail"), 1);
}

TEST_F(Targets, ADescriptionThatCannotBeWrittenEndsTheRun)
{
    SeedBase({Key("maps\\1"), Key("maps\\1\\Master"), Sz("Printer", "orvik_targets"),
              Sz("PrnOutDir", scratch_ / "out"), Sz("PrnExType", "pdf")});
    // A folder in the place of the description.
    fs::create_directories(Spool() + "/outdir/!orvik_0000000042_0_0.say/busy");
    cOUTPUTTARGET target;
    auto thread = Thread(1, {}, target);
    ASSERT_TRUE(thread->SelectOutputTarget(target));
    // The text reaches the temporary file, but the rename cannot replace a folder that is not
    // empty; WriteFileWhole then removes the temporary file.
    EXPECT_FALSE(thread->SetUpOutputFile(target));
    // OutputPath is assigned last, after the description is in place, so a failure leaves it
    // empty.
    EXPECT_EQ(target.OutputPath, "");
    EXPECT_TRUE(LogHasInOrder({"Could not write to !orvik_0000000042_0_0, error: "}));
    EXPECT_FALSE(Exists(Spool() + "/outdir/!orvik_0000000042_0_0.say.tmp"));
}

// A description was written through a link planted under its temporary
// name in the output queue.
TEST_F(Targets, ALinkPlantedInTheOutputQueueIsNotWrittenThrough)
{
    SeedBase({Key("maps\\1"), Key("maps\\1\\Master"), Sz("Printer", "orvik_targets"),
              Sz("PrnOutDir", scratch_ / "out"), Sz("PrnExType", "pdf")});
    const std::string victim = scratch_ / "victim";
    WriteFileText(victim, "keep");
    fs::create_directories(Spool() + "/outdir");
    // The link stands at the temporary name that WriteFileWhole opens, not at the final ".say"
    // name. The refusal is thus expected from the write, with its "Could not write to" message,
    // and not from the name check, which would log "does not stay in".
    fs::create_symlink(victim, Spool() + "/outdir/!orvik_0000000042_0_0.say.tmp");
    cOUTPUTTARGET target;
    auto thread = Thread(1, {}, target);
    ASSERT_TRUE(thread->SelectOutputTarget(target));
    EXPECT_FALSE(thread->SetUpOutputFile(target));
    EXPECT_EQ(ReadFileText(victim), "keep");
    EXPECT_TRUE(LogHasInOrder({"Could not write to !orvik_0000000042_0_0, error: "}));
}

// --- Composed prints that the printer's driver writes into a file ----------------

namespace {

// Here the print thread really runs: Resume starts it, and the selection, the driver's output and
// the finish happen inside it, against the queues of the private CUPS scheduler.
class TargetPrints : public Targets {
protected:
    void SetUp() override
    {
        Targets::SetUp();
        // Without a server named in CUPS_SERVER the set-up stops here, before the purge touches a
        // queue.
        ASSERT_FALSE(CupsServiceEnv("CUPS_SERVER").empty());
        // orvik_targets is shared with the raw road tests, which run at the
        // same time: its jobs are theirs.
        CupsPurgeQueue("orvik_targets_ps");
    }

    bool Print(int n, const std::string& document)
    {
        // Thread fills a target for the cases that drive the steps by hand; the running print
        // thread does not see this one.
        cOUTPUTTARGET unused;
        auto thread = Thread(n, cRUN().Document(document), unused);
        thread->Resume();
        // PrintResult comes from the other thread, so DoneEvent is awaited before it is read.
        EXPECT_EQ(thread->DoneEvent->WaitFor(60000), platform::WAIT_OBJECT_0);
        return thread->PrintResult;
    }
};

} // namespace

TEST_F(TargetPrints, AQueuedDocumentIsThePrintersPdfWithItsDescription)
{
    SeedBase({Key("maps\\1"), Key("maps\\1\\Master"), Sz("Printer", "orvik_targets"), Sz("RawTextInfo", "YES"),
              Sz("PrnOutDir", scratch_ / "out"), Sz("PrnExType", "pdf")});
    ASSERT_TRUE(Print(1, "INVOICE 42\r\nTOTAL 12,50\r\n"));

    const std::string bin = ReadFileText(Spool() + "/outdir/!orvik_0000000042_0_0.bin");
    ASSERT_EQ(bin.rfind("%PDF-", 0), 0u);
    // poppler reads from bin's own buffer without copying it, so bin has to outlive doc; the order
    // of declaration sees to that.
    std::unique_ptr<poppler::document> doc(
        poppler::document::load_from_raw_data(bin.data(), static_cast<int>(bin.size())));
    ASSERT_TRUE(doc);
    std::unique_ptr<poppler::page> page(doc->create_page(0));
    const auto text = page->text().to_utf8();
    EXPECT_NE(std::string(text.begin(), text.end()).find("TOTAL 12,50"), std::string::npos);
    EXPECT_EQ(ReadFileText(Spool() + "/outdir/!orvik_0000000042_0_0.say"),
              Say(scratch_ / "out/!orvik_0000000042_0_0.pdf"));
    // Nothing went to the printer.
    for (auto job : CupsQueueJobs("orvik_targets"))
        EXPECT_NE(job["job-name"], "!orvik_0000000042_0_0");
    EXPECT_TRUE(LogHasInOrder({"Printing to file: " + Spool() + "/outdir/!orvik_0000000042_0_0.bin"}));
}

TEST_F(TargetPrints, APostScriptPrinterWritesTheFiscalJobAsPostScript)
{
    SeedBase({Key("maps\\1"), Key("maps\\1\\Master"), Sz("Printer", "orvik_targets_ps"), Sz("RawTextInfo", "YES"),
              Sz("ServerIp", "\\\\EINVFOREIGN")});
    // Print cannot be used here, since its run has neither a signature nor the foreign flag, and
    // both are needed for the fiscal folder.
    cOUTPUTTARGET unused;
    auto thread = Thread(1, cRUN().Foreign().Signed(kSignature), unused);
    thread->Resume();
    ASSERT_EQ(thread->DoneEvent->WaitFor(60000), platform::WAIT_OBJECT_0);
    ASSERT_TRUE(thread->PrintResult) << DayLog();
    const std::string job = scratch_ / ("cat/mail/" + kSignature.substr(40));
    // These four bytes decide in ProcessMailDir whether the job is converted or only moved.
    EXPECT_EQ(ReadFileText(job + ".bx3").rfind("%!PS", 0), 0u);
    // No recipients are set, so the ".snd" file holds no address and the level -1, and the ".dbe"
    // file below has no EMAIL line.
    EXPECT_EQ(ReadFileText(job + ".snd"), "SecurityLevel=-1");
    EXPECT_EQ(ReadFileText(Folder(1) + "/!orvik_0000000042.dbe"), "SIGNATURE=" + kSignature + "\r\n");
    // SetUp has purged this queue, so a count of 0 shows that the driver's output went to the file
    // alone.
    EXPECT_EQ(CupsJobCount("orvik_targets_ps"), 0);
}

// The whole road in the running processor: a captured document that passes
// the e-invoice check is printed by a PostScript printer into the fiscal
// mail folder with its hand-off files, and the PostScript-to-PDF thread
// turns the job into the ".bi3" that the spooler collects.
TEST_F(TargetPrints, AForeignEinvoiceBecomesTheSpoolersPdfJobInTheRunningProcessor)
{
    const std::string form = scratch_ / "einvoice.xml";
    WriteFileText(form, "<?xml version=\"1.0\" encoding=\"utf-8\"?>\n<orvik>\n"
                        "<Source FieldName=\"NUMBER\" Line=\"1\" Col=\"1\" Width=\"10\"/>\n"
                        "<Source Special_Meaning=\"Email\" Line=\"2\" Col=\"8\" Width=\"40\"/>\n"
                        "<Source Special_Meaning=\"Signature\" Line=\"4\" Col=\"1\" Width=\"80\"/>\n"
                        "</orvik>\n");
    // The signature as it is printed, with blanks between its parts; taken out, they leave
    // kSignature, which the hand-off files are expected to hold.
    const std::string line = kSignature.substr(0, 40) + " 0042 00001234 0000056789 ABC12345678";
    SeedBase({Dw("RestWaitTime", 1), Key("maps\\1"), Key("maps\\1\\Master"), Sz("Printer", "orvik_targets_ps"),
              Sz("RawTextInfo", "YES"), Sz("ServerIp", "\\\\EINVFOREIGN:10.0.0.1"), Sz("XmlFile", form)});
    ResetEnv();
    WriteFileText(Folder(1) + "/orvik_0000000091.txt",
                  "INVOICE 91\r\nEmail: buyer@shop.gr\r\nTOTAL 12,50\r\n" + line + "\r\n");
    StartProgram("orvikex");

    const std::string job = scratch_ / ("cat/mail/" + kSignature.substr(40));
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(60);
    // Converted, and its PostScript gone.
    while ((!Exists(job + ".bi3") || Exists(job + ".bx3")) && std::chrono::steady_clock::now() < deadline)
        std::this_thread::sleep_for(std::chrono::milliseconds(50));
    ASSERT_TRUE(Exists(job + ".bi3")) << DayLog();
    const std::string pdf = ReadFileText(job + ".bi3");
    ASSERT_EQ(pdf.rfind("%PDF-", 0), 0u);
    std::unique_ptr<poppler::document> doc(
        poppler::document::load_from_raw_data(pdf.data(), static_cast<int>(pdf.size())));
    ASSERT_TRUE(doc);
    std::unique_ptr<poppler::page> page(doc->create_page(0));
    const auto text = page->text().to_utf8();
    const std::string words(text.begin(), text.end());
    EXPECT_NE(words.find("INVOICE"), std::string::npos) << words;
    EXPECT_NE(words.find("buyer@shop.gr"), std::string::npos) << words;
    EXPECT_FALSE(Exists(job + ".bx3"));
    // The mail folder pass takes only "*.bx3" files, so the ".snd" and ".idx" files stay beside
    // the ".bi3" as the print wrote them.
    EXPECT_EQ(ReadFileText(job + ".snd"), "buyer@shop.gr\r\nSecurityLevel=-1");
    EXPECT_EQ(ReadFileText(job + ".idx"), "NUMBER=INVOICE 91\r\nSIGNATURE=" + kSignature + "\r\nEMAIL=buyer@shop.gr\r\n");
    EXPECT_EQ(ReadFileText(Folder(1) + "/!orvik_0000000091.dbe"),
              "SIGNATURE=" + kSignature + "\r\nEMAIL=buyer@shop.gr\r\n");
    EXPECT_FALSE(Exists(Folder(1) + "/!orvik_0000000091.tx1"));
    EXPECT_FALSE(Exists(Folder(1) + "/!orvik_0000000091.bin1"));
    EXPECT_TRUE(LogHasInOrder({"Found good for e-invoice", "Printing to file: " + job + ".bx3",
                               "Finished printing " + Folder(1) + "/!orvik_0000000091.tx1"}));
    EXPECT_EQ(CloseProgram("Orvikex.Exe"), 0);
}

TEST_F(Targets, ALinkInThePlaceOfTheOutputFileIsNotWrittenThrough)
{
    SeedBase({Key("maps\\1"), Dw("TxtDbPref", 2), Key("maps\\1\\Master"), Sz("Printer", "orvik_targets"),
              Sz("ServerIp", "\\\\RDBMS"), Sz("PrnExType", "pdf")});
    const std::string elsewhere = scratch_ / "elsewhere.pdf";
    WriteFileText(elsewhere, "not to be overwritten");
    // The folder is made in advance, so that the link can stand at "doc.pdf", the exact name that
    // "doc" and "pdf" lead to.
    fs::create_directories(scratch_ / "rdbms/2");
    fs::create_symlink(elsewhere, scratch_ / "rdbms/2/doc.pdf");
    cOUTPUTTARGET target;
    auto thread = Thread(1, {}, target);
    target.OutName = "doc";
    ASSERT_TRUE(thread->SelectOutputTarget(target));
    // Unlike a link at the temporary name of a description, this one is met by CheckPathBeneath,
    // so the set-up ends before a path is handed out for the driver.
    EXPECT_FALSE(thread->SetUpOutputFile(target));
    EXPECT_EQ(target.OutputPath, "");
    EXPECT_EQ(ReadFileText(elsewhere), "not to be overwritten");
    EXPECT_TRUE(LogHasInOrder({"The output name doc.pdf of " + Folder(1) + "/!orvik_0000000042.tx1 does not stay in " +
                               scratch_ / "rdbms/2/"}));
}
