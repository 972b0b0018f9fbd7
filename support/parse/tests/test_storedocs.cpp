// Store documents of both layouts: the properties read from the file name
// and from the customer block.
#include "support/parse/parseload.h"

#include "platform/base/text.h"
#include "support/parse/tests/parse_testutil.h"

#include <gtest/gtest.h>

using platform::G;

namespace {

// A line (1253) with each text (UTF-8) starting at its column (from 1).
std::string At(std::initializer_list<std::pair<int, const char*>> pieces)
{
    std::string line;
    for (const auto& [column, text] : pieces) {
        // Converted before it is measured: in 1253 a Greek letter is one byte, so byte offsets
        // equal columns, which would not hold in UTF-8.
        const std::string t = G(text);
        if (line.size() < static_cast<std::size_t>(column - 1))
            line.resize(static_cast<std::size_t>(column - 1), ' ');
        // Column 16 becomes offset 15, so nine digits placed there fill offsets 15 to 23 after 15
        // blanks. A piece that starts inside earlier text overwrites it, and the line grows when
        // the piece is longer than what is left.
        line.replace(static_cast<std::size_t>(column - 1), std::min(t.size(), line.size() - (column - 1)), t);
    }
    return line;
}

platform::TStringList Lines(std::initializer_list<std::string> lines)
{
    platform::TStringList list;
    for (const std::string& l : lines)
        list.Add(l);
    return list;
}

// The expected properties: UTF-8 lines as 1253.
std::vector<std::string> Expect(std::initializer_list<const char*> lines)
{
    std::vector<std::string> out;
    for (const char* l : lines)
        out.push_back(G(l));
    return out;
}

// Kept in UTF-8, so each use has to pass it through G to get the bytes the parser looks for.
const std::string kHeading = "                    Σ Τ Ο Ι Χ Ε Ι Α   Π Ε Λ Α Τ Η";
// Plain ASCII, so it goes into a document without G. After the long first group come, by the
// properties expected below, the daily number, the progressive number, the date and time, and the
// device number.
const std::string kSignature =
    "0123456789ABCDEF0123456789ABCDEF01234567 0001 00000012 2403051030 ABC12345678";

class StoreDocs : public ParserTest {
protected:
    // Each call starts with an empty property list, so the results of two parses in one test do
    // not mix.
    std::vector<std::string> Time(const platform::TStringList& lines, const std::string& name)
    {
        platform::TStringList props;
        Parser()->ParseTimeStampedDocument(lines, name, props);
        return props.Items();
    }
    // The order flag is passed through by reference; tests preset it to the opposite of what they
    // expect, which shows that the parser sets it both ways.
    std::vector<std::string> Date(const platform::TStringList& lines, const std::string& name, bool& order)
    {
        platform::TStringList props;
        Parser()->ParseDateStampedDocument(lines, order, name, props);
        return props.Items();
    }
};

// The first line holds a time, so the date comes from the file name: 050324 is day, month and
// year, giving 2024-03-05. The customer line directly follows the heading and the VAT line is the
// fifth after it, which is why the empty lines in between matter.
TEST_F(StoreDocs, TimeStampedLayout)
{
    const auto lines = Lines({"10:30:15  ", G(kHeading.c_str()), At({{8, "ΠΕΛΑΤΗΣ Α.Ε."}, {80, "ΤΙΜΟΛΟΓΙΟ  Α  123  ΤΕΛΟΣ"}}),
                              "", "", "", At({{1, "ΑΦΜ:"}, {16, "094123456"}, {26, "ΔΟΥ"}}), kSignature});
    EXPECT_EQ(Time(lines, "STR1xx050324.pdf"),
              Expect({"Source=ΠΑΡΑΣΤΑΤΙΚΑ ΚΑΤΑΣΤ.", "Κωδ.καταστήματος=STR1", "DOCDATE=2024-03-05",
                      "ΕΠΩΝΥΜΙΑ=ΠΕΛΑΤΗΣ Α.Ε.                                                ",
                      "ΠΑΡΑΣΤΑΤΙΚΟ=ΤΙΜΟΛΟΓΙΟ", "ΣΕΙΡΑ=Α", "ΑΡΙΘΜΟΣ=123", "ΑΦΜ=094123456", "DailyNo=0001",
                      "Progressive=00000012", "DateTime=2403051030", "EAFDSS=ABC12345678",
                      "DOCID=EAFDSS.ABC12345678.00000012"}));
}

// The date comes from the first line, as the name "ab" is too short to hold one and serves whole
// as the store code. Here the customer name is trimmed. The type keeps its inner double blank,
// while the wider gaps set off series and number.
TEST_F(StoreDocs, DateStampedLayout)
{
    const auto lines =
        Lines({"12/05/24 10:30", G(kHeading.c_str()),
               At({{24, "  ΠΕΛΑΤΗΣ Α.Ε.  "}, {80, "ΔΕΛΤΙΟ ΑΠΟΣΤΟΛΗΣ  ΤΙΜ   ΒΑ    77"}}), "", "", "",
               At({{60, "  ΔΟΥ Α ΑΘΗΝΩΝ  Α.Φ.Μ.: 094123456  ΤΗΛ 210"}})});
    bool order = true;
    EXPECT_EQ(Date(lines, "ab", order),
              Expect({"Source=ΠΑΡΑΣΤΑΤΙΚΑ ΚΑΤΑΣΤ.", "Κωδ.καταστήματος=ab", "DOCDATE=2024-05-12",
                      "ΕΠΩΝΥΜΙΑ=ΠΕΛΑΤΗΣ Α.Ε.", "ΠΑΡΑΣΤΑΤΙΚΟ=ΔΕΛΤΙΟ ΑΠΟΣΤΟΛΗΣ  ΤΙΜ", "ΣΕΙΡΑ=ΒΑ",
                      "ΑΡΙΘΜΟΣ=77", "ΑΦΜ=094123456"}));
    EXPECT_FALSE(order);
}

// An order yields no properties at all, not even source and store. The flag tells the caller that
// the empty list means an order.
TEST_F(StoreDocs, AnOrderIsDropped)
{
    const auto lines = Lines({"12/05/24 10:30", G(kHeading.c_str()), At({{24, "ΠΕΛΑΤΗΣ"}, {80, "ΠΑΡΑΓΓΕΛΙΑ   Α  5"}})});
    bool order = false;
    EXPECT_TRUE(Date(lines, "STR1xx050324.pdf", order).empty());
    EXPECT_TRUE(order);
    // The same type in the time-stamped layout is a document like any other.
    EXPECT_EQ(Time(lines, "ab").at(4), G("ΠΑΡΑΣΤΑΤΙΚΟ=ΠΑΡΑΓΓΕΛΙΑ"));
}

// A part counts when a separator follows it, apart from the number at the end. "ΤΙΜΟΛΟΓΙΟ  Α" has
// one gap and gives just the type, with no gap nothing is read, and two gaps give type, series and
// number.
TEST_F(StoreDocs, CustomerLinesReadAsFarAsTheirSeparators)
{
    struct {
        const char* part;
        std::vector<std::string> props;
    } cases[] = {
        {"ΤΙΜΟΛΟΓΙΟ  Α", Expect({"ΠΑΡΑΣΤΑΤΙΚΟ=ΤΙΜΟΛΟΓΙΟ"})},
        {"ΤΙΜΟΛΟΓΙΟ", {}},
        {"ΤΙΜΟΛΟΓΙΟ      Α     9", Expect({"ΠΑΡΑΣΤΑΤΙΚΟ=ΤΙΜΟΛΟΓΙΟ", "ΣΕΙΡΑ=Α", "ΑΡΙΘΜΟΣ=9"})},
    };
    for (const auto& c : cases) {
        const auto lines = Lines({"10:30:15", G(kHeading.c_str()), At({{8, "Χ"}, {80, c.part}})});
        std::vector<std::string> props = Time(lines, "ab");
        // Drops source, store and customer name. There is no date among them, since neither the
        // name nor the lines contain one.
        props.erase(props.begin(), props.begin() + 3);
        EXPECT_EQ(props, c.props) << c.part;
    }
}

// The nine digits alone are not enough: in this layout the number is found by the key Α.Φ.Μ.:
// before it, not by its column.
TEST_F(StoreDocs, AVatLineWithoutItsKeyGivesNoVatNumber)
{
    const auto lines = Lines({"12/05/24 10:30", G(kHeading.c_str()), "x", "", "", "",
                              At({{60, "ΔΟΥ Α ΑΘΗΝΩΝ 094123456"}})});
    bool order = false;
    for (const std::string& p : Date(lines, "ab", order))
        EXPECT_EQ(p.find(G("ΑΦΜ=")), std::string::npos) << p;
}

TEST_F(StoreDocs, AFiscalNameGivesTheDocumentIdOnce)
{
    // 31 characters: store, "xx", date, "QWR" and serial, progressive number.
    const std::string name = "STR1xx050324QWR12345678000000421.pdf";
    const auto lines = Lines({"10:30:15", "a", "b", G(kHeading.c_str()), "c", kSignature, "d"});
    const std::vector<std::string> props = Time(lines, name);
    // The signature line in the text adds neither its own fields nor a second DOCID once the file
    // name has supplied one. The customer line "c" ends before column 8, so the customer name is
    // empty.
    EXPECT_EQ(props, Expect({"Source=ΠΑΡΑΣΤΑΤΙΚΑ ΚΑΤΑΣΤ.", "Κωδ.καταστήματος=STR1", "DOCDATE=2024-03-05",
                             "DOCID=EAFDSS.QWR12345678.00000042", "ΕΠΩΝΥΜΙΑ="}));
}

// The signature stands before the heading and gives nothing. The heading is the last line, so no
// customer name follows either.
TEST_F(StoreDocs, SignatureLinesCountOnlyAfterTheHeading)
{
    const auto lines = Lines({"10:30:15", kSignature, G(kHeading.c_str())});
    EXPECT_EQ(Time(lines, "ab"), Expect({"Source=ΠΑΡΑΣΤΑΤΙΚΑ ΚΑΤΑΣΤ.", "Κωδ.καταστήματος=ab"}));
}

TEST_F(StoreDocs, APartlyReadSignatureLineGivesNoDocumentId)
{
    // The first signature is complete and its device number runs on to include the Z. The second
    // lacks the blank before the device number, so reading stops after the progressive number and
    // no DOCID is added. The "z" stands in the VAT line's place and is too short, hence the empty
    // ΑΦΜ.
    const auto lines = Lines({"10:30:15", G(kHeading.c_str()), "x", "y", kSignature + "Z", "", "z",
                              "0123456789ABCDEF0123456789ABCDEF01234567 0002 00000099 2403051030ABC12345678"});
    std::vector<std::string> props = Time(lines, "ab");
    props.erase(props.begin(), props.begin() + 3);
    EXPECT_EQ(props, Expect({"DailyNo=0001", "Progressive=00000012", "DateTime=2403051030",
                             "EAFDSS=ABC12345678Z", "DOCID=EAFDSS.ABC12345678Z.00000012", "ΑΦΜ=",
                             "DailyNo=0002", "Progressive=00000099"}));
}

// Without the heading, customer and signature lines are not looked for. The first date found wins
// over the later 1/04/24, and its one-digit day is padded to 05.
TEST_F(StoreDocs, WithoutHeadingOnlyTheHeadAndADate)
{
    const auto lines = Lines({"10:30:15", "", G("Ημ/νία: 5/03/24"), kSignature, "1/04/24"});
    EXPECT_EQ(Time(lines, "ab"),
              Expect({"Source=ΠΑΡΑΣΤΑΤΙΚΑ ΚΑΤΑΣΤ.", "Κωδ.καταστήματος=ab", "DOCDATE=2024-03-05"}));
}

// The customer block may begin on the document's very first line.
TEST_F(StoreDocs, AHeadingOnTheFirstLineIsFound)
{
    const auto lines = Lines({G(kHeading.c_str()), At({{8, "ΠΕΛΑΤΗΣ"}, {80, "ΤΙΜΟΛΟΓΙΟ  Α  1"}}), "", "", "",
                              At({{16, "094123456"}})});
    // The name "ab" and the lines hold no date, so just source and store come before the customer
    // name.
    std::vector<std::string> props = Time(lines, "ab");
    props.erase(props.begin(), props.begin() + 2);
    ASSERT_EQ(props.size(), 5u);
    // Characters 8 to 67 as they are, the blanks up to the type included.
    EXPECT_EQ(props[0], G("ΕΠΩΝΥΜΙΑ=ΠΕΛΑΤΗΣ") + std::string(53, ' '));
    props.erase(props.begin());
    EXPECT_EQ(props, Expect({"ΠΑΡΑΣΤΑΤΙΚΟ=ΤΙΜΟΛΟΓΙΟ", "ΣΕΙΡΑ=Α", "ΑΡΙΘΜΟΣ=1", "ΑΦΜ=094123456"}));
}

// A date is taken from characters 7 to 12 of the name when they form a real calendar day.
// Otherwise the property is left out rather than filled with a guess.
TEST_F(StoreDocs, NameDatesMustBePlausible)
{
    struct {
        const char* name;
        const char* date; // nullptr: none
    } cases[] = {
        {"STR1xx050324", "DOCDATE=2024-03-05"},
        {"STR1xx31022", nullptr},      // 11 characters
        {"STR1xx310224.pdf", nullptr}, // 31 February
        {"STR1xx051399.pdf", nullptr}, // month 13
        {"STR1xx0503a4.pdf", "DOCDATE=2000-03-05"}, // a year that is no number reads 0
    };
    for (const auto& c : cases) {
        // The single line has no date of its own, so a DOCDATE can come from the name alone.
        const std::vector<std::string> props = Time(Lines({"10:30:15"}), c.name);
        if (c.date) {
            ASSERT_EQ(props.size(), 3u) << c.name;
            EXPECT_EQ(props[2], c.date) << c.name;
        } else {
            // Source and store remain when the date is refused.
            EXPECT_EQ(props.size(), 2u) << c.name;
        }
    }
}

} // namespace
