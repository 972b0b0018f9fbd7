// Text files of e-invoice mappings: reading lines and parts, quoting on
// write, the numbered file names of an export.
#include "control/einvoice/editor/einvcsv.h"

#include "platform/base/text.h"

#include <gtest/gtest.h>

using platform::G;

namespace {

using Records = std::vector<std::pair<std::string, std::string>>;

Records Read(std::string_view bytes, cCSVENCODING encoding = cCSVENCODING::Elot928, const std::string& sep = ";")
{
    Records out;
    for (const cCSVRECORD& r : ParseRecordFile(bytes, encoding, sep))
        out.emplace_back(r.Field, r.Addresses);
    return out;
}

TEST(EinvCsvRead, LinesAndParts)
{
    struct Case {
        const char* name;
        std::string bytes;
        Records records;
    };
    const Case cases[] = {
        {"OneLine", "K1;A\r\n", {{"K1", "A"}}},
        {"LastLineWithoutBreak", "K1;A\r\nK2;B", {{"K1", "A"}, {"K2", "B"}}},
        {"BareLineFeeds", "K1;A\nK2;B\n", {{"K1", "A"}, {"K2", "B"}}},
        {"NoSeparator", "K1\r\n", {{"K1", ""}}},
        {"EmptyLineInside", "K1;A\r\n\r\nK2;B\r\n", {{"K1", "A"}, {"", ""}, {"K2", "B"}}},
        {"BlanksAndControlsTrimmed", "  K1;A \t\x01\r\n", {{"K1", "A"}}},
        {"FurtherPartsIgnored", "K1;A;B;C\r\n", {{"K1", "A"}}},
        {"UnquotedCutAtFirstSeparator", "K1;a@x.gr;b@y.gr\r\n", {{"K1", "a@x.gr"}}},
        {"QuotedKeepsSeparator", "K1;\"a@x.gr;b@y.gr\"\r\n", {{"K1", "a@x.gr;b@y.gr"}}},
        {"QuotedDoubledQuote", "\"K\"\"1\";A\r\n", {{"K\"1", "A"}}},
        {"UnclosedQuoteTakesTheRest", "\"K1;A\r\n", {{"K1;A", ""}}},
        {"Empty", "", {}},
    };
    for (const Case& c : cases)
        EXPECT_EQ(Read(c.bytes), c.records) << c.name;
}

TEST(EinvCsvRead, EverySeparatorCharacterSeparates)
{
    EXPECT_EQ(Read("K1,A;B\r\n", cCSVENCODING::Elot928, ",;"), (Records{{"K1", "A"}}));
    EXPECT_EQ(Read("K1\tA\r\n", cCSVENCODING::Elot928, "\t"), (Records{{"K1", "A"}}));
}

TEST(EinvCsvRead, Utf8IsDecodedAndItsMarkDropped)
{
    const std::string utf8 = "\xEF\xBB\xBF" "ΠΕΛΑΤΗΣ;πελάτης@x.gr\r\n";
    EXPECT_EQ(Read(utf8, cCSVENCODING::Utf8), (Records{{G("ΠΕΛΑΤΗΣ"), G("πελάτης@x.gr")}}));
    // The same bytes as ELOT928 stay bytes.
    EXPECT_EQ(Read(G("ΠΕΛΑΤΗΣ;Α") + "\r\n"), (Records{{G("ΠΕΛΑΤΗΣ"), G("Α")}}));
}

TEST(EinvCsvWrite, RoundTripInBothEncodingsWithTheSeparatorInsideAddresses)
{
    const std::vector<cCSVRECORD> records = {
        {G("ΠΕΛΑΤΗΣ"), G("ένας@x.gr;δύο@y.gr")},
        {"K\"2", "c@z.gr,d@w.gr"},
        {"K3", ""},
        {" edge ", " blanks\t"},
        {"", "cr\rinside"},
    };
    for (cCSVENCODING encoding : {cCSVENCODING::Elot928, cCSVENCODING::Utf8})
        for (char separator : {';', ','}) {
            std::string file;
            for (const cCSVRECORD& r : records)
                file += RecordLine(r, separator, encoding);
            const std::vector<cCSVRECORD> back = ParseRecordFile(file, encoding, std::string(1, separator));
            ASSERT_EQ(back.size(), records.size());
            for (std::size_t i = 0; i < records.size(); ++i) {
                EXPECT_EQ(back[i].Field, records[i].Field);
                EXPECT_EQ(back[i].Addresses, records[i].Addresses) << separator;
            }
        }
}

TEST(EinvCsvWrite, PlainRecordsAsTheyWere)
{
    EXPECT_EQ(RecordLine({"K1", "a@x.gr"}, ';', cCSVENCODING::Elot928), "K1;a@x.gr\r\n");
    EXPECT_EQ(RecordLine({G("Κ1"), "a"}, ';', cCSVENCODING::Utf8), "Κ1;a\r\n");
    EXPECT_EQ(RecordLine({"K1", "a\nb"}, ';', cCSVENCODING::Elot928), "K1;a b\r\n");
    EXPECT_EQ(RecordLine({" K1", "a "}, ';', cCSVENCODING::Elot928), "\" K1\";\"a \"\r\n");
}

TEST(EinvCsvNames, NumberBeforeTheExtension)
{
    EXPECT_EQ(GroupFileName("/d/list.csv", 0), "/d/list.csv");
    EXPECT_EQ(GroupFileName("/d/list.csv", 2), "/d/list2.csv");
    EXPECT_EQ(GroupFileName("/d/list", 12), "/d/list12");
    EXPECT_EQ(GroupFileName("/d.x/list", 1), "/d.x/list1");
}

} // namespace
