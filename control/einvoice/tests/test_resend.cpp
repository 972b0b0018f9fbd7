// Resending a signed document as an e-invoice: the signature split, the
// checks before sending, the catalog, the path in the mail folder, the
// recipients and the job pair written there.
#include "control/einvoice/resend/einvresend.h"

#include "platform/tests/scratch.h"
#include "support/text/regex.h"

#include <gtest/gtest.h>

#include <fstream>
#include <iterator>

namespace {

// A signature of 73 characters: 40 of the signature proper, daily 0012,
// progressive 00000345, 2612171530 (17 Dec 2026 15:30), device ABC12345678.
const std::string kSig = std::string(40, 'S') + "0012" + "00000345" + "2612171530" + "ABC12345678";

// One device with a folder, one whose folder is empty, and the client folder used as fallback. The
// client folder ends in a slash and the device folder does not; the expected paths have a single
// slash before "mail" in both cases.
cEINVCATALOGS Catalogs()
{
    cEINVCATALOGS c;
    c.Devices["ABC12345678"] = "/spool/abc";
    c.Devices["EMPTY000000"] = "";
    c.ClientSaveDir = "/spool/client/";
    return c;
}

// The first 40 characters are skipped, then come 4, 8, 10 and 11 characters, 73 in total.
TEST(SplitSignature, PartsByPosition)
{
    const cEINVSIGNATURE p = SplitSignature(kSig);
    EXPECT_EQ(p.Eafdss, "ABC12345678");
    EXPECT_EQ(p.Daily, "0012");
    EXPECT_EQ(p.Progressive, "00000345");
    EXPECT_EQ(p.DateTime, "2612171530");
}

TEST(SplitSignature, BlanksBetweenGroupsSplitTheSame)
{
    // Spaces, a tab and a line break stand between the groups, two of them in a row in places;
    // none may shift the positions of the parts.
    const std::string spaced = std::string(40, 'S') + " 0012\t00000345 \r\n2612171530  ABC12345678";
    const cEINVSIGNATURE p = SplitSignature(spaced);
    const cEINVSIGNATURE q = SplitSignature(kSig);
    EXPECT_EQ(p.Eafdss, q.Eafdss);
    EXPECT_EQ(p.Daily, q.Daily);
    EXPECT_EQ(p.Progressive, q.Progressive);
    EXPECT_EQ(p.DateTime, q.DateTime);
}

TEST(SplitSignature, ShortSignatureLeavesLaterPartsEmptyOrShort)
{
    // 60 characters leave 60 - 40 - 4 - 8 = 8 for the date, so it comes out short, and nothing
    // remains for the device. The split itself reports no error; refusing such parts is left to
    // Send.
    const cEINVSIGNATURE p = SplitSignature(kSig.substr(0, 60));
    EXPECT_EQ(p.Eafdss, "");
    EXPECT_EQ(p.DateTime, "26121715");
    EXPECT_EQ(p.Daily, "0012");
}

TEST(SplitSignature, OnlyTheFirst119CharactersCount)
{
    // 50 blanks in front push the last four characters past character 119.
    const cEINVSIGNATURE p = SplitSignature(std::string(50, ' ') + kSig);
    // 50 + 73 = 123 characters, of which 119 count, so the device loses four of its eleven. The
    // limit thus applies to the raw text, with the blanks still in it.
    EXPECT_EQ(p.Eafdss, "ABC1234");
}

// One row of the table below: the four parts, the recipients, and what Send must answer.
struct SendCase {
    const char* name;
    std::string eafdss, daily, progressive, datetime;
    std::vector<std::string> recipients;
    std::string message; // "" when the send goes through
    // Empty for a refused send: TargetPath must not be filled when a check fails.
    std::string target;
};

class ResendSend : public ::testing::TestWithParam<SendCase> {};

// Runs Send on a fresh model for each row and ties its three results together: the return value,
// the message and the path.
TEST_P(ResendSend, ChecksCatalogAndTarget)
{
    const SendCase& c = GetParam();
    cEINVRESEND model;
    // Filled by position, so the order device, daily, progressive, date must match the members of
    // cEINVSIGNATURE.
    model.Parts = {c.eafdss, c.daily, c.progressive, c.datetime};
    model.Recipients = c.recipients;
    std::string message;
    const bool sent = model.Send(Catalogs(), nullptr, message);
    EXPECT_EQ(message, c.message);
    // Success and an empty message go together; a refusal without a text would fail here.
    EXPECT_EQ(sent, c.message.empty());
    EXPECT_EQ(model.TargetPath, c.target);
}

// One good address, so that rows about the other parts are not refused for want of a recipient.
const std::vector<std::string> kTo = {"a@x.gr"};

// The file name is daily, progressive, date and device joined, under "mail" in the device's
// folder. The device is looked up in upper case, but the name keeps the case typed in. An unknown
// device or an empty folder falls back to the client folder. ShortDevice also has a short date and
// still reports the device, so that check comes first. Dates are checked against the calendar: 29
// February is accepted for 28, a leap year, and 30 February is refused for 26.
INSTANTIATE_TEST_SUITE_P(
    Table, ResendSend,
    ::testing::Values(
        SendCase{"Good", "ABC12345678", "0012", "00000345", "2612171530", kTo, "",
                 "/spool/abc/mail/0012000003452612171530ABC12345678.bx3"},
        SendCase{"LowerCaseDeviceFindsUpperCatalogKeepsCase", "abc12345678", "0012", "00000345", "2612171530", kTo,
                 "", "/spool/abc/mail/0012000003452612171530abc12345678.bx3"},
        SendCase{"UnknownDeviceFallsBackToClientFolder", "ZZZ00000001", "0012", "00000345", "2612171530", kTo, "",
                 "/spool/client/mail/0012000003452612171530ZZZ00000001.bx3"},
        SendCase{"EmptyCatalogFallsBackToClientFolder", "EMPTY000000", "0012", "00000345", "2612171530", kTo, "",
                 "/spool/client/mail/0012000003452612171530EMPTY000000.bx3"},
        SendCase{"ShortDevice", "", "0012", "00000345", "26121715", kTo, "Error in EAFDSS name", ""},
        SendCase{"DeviceWithSlash", "ABC/../1234", "0012", "00000345", "2612171530", kTo, "Error in EAFDSS name", ""},
        SendCase{"DeviceWithBackSlash", "ABC\\1234567", "0012", "00000345", "2612171530", kTo,
                 "Error in EAFDSS name", ""},
        SendCase{"DeviceWithColon", "ABC:1234567", "0012", "00000345", "2612171530", kTo, "Error in EAFDSS name", ""},
        SendCase{"DeviceWithStar", "ABC*1234567", "0012", "00000345", "2612171530", kTo, "Error in EAFDSS name", ""},
        SendCase{"DeviceWithQuestion", "ABC?1234567", "0012", "00000345", "2612171530", kTo, "Error in EAFDSS name",
                 ""},
        SendCase{"DeviceWithQuote", "ABC\"1234567", "0012", "00000345", "2612171530", kTo, "Error in EAFDSS name",
                 ""},
        SendCase{"DeviceWithAngles", "ABC<123456>", "0012", "00000345", "2612171530", kTo, "Error in EAFDSS name",
                 ""},
        SendCase{"DeviceWithBar", "ABC|1234567", "0012", "00000345", "2612171530", kTo, "Error in EAFDSS name", ""},
        SendCase{"DeviceWithBlank", "ABC 1234567", "0012", "00000345", "2612171530", kTo, "Error in EAFDSS name", ""},
        SendCase{"DeviceWithDot", "ABC.1234567", "0012", "00000345", "2612171530", kTo, "Error in EAFDSS name", ""},
        SendCase{"DailyWithLetter", "ABC12345678", "12A4", "00000345", "2612171530", kTo,
                 "Error in 'Daily' value, need 4 numbers", ""},
        SendCase{"ProgressiveShort", "ABC12345678", "0012", "0000345", "2612171530", kTo,
                 "Error in 'Progressive' value, need 8 numbers", ""},
        SendCase{"MonthThirteen", "ABC12345678", "0012", "00000345", "2613171530", kTo, "Error in 'YYMMDDhhmm' value",
                 ""},
        SendCase{"HourTwentyFour", "ABC12345678", "0012", "00000345", "2612172430", kTo,
                 "Error in 'YYMMDDhhmm' value", ""},
        SendCase{"MinuteSixty", "ABC12345678", "0012", "00000345", "2612171560", kTo, "Error in 'YYMMDDhhmm' value",
                 ""},
        SendCase{"FebruaryThirty", "ABC12345678", "0012", "00000345", "2602301530", kTo,
                 "Error in 'YYMMDDhhmm' value", ""},
        SendCase{"LeapDay", "ABC12345678", "0012", "00000345", "2802291530", kTo, "",
                 "/spool/abc/mail/0012000003452802291530ABC12345678.bx3"},
        SendCase{"DayZero", "ABC12345678", "0012", "00000345", "2612001530", kTo, "Error in 'YYMMDDhhmm' value", ""},
        SendCase{"OnlyBlankRecipient", "ABC12345678", "0012", "00000345", "2612171530", {"  "},
                 "No emails (To) specified", ""},
        SendCase{"NoRecipient", "ABC12345678", "0012", "00000345", "2612171530", {}, "No emails (To) specified",
                 ""}),
    [](const auto& info) { return std::string(info.param.name); });

TEST(ResendSend, DeviceWithoutAnyCatalogIsNotConfigured)
{
    cEINVRESEND model;
    model.Parts = SplitSignature(kSig);
    // Lower case on purpose: the message shows the upper-case form used for the lookup.
    model.Parts.Eafdss = "xyz12345678";
    model.Recipients = kTo;
    // Neither a device folder nor a client folder, so the fallback has nothing to offer and Send
    // must fail even though the parts are well formed.
    cEINVCATALOGS none;
    std::string message;
    EXPECT_FALSE(model.Send(none, nullptr, message));
    EXPECT_EQ(message, "Eafdss catalog XYZ12345678 not configured!");
}

TEST(ResendSend, GreekCharacterTablesGiveTheSameChecks)
{
    // The tables are passed to Send for its pattern checks and belong to the caller, so they are
    // freed only after the call.
    const unsigned char* tables = MakeGreekPcreTables();
    cEINVRESEND model;
    model.Parts = SplitSignature(kSig);
    // A letter among the digits must be refused under these tables just as it is with a null
    // pointer in the table above.
    model.Parts.Daily = "12A4";
    model.Recipients = kTo;
    std::string message;
    EXPECT_FALSE(model.Send(Catalogs(), tables, message));
    EXPECT_EQ(message, "Error in 'Daily' value, need 4 numbers");
    FreePcreTables(tables);
}

TEST(ResendRecipients, SetDocumentSplitsAtSemicolonKeepingEmptyItems)
{
    cEINVRESEND model;
    // Only the semicolon splits here, and the empty item between the two stays. Cleaning the list
    // is left to Send, as the next test shows.
    model.SetDocument(kSig, "a@x.gr;;b@y.gr", "TEXT");
    EXPECT_EQ(model.Recipients, (std::vector<std::string>{"a@x.gr", "", "b@y.gr"}));
    EXPECT_EQ(model.Parts.Eafdss, "ABC12345678");
    EXPECT_EQ(model.Text, "TEXT");
}

TEST(ResendRecipients, SendTrimsDropsEmptiesAndKeepsOneAddressPerItem)
{
    cEINVRESEND model;
    model.SetDocument(kSig, " a@x.gr ; ;b@y.gr", "");
    // A single item holding two addresses, parted by a comma and a line break.
    model.Recipients.push_back("c@z.gr,\r\nd@w.gr");
    std::string message;
    ASSERT_TRUE(model.Send(Catalogs(), nullptr, message)) << message;
    // Send rewrites the model's own list: blanks are trimmed, the item of one blank and its like
    // are dropped, and the item with two addresses becomes two. Callers read the final recipients
    // from the model after Send.
    EXPECT_EQ(model.Recipients, (std::vector<std::string>{"a@x.gr", "b@y.gr", "c@z.gr", "d@w.gr"}));
}

TEST(ResendRecipients, ReplaceByMappingPutsEachAddressOnItsOwnItem)
{
    std::map<std::string, cEINVFIELD> mappings;
    // Both the semicolon and the line break separate addresses within one mapping.
    mappings.emplace("K1", cEINVFIELD("m1@x.gr;m2@y.gr\r\nm3@z.gr", ""));
    cEINVRESEND model;
    model.Recipients = {"first@x.gr", " K1 ", "last@x.gr"};
    EXPECT_TRUE(model.ReplaceByMapping(1, mappings));
    EXPECT_EQ(model.Recipients,
              (std::vector<std::string>{"first@x.gr", "m1@x.gr", "m2@y.gr", "m3@z.gr", "last@x.gr"}));
}

TEST(ResendRecipients, ReplaceByMappingIsExactAndLeavesUnknownValues)
{
    std::map<std::string, cEINVFIELD> mappings;
    mappings.emplace("K1", cEINVFIELD("m1@x.gr", ""));
    cEINVRESEND model;
    model.Recipients = {"k1"};
    // An unknown value is no failure: the call returns true and changes nothing. The lookup is
    // case-sensitive, so k1 does not find K1.
    EXPECT_TRUE(model.ReplaceByMapping(0, mappings));
    EXPECT_EQ(model.Recipients, (std::vector<std::string>{"k1"}));
    // False is the answer to an index outside the list, here 5 with one item.
    EXPECT_FALSE(model.ReplaceByMapping(5, mappings));
}

std::string ReadAll(const std::string& path)
{
    // Binary mode keeps the line ends as they are on disk. A file that cannot be opened reads as
    // an empty string, which then fails the comparison with the expected text.
    std::ifstream in(path, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), {});
}

