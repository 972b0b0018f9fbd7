// The fiscal signature of a document, the fiscal and e-invoice checks of
// its record, the signing device's files, and the hand-off files written
// from the record; the e-mail look-up of e-invoice fields on the MariaDB
// server of the test services.
#include "platform/base/text.h"
#include "platform/tests/dbtest.h"
#include "processor/document/filedata.h"
#include "processor/fiscal/handoff.h"
#include "processor/fiscal/signature.h"
#include "processor/tests/processor_fixture.h"
#include "support/decode/pcl.h"
#include "support/forms/xmlpage.h"

#include <filesystem>

namespace {

// A printed signature line of device serial (3 letters, 8 digits).
std::string SignatureLine(const std::string& serial = "ABC12345678", const std::string& hex =
                                                                          "0123456789ABCDEF0123456789ABCDEF01234567")
{
    // The 26 characters in the middle put the serial at offset 66 and make 77 in all, provided hex
    // has 40 characters and serial 11. Test cases that pass other parts keep these lengths, so
    // FindSig has to refuse them for their characters and not for their size.
    return hex + " 0042 00001234 0000056789 " + serial;
}
// The same without its blanks, as a record keeps it.
std::string Signature(const std::string& serial = "ABC12345678")
{
    std::string line = SignatureLine(serial);
    // Offsets after this, as the replace and index calls in the tests use them: hexadecimal digits
    // 0-39, the 4 digits 40-43, the 8 digits 44-51, the 10 digits 52-61, the serial 62-72.
    line.erase(std::remove(line.begin(), line.end(), ' '), line.end());
    return line;
}

cOBJECT& Add(cXMLPAGEDATA& form, std::uint8_t kind, std::map<std::string, std::string> properties)
{
    cOBJECT& object = *form.AddObject(kind);
    object.Properties = std::move(properties);
    return object;
}

// A Source object of a special meaning on line, from column col.
cOBJECT& Special(cXMLPAGEDATA& form, const std::string& meaning, int line, int col = 1, int width = 90)
{
    return Add(form, OBJ_SOURCE,
               {{"Line", std::to_string(line)},
                {"Col", std::to_string(col)},
                {"Width", std::to_string(width)},
                {"Special_Meaning", meaning}});
}

// Parses bytes into the commands that CheckEinvoicePcl takes. Pass the same bytes to Record(),
// because that check takes the addresses from the commands but the signature from the record's
// file.
std::vector<cPCLCOMMAND> Pcl(const std::string& bytes)
{
    platform::TMemoryStream stream;
    stream.Write(bytes.data(), static_cast<std::int64_t>(bytes.size()));
    std::vector<cPCLCOMMAND> commands;
    ParsePclStream(stream, commands, 0);
    return commands;
}

// Adds the lock of the forwarding log to ProcessorTest, with helpers for device settings, catalog
// folders and records. Record() writes to one fixed file name, so a check that reads the document
// has to run before the next Record() replaces its bytes.
class Fiscal : public ProcessorTest {
protected:
    void SetUp() override
    {
        ProcessorTest::SetUp();
        LogEafdssLock = &fwd_lock_;
    }
    void TearDown() override
    {
        // The lock is a member of this fixture, so the pointer is cleared before the fixture goes;
        // otherwise it would point at a destroyed object in the next test.
        LogEafdssLock = nullptr;
        ProcessorTest::TearDown();
    }

    // The environment with the EAFDSS map (serial -> catalog) and the client
    // save folder.
    cENVIRON& Devices(const std::map<std::string, std::string>& devices, const std::string& client_save_dir = "")
    {
        std::vector<std::string> lines{Key("EAFDSS")};
        for (const auto& [serial, folder] : devices)
            lines.push_back(Sz(serial, folder));
        // The map is seeded before Env() is called, while the client save folder is set on the
        // settings afterwards. A test can therefore change that folder per case and keep the map.
        Seed(lines);
        cENVIRON& env = Env();
        env.UpdateSettings([&](cSETTINGS& s) { s.ClientSaveDir = client_save_dir; });
        return env;
    }

    // A record of action 1 (of actions printers) loaded from a document
    // file with the bytes.
    cFILEDATA Record(const std::string& bytes, std::vector<std::string> printers = {"orvik_print"},
                     int email_finding = 0)
    {
        cIFKEYMAP definition(1);
        // One action per printer, so the number of printers decides which action numbers exist.
        // The record itself is of action 1, in line with the file's ".tx1" ending.
        for (std::size_t i = 0; i < printers.size(); ++i) {
            cPRACTION action(ActionPositionName(i));
            action.Printer = platform::WideFrom1253(printers[i]);
            action.EmailFinding = email_finding;
            definition.Actions.push_back(action);
        }
        const std::string file = Folder(1) + "/!orvik_0000000042.tx1";
        WriteFileText(file, bytes);
        return cFILEDATA(file, definition, 1);
    }

    std::string FwdLog() const { return ReadFileText(DataDir() + "/EafdssFwd.log"); }
    std::string Catalog(const std::string& name) const
    {
        const std::string folder = scratch_ / name;
        std::filesystem::create_directories(folder);
        return folder;
    }

    platform::TCriticalSection fwd_lock_;
};

} // namespace

// Runs FindSig on plain strings without the fixture. The refused cases each break one rule of the
// format; the accepted ones move the line to the start, middle and end of the text. For the false
// start, the window at offset 0 has the hexadecimal digit "7" where the first blank belongs, so
// the search must go on to offset 1.
TEST(FindSig, FindsTheFirstLineThatASigningDevicePrints)
{
    const std::string line = SignatureLine();
    struct Case {
        const char* name;
        std::string text;
        std::string found;
    } cases[] = {
        {"a line inside a document", "TOTAL 12,50\r\n" + line + "\r\nTHANK YOU\r\n", line},
        {"the line's last character is the text's last byte", "TOTAL\r\n" + line, line},
        {"the line is the whole text", line, line},
        {"one character short", line.substr(0, 76), ""},
        {"a small letter among the hexadecimal digits", "x" + SignatureLine("ABC12345678", "0123456789abcdef0123456789ABCDEF01234567"),
         ""},
        {"a G among the hexadecimal digits", SignatureLine("ABC12345678", "G123456789ABCDEF0123456789ABCDEF01234567"), ""},
        {"letters in the serial's digit part", SignatureLine("ABC1234567X"), ""},
        {"small letters in the serial's letter part", SignatureLine("abc12345678"), ""},
        {"Greek capitals in the serial's letter part", SignatureLine(platform::G("ΑΒΓ") + "12345678"), ""},
        {"a letter in the 4-digit group", line.substr(0, 41) + "0O42" + line.substr(45), ""},
        {"a blank out of place", line.substr(0, 40) + "00042" + line.substr(45), ""},
        {"the first of two lines", line + "\r\n" + SignatureLine("XYZ00000001"), line},
        {"a false start just before the line", "0" + line, line},
        {"no text", "", ""},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(FindSig(c.text), c.found);
    }
}

TEST_F(Fiscal, TheSignatureOfAFileIsItsLineWithoutBlanks)
{
    const std::string file = scratch_ / "signed.prn";
    // Escape sequences before the line and a form feed right after it show that the raw bytes are
    // searched, with no need for line ends around the signature.
    WriteFileText(file, "\x1b(s3B INVOICE\r\n" + SignatureLine() + "\x0c");
    EXPECT_EQ(GetStreamSignature(file), Signature());
    EXPECT_EQ(Signature().size(), 73u);
    WriteFileText(file, "INVOICE without a signature\r\n");
    EXPECT_EQ(GetStreamSignature(file), "");
    EXPECT_EQ(GetStreamSignature(scratch_ / "missing.prn"), "");
    // Covers both empty results above: neither the file without a signature nor the missing one
    // may leave a line in the day log.
    EXPECT_EQ(DayLog(), "");
}