TEST(ResendJob, WritesBx3AndSndPairByteForByte)
{
    ScratchFolder scratch;
    const std::string document = scratch / "out.ps";
    {
        // The temporary stream is closed at the end of the statement, so the whole document is on
        // disk before the job is written.
        std::ofstream(document, std::ios::binary) << "%!PS\r\nbody\r\n";
    }
    cEINVCATALOGS catalogs;
    catalogs.Devices["ABC12345678"] = scratch / "abc";
    cEINVRESEND model;
    model.SetDocument(kSig, "a@x.gr;b@y.gr,c@z.gr", "");
    std::string message;
    ASSERT_TRUE(model.Send(catalogs, nullptr, message)) << message;
    ASSERT_EQ(WriteResendJob(document, model.TargetPath, model.Recipients), 0u);

    const std::string base = scratch / "abc/mail/0012000003452612171530ABC12345678";
    EXPECT_EQ(ReadAll(base + ".bx3"), "%!PS\r\nbody\r\n");
    // One address per line with CR LF, also after the last one.
    EXPECT_EQ(ReadAll(base + ".snd"), "a@x.gr\r\nb@y.gr\r\nc@z.gr\r\n");
    // The document ends up in the job and does not stay at its old place.
    EXPECT_FALSE(std::filesystem::exists(document));
}

TEST(ResendJob, MissingDocumentIsAnErrorAndLeavesNoJob)
{
    ScratchFolder scratch;
    const std::string target = scratch / "mail/00120000034526121715300ABC1234567.bx3";
    // The error code is nonzero and neither half of the pair may remain, so no recipients file is
    // left without its document.
    EXPECT_NE(WriteResendJob(scratch / "missing.ps", target, {"a@x.gr"}), 0u);
    EXPECT_FALSE(std::filesystem::exists(target));
    EXPECT_FALSE(std::filesystem::exists(scratch / "mail/00120000034526121715300ABC1234567.snd"));
}

} // namespace