// Puts one forbidden character or string in a different part of a valid signature each time: "../"
// in the serial's letters, "/" in the 4-digit group, a blank in the hexadecimal digits. The first
// three keep the length at 73, so the character checks must catch them; the added "123" makes 76
// and fails on length.
TEST_F(Fiscal, ASignatureNamesFilesOnlyWhenADeviceCouldHavePrintedIt)
{
    std::string bad_serial = Signature();
    bad_serial.replace(62, 3, "../");
    std::string slash = Signature();
    slash[41] = '/';
    std::string blank = Signature();
    blank[10] = ' ';
    EXPECT_TRUE(IsPathSignature(Signature()));
    EXPECT_TRUE(IsPathSignature(Signature("abc12345678"))) << "the serial is looked up in capitals";
    EXPECT_FALSE(IsPathSignature(bad_serial));
    EXPECT_FALSE(IsPathSignature(slash));
    EXPECT_FALSE(IsPathSignature(blank));
    EXPECT_FALSE(IsPathSignature(Signature() + "123"));
    EXPECT_EQ(DeviceSerial(Signature("abc12345678")), "ABC12345678");
}

// Runs the forwarding check and the e-invoice check on the same document for different device
// settings. The catalog decides the result, while the signature and the recipient are expected in
// the record even when the check fails.
TEST_F(Fiscal, TheTextChecksFindRecipientsAndASignatureWithACatalog)
{
    const std::string client = Catalog("client");
    const std::string device = Catalog("device");
    Devices({{"ABC12345678", device}, {"EMP00000001", ""}});

    cXMLPAGEDATA form;
    Special(form, "Email", 2, 10, 40);
    // Two Signature fields split the line at column 41, so the check has to join them to get the
    // whole signature. The second one starts with the blank after the hexadecimal digits.
    Special(form, "Signature", 4, 1, 40);
    Special(form, "Signature", 4, 41, 40);
    const std::string body = "INVOICE 42\r\nE-mail:  buyer@shop.gr  \r\nTOTAL 12,50\r\n";

    struct Case {
        const char* name;
        std::string serial;
        std::string client_save_dir;
        bool eafdss;
        bool einvoice;
        std::vector<std::string> lines; // of the day log
    } cases[] = {
        {"a device of the map", "ABC12345678", "", true, true, {}},
        {"a serial in small letters is looked up in capitals", "abc12345678", "", true, true, {}},
        {"an empty entry falls back to the client save folder", "EMP00000001", client, true, true, {}},
        {"an empty entry and no client save folder", "EMP00000001", "", false, false,
         {"Missing EAFDSS configuration for EMP00000001"}},
        {"a device not in the map", "XYZ00000009", "", false, false, {"Missing EAFDSS configuration for XYZ00000009"}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // Replaces the folder left by the case before; an empty one takes the fallback away, which
        // is what makes the fourth case fail.
        Env().UpdateSettings([&](cSETTINGS& s) { s.ClientSaveDir = c.client_save_dir; });
        const std::string document = body + SignatureLine(c.serial) + "\r\n";

        // Both logs grow from case to case, so their text is kept here and the searches below
        // start behind it. A line from an earlier case can't satisfy a later one.
        const std::string log_before = DayLog();
        const std::string fwd_before = FwdLog();
        cFILEDATA eafdss = Record(document);
        EXPECT_EQ(eafdss.CheckEafdssText(form), c.eafdss);
        EXPECT_EQ(eafdss.Signature, Signature(c.serial));
        EXPECT_EQ(eafdss.Recipients, (std::map<std::string, std::int32_t>{{"buyer@shop.gr", -1}}));
        if (!c.eafdss) {
            // To both logs.
            EXPECT_NE(DayLog().find(c.lines[0], log_before.size()), std::string::npos);
            EXPECT_NE(FwdLog().find(c.lines[0], fwd_before.size()), std::string::npos);
        }

        // A fresh record, so that nothing the forwarding check stored can help the e-invoice
        // check.
        cFILEDATA einvoice = Record(document);
        EXPECT_EQ(einvoice.CheckEinvoiceText(form, 0), c.einvoice);
        EXPECT_EQ(einvoice.EinvoiceReady, c.einvoice);
        // Holds what both checks added, since log_before was taken ahead of the first one.
        const std::string added = DayLog().substr(log_before.size());
        EXPECT_EQ(added.find("Missing EAFDSS configuration") != std::string::npos, !c.lines.empty()) << added;
    }
}

// Walks through the conditions of an e-invoice. With email_finding 0 an address must come from the
// Email field, with 1 the words of other fields count too, and with 2 a document without any
// address passes. The signature is still required then, except for the action that prints to
// "\\Provider".
TEST_F(Fiscal, TheEinvoiceTextCheckRefusesWhatIsNoEinvoice)
{
    Devices({{"ABC12345678", Catalog("device")}});
    cXMLPAGEDATA form;
    Special(form, "Email", 1, 1, 40);
    Special(form, "Signature", 3);
    Add(form, OBJ_SOURCE, {{"Line", "2"}, {"Col", "1"}, {"Width", "60"}, {"FieldName", "NOTE"}});

    struct Case {
        const char* name;
        std::string document;
        std::vector<std::string> printers;
        int email_finding;
        std::int32_t action;
        bool ready;
        std::string line;
        std::map<std::string, std::int32_t> recipients;
    } cases[] = {
        {"no recipients", "nobody\r\n\r\n" + SignatureLine() + "\r\n", {"p"}, 0, 1, false, "No emails in Invoice", {}},
        {"no recipients, and none needed", "nobody\r\n\r\n" + SignatureLine() + "\r\n", {"p"}, 2, 1, true, "", {}},
        {"no recipients and none needed, but no signature", "nobody\r\n", {"p"}, 2, 1, false,
         "Signature for E-Invoice empty or not 73 chars.", {}},
        {"addresses among the words of any field", "nobody\r\nsend to a@bc.de and x@mail.example.gr.\r\n", {"p"}, 1,
         1, false, "Signature for E-Invoice empty or not 73 chars.",
         {{"a@bc.de", -1}, {"x@mail.example.gr.", -1}}},
        {"a word with too little between \"@\" and \".\"", "nobody\r\nsend to a@b.cd\r\n", {"p"}, 1, 1, false,
         "No emails in Invoice", {}},
        {"the provider needs no signature", "buyer@shop.gr\r\n", {"p", "\\\\Provider"}, 0, 2, true, "",
         {{"buyer@shop.gr", -1}}},
        {"a signature of 72 characters", "buyer@shop.gr\r\n\r\n" + SignatureLine().substr(0, 76) + "\r\n", {"p"}, 0, 1,
         false, "Signature for E-Invoice empty or not 73 chars.", {{"buyer@shop.gr", -1}}},
        {"an action that is not there", "buyer@shop.gr\r\n", {"p"}, 0, 2, false, "Index 2 not found (count by 1,2,...)",
         {}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        cIFKEYMAP definition(1);
        for (const std::string& printer : c.printers) {
            cPRACTION action("Master");
            action.Printer = platform::WideFrom1253(printer);
            action.EmailFinding = c.email_finding;
            definition.Actions.push_back(action);
        }
        // The ending follows the action number, so action 2 reads a ".tx2" file. The case with one
        // printer and action 2 asks for an action that the definition lacks.
        const std::string file = Folder(1) + "/!orvik_0000000042.tx" + std::to_string(c.action);
        WriteFileText(file, c.document);
        cFILEDATA record(file, definition, c.action);
        // Counted after the record is built and compared as a difference: the signature message is
        // expected in three cases, and the new line must come from the check itself.
        const int before = c.line.empty() ? 0 : CountLog(c.line);
        EXPECT_EQ(record.CheckEinvoiceText(form, 0), c.ready);
        EXPECT_EQ(record.EinvoiceReady, c.ready);
        EXPECT_EQ(record.Recipients, c.recipients);
        if (!c.line.empty()) {
            EXPECT_EQ(CountLog(c.line) - before, 1) << DayLog();
        }
    }
}

// Feeds the checks PCL in which cursor moves separate the text runs. The e-invoice check gets the
// parsed commands as well as the file; the forwarding check has no such argument and gets by with
// the record alone.
TEST_F(Fiscal, ThePclChecksReadTheSignatureFromTheFileAndAddressesFromTheTextRuns)
{
    Devices({{"ABC12345678", Catalog("device")}});
    const std::string E = "\x1b";
    // Each run tests one rule: a label with an address, an address with a "." before its "@", a
    // job language line with an "@", and the signature as the last run before the form feed.
    const std::string signed_pcl = E + "E" + E + "&a100V" + "Email: buyer@shop.gr" + E + "&a200V" + "a.b@x.gr" + E +
                                   "&a300V" + "@PJL x@y.example" + E + "*p300Y" + SignatureLine() + "\x0c";
    cFILEDATA record = Record(signed_pcl);
    ASSERT_TRUE(record.CheckEinvoicePcl(Pcl(signed_pcl)));
    EXPECT_TRUE(record.EinvoiceReady);
    EXPECT_EQ(record.Signature, Signature());
    // The label and the address are one recipient; an address with a "."
    // before its "@" is none; job language is no text.
    EXPECT_EQ(record.Recipients, (std::map<std::string, std::int32_t>{{"Email: buyer@shop.gr", -1}}));

    cFILEDATA eafdss = Record(signed_pcl);
    EXPECT_TRUE(eafdss.CheckEafdssPcl());
    EXPECT_EQ(eafdss.Signature, Signature());

    // A signature set before of 76 characters passes the forwarding check.
    cFILEDATA longer = Record("no signature in the file");
    // IsPathSignature refuses this same 76-character value, so passing the forwarding check does
    // not make a signature fit to name files. The file has no signature, which shows that the one
    // already set is used.
    longer.Signature = Signature() + "123";
    EXPECT_TRUE(longer.CheckEafdssPcl());
    cFILEDATA unsigned_pcl = Record("INVOICE buyer@shop.gr\x0c");
    EXPECT_FALSE(unsigned_pcl.CheckEafdssPcl());
    // The run has an address, so the missing signature is what stops this check.
    EXPECT_FALSE(unsigned_pcl.CheckEinvoicePcl(Pcl("INVOICE buyer@shop.gr\x0c")));
    EXPECT_TRUE(LogHasInOrder({"Signature for E-Invoice empty or not 73 chars."}));
    // This document lacks an address and a signature alike, and the missing address is expected in
    // the log.
    cFILEDATA no_address = Record("INVOICE without addresses\x0c");
    EXPECT_FALSE(no_address.CheckEinvoicePcl(Pcl("INVOICE without addresses\x0c")));
    EXPECT_TRUE(LogHasInOrder({"No emails in Invoice"}));
}

// Builds a catalog with several Z folders and checks which one FindABtxt settles on, then the ways
// it can fail. Success sets ABtxtBase to the path without "_a.txt"; failure leaves it empty.
TEST_F(Fiscal, TheDevicesFilesAreFoundInTheNewestZFolderThatHasThem)
{
    const std::string catalog = Catalog("device");
    Devices({{"ABC12345678", catalog}, {"ABC00000000", catalog}});
    // The file of a document: serial, characters 53-58 of the signature,
    // the Z folder's name, characters 41-44, "_a.txt".
    const std::string stem = "ABC12345678000005";
    // "0003" has the highest number but gets no matching file, so the search must step back to
    // "0002". "002" has a file that carries its own name, yet must not win: a plain text order
    // would put it after "0003" and pick it first.
    for (const char* z : {"0001", "0002", "002", "0003"})
        std::filesystem::create_directories(catalog + "/ABC12345678/" + z);
    for (const char* z : {"0001", "0002", "002"})
        WriteFileText(catalog + "/ABC12345678/" + z + "/" + stem + z + "0042_a.txt", "a");
    WriteFileText(catalog + "/ABC12345678/0003/not a folder", "x");

    cFILEDATA record = Record("x");
    record.Signature = Signature();
    ASSERT_TRUE(record.FindABtxt());
    // With the default signature the name is made of "ABC12345678", "000005" from the ten digits
    // "0000056789", "0002" for the folder and "0042" from the 4-digit group.
    EXPECT_EQ(platform::WideTo1253(record.ABtxtBase), catalog + "/ABC12345678/0002/" + stem + "00020042");

    struct Case {
        const char* name;
        std::string signature;
        std::string line; // to both logs
    } cases[] = {
        {"no Z folder", Signature("ABC00000000"), "Could not find ABtxt (any Z) for ABC00000000"},
        {"no file in any Z folder", Signature("ABC12345678").replace(52, 1, "9"), "Could not find AB for ABC12345678"},
        {"a signature that names no file", std::string(Signature()).replace(50, 2, ".."),
         "Could not find ABtxt for ABC12345678: the signature does not name a device file"},
    };
    // The serial's folder exists but is empty, so this case tests for missing Z folders and not
    // for a missing device folder.
    std::filesystem::create_directories(catalog + "/ABC00000000");
    // The second case turns "000005" into "900005", for which no folder has a file. The third puts
    // dots at offsets 50 and 51, which are not among the characters used in the file name, and is
    // refused all the same.
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        cFILEDATA other = Record("x");
        other.Signature = c.signature;
        EXPECT_FALSE(other.FindABtxt());
        EXPECT_TRUE(other.ABtxtBase.empty());
        // Once in the day log, once in the forwarding log.
        EXPECT_EQ(CountLog(c.line), 2) << DayLog();
        EXPECT_NE(FwdLog().find(c.line), std::string::npos);
    }
    // A device without a catalog is not searched, and says nothing.
    cFILEDATA unknown = Record("x");
    // This serial is not in the map and the client save folder is empty, so FiscalCatalog has
    // nothing to return. The day log is compared whole to show that no line was added.
    unknown.Signature = Signature("QQQ00000000");
    const std::string before = DayLog();
    EXPECT_FALSE(unknown.FindABtxt());
    EXPECT_EQ(DayLog(), before);
}

// Compares the .idx, .snd and .dbe files with their exact expected contents, first for a record
// with three recipient entries, then for one with none. The .idx and .snd files go beside the
// output name; the .dbe file goes beside the record's own document.
TEST_F(Fiscal, HandOffFilesAreWrittenByteForByte)
{
    Devices({});
    cXMLPAGEDATA form;
    Add(form, OBJ_SOURCE, {{"Line", "1"}, {"Col", "1"}, {"Width", "10"}, {"FieldName", "NUMBER"}});
    Add(form, OBJ_TEXT, {{"Text", " BRANCH 7 "}, {"FieldName", "BRANCH"}});
    Add(form, OBJ_SOURCE, {{"Line", "2"}, {"Col", "1"}, {"Width", "10"}, {"FieldName", "SECRET"}});
    // The setting is in small letters and the field name in capitals, so the field must be left
    // out whatever the case. Its text "hidden" is in the document, and a missed match would show
    // up in the .idx file.
    Env().UpdateSettings([](cSETTINGS& s) { s.Neglected.insert("secret"); });

    cFILEDATA record = Record("INV 42\r\nhidden\r\n");
    record.Signature = Signature();
    // The map sorts by key, and capital "E" comes before small letters, so the "Email: ..." entry
    // is written first although it is listed last here.
    record.Recipients = {{"a@x.gr;b@y.gr", 2}, {"c@z.gr", -1}, {"Email: d@w.gr,@nobody,e@v.gr", 0}};
    const std::string output = Folder(1) + "/out/" + Signature().substr(40) + ".bx3";
    std::filesystem::create_directories(Folder(1) + "/out");
    record.WriteIdxFile(output, form);
    record.WriteSndFile(output);
    record.WriteDbeFile();
    // Cuts off the four characters of ".bx3"; the writers put their own endings in that place.
    const std::string base = output.substr(0, output.size() - 4);
    // Fields come out sorted by name, with BRANCH ahead of NUMBER although it was added later, and
    // without their outer blanks. Recipient entries stay unsplit here, and from the second one on
    // the key has a number.
    EXPECT_EQ(ReadFileText(base + ".idx"), "BRANCH=BRANCH 7\r\nNUMBER=INV 42\r\nSIGNATURE=" + Signature() +
                                               "\r\nEMAIL=Email: d@w.gr,@nobody,e@v.gr\r\nEMAIL2=a@x.gr;b@y.gr\r\n"
                                               "EMAIL3=c@z.gr\r\n");
    // Here the entries are split at "," and ";", and "@nobody" drops out because its "@" is the
    // first character. Level 2 is the highest of 0, 2 and -1 and belongs to the middle entry, so
    // taking the first or last level would fail. No line end follows it.
    EXPECT_EQ(ReadFileText(base + ".snd"), "Email: d@w.gr\r\ne@v.gr\r\na@x.gr\r\nb@y.gr\r\nc@z.gr\r\nSecurityLevel=2");
    // Unlike the .idx file, this one repeats the plain key EMAIL for each entry and holds no form
    // fields.
    EXPECT_EQ(ReadFileText(Folder(1) + "/!orvik_0000000042.dbe"),
              "SIGNATURE=" + Signature() +
                  "\r\nEMAIL=Email: d@w.gr,@nobody,e@v.gr\r\nEMAIL=a@x.gr;b@y.gr\r\nEMAIL=c@z.gr\r\n");

    // Without recipients: no address lines, level -1, no "EMAIL" line.
    cFILEDATA bare = Record("INV 43\r\n");
    bare.Signature = Signature();
    // The same output name is used again, so the shorter contents expected below also show that
    // nothing of the longer files remains.
    bare.WriteIdxFile(output, form);
    bare.WriteSndFile(output);
    EXPECT_EQ(ReadFileText(base + ".snd"), "SecurityLevel=-1");
    EXPECT_EQ(ReadFileText(base + ".idx"), "BRANCH=BRANCH 7\r\nNUMBER=INV 43\r\nSIGNATURE=" + Signature() + "\r\n");

    // A folder that is not there: logged, nothing written.
    bare.WriteSndFile(scratch_ / "none/x.bx3");
    bare.WriteIdxFile(scratch_ / "none/x.bx3", form);
    EXPECT_TRUE(LogHasInOrder({"Could not open .SND file, error 3", "Could not open .DBE file, error 3"}));
}

// Takes recipients from a database table by the text of the EInvoiceField objects. The column
// argument picks one character of the row's method code, which decides whether the address is used
// and at which level.
TEST_F(Fiscal, EinvoiceFieldsAreLookedUpInTheEmailTablesOfTheDatabase)
{
    TestDatabase db;
    // Stops the test when the database is not ready, as the statements below need it.
    ASSERT_TRUE(db.Ready());
    db.Run("CREATE TABLE ORVIK_EMAIL (FLDVALUE VARCHAR(200) NOT NULL, EMAIL VARCHAR(200) NOT NULL, "
           "EMETHOD VARCHAR(200), PRIMARY KEY (FLDVALUE))");
    db.Run("CREATE TABLE ORVIK_EGRP (GRPID INT NOT NULL, GRPNAME VARCHAR(200) NOT NULL, PRIMARY KEY (GRPID))");
    // The documents use the first row's code "N3X". The second row, with its NULL method, matches
    // no field text in this test, so its address must not turn up.
    db.Run("INSERT INTO ORVIK_EMAIL VALUES ('094019245', 'customer@firm.gr', 'N3X'), "
           "('800', 'other@firm.gr', NULL)");
    // EmailDbIdx 4 refers to the connection stored under "ADO\4"; the two numbers have to agree.
    Seed({Key(""), Dw("EmailDbIdx", 4), Sz("RdbmsTempDir", scratch_ / "rdbms"), Key("ADO\\4"), Sz("dbType", "mysql"),
          Sz("AdoCoStr", db.AdoMySql())});
    Env();

    cXMLPAGEDATA form;
    Special(form, "EInvoiceField", 1, 5, 12);
    Special(form, "EInvoiceField", 2, 5, 12);
    // The method code gives per column: 0 the spooler (-1), 1 level 3, 2 none.
    struct Case {
        std::int32_t column;
        std::map<std::string, std::int32_t> recipients;
    } cases[] = {
        {0, {{"customer@firm.gr", -1}}},
        {1, {{"customer@firm.gr", 3}}},
        {2, {}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE("column " + std::to_string(c.column));
        cFILEDATA record = Record("VAT  094019245 \r\nVAT unknown\r\n");
        record.ReadSpecialFields(form, c.column);
        EXPECT_EQ(record.Recipients, c.recipients);
    }
    // Without this, a failed query would look the same as the empty result expected for column 2.
    EXPECT_EQ(CountLog("EiReadEmail error"), 0) << DayLog();

    // Read for the e-invoice check of the third action: found by the field,
    // the check goes on to the signature.
    cFILEDATA record = Record("VAT  094019245 \r\n", {"p", "p", "p"});
    // The 1 is the column: it picks "3" from "N3X", hence level 3 below. The check still returns
    // false, because the document has no signature.
    EXPECT_FALSE(record.CheckEinvoiceText(form, 1));
    EXPECT_EQ(record.Recipients, (std::map<std::string, std::int32_t>{{"customer@firm.gr", 3}}));
    EXPECT_TRUE(LogHasInOrder({"Signature for E-Invoice empty or not 73 chars."}));
}
