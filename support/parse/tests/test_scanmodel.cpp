// Scan model files read into profiles and field rules.
#include "support/parse/scanmodel.h"

#include "platform/base/text.h"
#include "platform/tests/scratch.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <tuple>

using platform::G;

namespace {

// Falls back to the working directory when ORVIK_TEST_DATA is not set, because a std::string
// cannot be built from the null pointer that getenv then returns.
std::string Data(const std::string& name)
{
    const char* dir = std::getenv("ORVIK_TEST_DATA");
    return std::string(dir ? dir : ".") + "/" + name;
}

// Keeps the ids in record order, so comparing with a literal list checks the order of the records
// as well as the values.
std::vector<std::int32_t> Ids(const cSCANPROFILE& p)
{
    std::vector<std::int32_t> ids;
    for (const cSCANRECORD& r : p.records)
        ids.push_back(r.id);
    return ids;
}

// Checks that a profile's records come out with distinct ids even when the file leaves some out or
// repeats them. Numbering starts afresh in each profile: the first two both end up with 1, 2, 3.
TEST(ScanModel, MissingAndRepeatedIdsBecomeUnique)
{
    std::vector<cSCANPROFILE> profiles;
    ASSERT_TRUE(ReadScanProfiles(Data("ids.xml"), profiles));
    // Fatal on purpose: the lines below index up to profiles[2] and would read past the end of a
    // shorter list.
    ASSERT_EQ(profiles.size(), 3u);
    EXPECT_EQ(Ids(profiles[0]), (std::vector<std::int32_t>{1, 2, 3}));
    EXPECT_EQ(Ids(profiles[1]), (std::vector<std::int32_t>{1, 2, 3}));
    // Each repaired id is the largest read so far plus one.
    EXPECT_EQ(Ids(profiles[2]), (std::vector<std::int32_t>{1, 5, 6, 7, 2}));
    // The record given id 7 is still the fourth one and still carries its own field name, so a
    // repair changes the number and not the order. The 2 after it is below the largest id so far
    // and stays as read; a repaired id there would be 8.
    EXPECT_EQ(profiles[2].records[3].fieldname, "d");
}

TEST(ScanModel, FieldsAndTheirConversions)
{
    // The list starts with a stale profile. The size of 2 checked below holds if the reader
    // empties the caller's list first instead of appending to it.
    std::vector<cSCANPROFILE> profiles = {cSCANPROFILE{"left over", {}}};
    ASSERT_TRUE(ReadScanProfiles(Data("fields.xml"), profiles));
    ASSERT_EQ(profiles.size(), 2u);
    const cSCANPROFILE& p = profiles[0];
    // Text read from the file is held in code page 1253, so the UTF-8 literal has to go through G
    // before the two can match.
    EXPECT_EQ(p.name, G("Τιμολόγιο προμηθευτή"));
    ASSERT_EQ(p.records.size(), 3u);

    const cSCANRECORD& r = p.records[0];
    EXPECT_TRUE(r.isregex);
    // Matched has no element in the written file. A rule that was just read therefore starts with
    // it false.
    EXPECT_FALSE(r.Matched);
    EXPECT_EQ(r.id, 3);
    EXPECT_EQ(r.starthow, 1);
    EXPECT_EQ(r.endhow, 0);
    EXPECT_EQ(r.fieldtype, 2);
    EXPECT_EQ(r.pgtyp, 2);
    // 12.5 and 700.25 have exact binary forms, so no rounding in the conversion from text can blur
    // this check.
    EXPECT_DOUBLE_EQ(r.x, 12.5);
    EXPECT_DOUBLE_EQ(r.y, 700.25);
    // A negative width is kept with its sign rather than clamped to 0 or made positive.
    EXPECT_DOUBLE_EQ(r.width, -3);
    EXPECT_DOUBLE_EQ(r.height, 0);
    EXPECT_EQ(r.fieldname, G("Ημερομηνία"));
    // Each doubled backslash is one backslash in the stored pattern, which begins [0-9]{2}\. in
    // the file.
    EXPECT_EQ(r.filterstr, "[0-9]{2}\\.[0-9]{2}\\.[0-9]{4}");
    EXPECT_EQ(r.startstr, G("Ημ/νία:"));
    // Blanks that are an element's only content are its text.
    EXPECT_EQ(r.endstr, "  ");

    // "yes" is no number: a plain filter; no pgtyp: a first-page rule.
    EXPECT_FALSE(p.records[1].isregex);
    EXPECT_EQ(p.records[1].pgtyp, 0);
    EXPECT_EQ(p.records[1].fieldname, G("ΑΦΜ"));
    EXPECT_EQ(p.records[1].id, 4);
    // A number kept in a byte; a type that is no number reads 0.
    EXPECT_EQ(p.records[2].pgtyp, 3);
    EXPECT_EQ(p.records[2].fieldtype, 0);

    // A profile without a name or records still takes its place in the list, with an empty name.
    EXPECT_EQ(profiles[1].name, "");
    EXPECT_TRUE(profiles[1].records.empty());
}

// A readable document with no profile in it is a success with an empty list, which callers can
// tell from a file that failed to read. The default profile put in beforehand has to be gone as
// well.
TEST(ScanModel, ARootWithoutProfilesReadsEmpty)
{
    std::vector<cSCANPROFILE> profiles = {cSCANPROFILE{}};
    EXPECT_TRUE(ReadScanProfiles(Data("noprofile.xml"), profiles));
    EXPECT_TRUE(profiles.empty());
}

// A failed read returns false and also empties the list, so a caller cannot mistake earlier
// profiles for the file's content. The cases run from a missing file to a path that names a
// folder.
TEST(ScanModel, MissingOrBrokenFilesDoNotRead)
{
    ScratchFolder scratch;
    WriteFileText(scratch / "empty.xml", "");
    // This text is well-formed as far as it goes but has no root element, which is enough to
    // refuse it.
    WriteFileText(scratch / "text.xml", "<?xml version=\"1.0\"?><!-- only a comment -->");
    for (const std::string& path :
         {Data("missing.xml"), Data("broken.xml"), scratch / "empty.xml", scratch / "text.xml", scratch.Path()}) {
        // Filled anew for each path, so that every failure has to do its own clearing.
        std::vector<cSCANPROFILE> profiles = {cSCANPROFILE{}};
        EXPECT_FALSE(ReadScanProfiles(path, profiles)) << path;
        EXPECT_TRUE(profiles.empty()) << path;
    }
}

// Largest plus one would overflow a 32-bit int after 2147483647. The two records without an id get
// the free numbers from 1 upwards instead, here 1 and 2.
TEST(ScanModel, IdsNearTheLargestIntStayUnique)
{
    // The root element is called m here and scan in written files; the reader accepts both.
    const std::string xml = "<m><profile><rec><id>2147483647</id></rec><rec/><rec/></profile></m>";
    std::vector<cSCANPROFILE> profiles;
    ASSERT_TRUE(ReadScanProfilesXml(xml.data(), xml.size(), profiles));
    EXPECT_EQ(Ids(profiles[0]), (std::vector<std::int32_t>{2147483647, 1, 2}));
}

// Every stored field of two lists, in order.
void ExpectSameProfiles(const std::vector<cSCANPROFILE>& a, const std::vector<cSCANPROFILE>& b)
{
    // ASSERT_EQ returns from this helper alone, not from the test that called it. It protects the
    // indexing below, while the caller carries on with its next statement.
    ASSERT_EQ(a.size(), b.size());
    for (std::size_t i = 0; i < a.size(); ++i) {
        EXPECT_EQ(a[i].name, b[i].name);
        ASSERT_EQ(a[i].records.size(), b[i].records.size());
        for (std::size_t j = 0; j < a[i].records.size(); ++j) {
            // Here x and y are the two records, so x.x and y.y below are the member x of the first
            // and the member y of the second.
            const cSCANRECORD& x = a[i].records[j];
            const cSCANRECORD& y = b[i].records[j];
            // std::tie compares the fields in one go through references, without copying the
            // strings. Matched is left out because it is not stored. A new stored field must be
            // added to both lists, or its loss in a round trip would go unnoticed.
            EXPECT_EQ(std::tie(x.isregex, x.id, x.starthow, x.endhow, x.fieldtype, x.pgtyp, x.x, x.y, x.width,
                               x.height, x.fieldname, x.filterstr, x.startstr, x.endstr),
                      std::tie(y.isregex, y.id, y.starthow, y.endhow, y.fieldtype, y.pgtyp, y.x, y.y, y.width,
                               y.height, y.fieldname, y.filterstr, y.startstr, y.endstr))
                << i << "/" << j;
        }
    }
}

// The first record gives each stored field a value that differs from its default, so a field that
// is dropped shows up. The second leaves many at their defaults, and the last profile is empty.
// Both writer tests depend on these values.
std::vector<cSCANPROFILE> Sample()
{
    cSCANRECORD date;
    date.isregex = true;
    date.id = 3;
    date.starthow = 1;
    date.endhow = 1;
    date.fieldtype = 2;
    date.pgtyp = 2;
    date.x = 12.5;
    date.y = 700.25;
    date.width = -3;
    // Sizes are written with six decimals. 0.125 fits and comes back equal, while a value such as
    // 1/3 would not.
    date.height = 0.125;
    date.fieldname = G("Ημερομηνία");
    // Holds the characters that need escaping in XML: ampersand, angle brackets and double quotes.
    date.filterstr = "[0-9]{2}\\.[0-9]{2} & <x> \"q\"";
    date.startstr = G("Ημ/νία:");
    // The lone carriage return must be written as a character reference, since XML parsers turn a
    // literal one into a line feed. The outer blanks reveal any trimming.
    date.endstr = " a\rb ";
    cSCANRECORD source;
    // The smaller id comes second, which shows that records are written in list order and not
    // sorted by id.
    source.id = 1;
    source.pgtyp = 3;
    source.fieldname = "Source";
    source.filterstr = "SUPPLIER";
    return {cSCANPROFILE{G("Τιμολόγιο \"Α\" & Β"), {date, source}}, cSCANPROFILE{"", {}}};
}

// Pins element order, tabs, six-decimal numbers and escapes. The sample is in 1253 and the
// expected text in UTF-8, so the conversion is covered too. Empty texts become self-closing
// elements, as does a profile without records.
TEST(ScanModelWriter, WritesTheFileByteForByte)
{
    EXPECT_EQ(ScanModelXml(Sample()), "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n"
                                      "<scan>\n"
                                      "\t<profile name=\"Τιμολόγιο &quot;Α&quot; &amp; Β\">\n"
                                      "\t\t<rec>\n"
                                      "\t\t\t<id>3</id>\n"
                                      "\t\t\t<x>12.500000</x>\n"
                                      "\t\t\t<y>700.250000</y>\n"
                                      "\t\t\t<width>-3.000000</width>\n"
                                      "\t\t\t<height>0.125000</height>\n"
                                      "\t\t\t<fieldname>Ημερομηνία</fieldname>\n"
                                      "\t\t\t<pgtyp>2</pgtyp>\n"
                                      "\t\t\t<filterstr>[0-9]{2}\\.[0-9]{2} &amp; &lt;x&gt; &quot;q&quot;</filterstr>\n"
                                      "\t\t\t<isregex>1</isregex>\n"
                                      "\t\t\t<starthow>1</starthow>\n"
                                      "\t\t\t<startstr>Ημ/νία:</startstr>\n"
                                      "\t\t\t<endhow>1</endhow>\n"
                                      "\t\t\t<endstr> a&#13;b </endstr>\n"
                                      "\t\t\t<fieldtype>2</fieldtype>\n"
                                      "\t\t</rec>\n"
                                      "\t\t<rec>\n"
                                      "\t\t\t<id>1</id>\n"
                                      "\t\t\t<x>0.000000</x>\n"
                                      "\t\t\t<y>0.000000</y>\n"
                                      "\t\t\t<width>0.000000</width>\n"
                                      "\t\t\t<height>0.000000</height>\n"
                                      "\t\t\t<fieldname>Source</fieldname>\n"
                                      "\t\t\t<pgtyp>3</pgtyp>\n"
                                      "\t\t\t<filterstr>SUPPLIER</filterstr>\n"
                                      "\t\t\t<isregex>0</isregex>\n"
                                      "\t\t\t<starthow>0</starthow>\n"
                                      "\t\t\t<startstr/>\n"
                                      "\t\t\t<endhow>0</endhow>\n"
                                      "\t\t\t<endstr/>\n"
                                      "\t\t\t<fieldtype>0</fieldtype>\n"
                                      "\t\t</rec>\n"
                                      "\t</profile>\n"
                                      "\t<profile name=\"\"/>\n"
                                      "</scan>\n");
}

TEST(ScanModelWriter, WhatIsWrittenReadsBackTheSame)
{
    ScratchFolder scratch;
    const std::string path = scratch / "m.xml";
    // A written model and a model read from a hand-made file, each written
    // and read again.
    std::vector<cSCANPROFILE> fromfile;
    ASSERT_TRUE(ReadScanProfiles(Data("fields.xml"), fromfile));
    // Both models go to the same path, so the second round also covers replacing a file that
    // already exists.
    for (const std::vector<cSCANPROFILE>& model : {Sample(), fromfile}) {
        // The writer returns 0 for success, the opposite sense of the readers' true.
        ASSERT_EQ(WriteScanProfiles(path, model), 0u);
        std::vector<cSCANPROFILE> back;
        ASSERT_TRUE(ReadScanProfiles(path, back));
        ExpectSameProfiles(back, model);
    }
    // No temporary file is left beside it.
    EXPECT_EQ(std::distance(std::filesystem::directory_iterator(scratch.Path()), {}), 1);
}

// An end string " " was written as "<endstr> </endstr>", which the reader
// took for the space between elements: the rule came back without it and
// no longer cut at the blank.
TEST(ScanModelWriter, ARuleTextOfBlanksAloneReadsBackAsWritten)
{
    ScratchFolder scratch;
    const std::string path = scratch / "m.xml";
    // The last entry checks that a carriage return and a line feed both survive, although a parser
    // would fold the raw pair into one line feed.
    for (const std::string blanks : {" ", "   ", "\t", " \t ", "\r\n"}) {
        cSCANRECORD r;
        r.id = 1;
        r.endstr = blanks;
        r.startstr = blanks;
        r.filterstr = blanks;
        // Blanks around other characters are kept as well; trimming would leave just x.
        r.fieldname = " x ";
        ASSERT_EQ(WriteScanProfiles(path, {cSCANPROFILE{"p", {r}}}), 0u);
        std::vector<cSCANPROFILE> back;
        ASSERT_TRUE(ReadScanProfiles(path, back));
        ASSERT_EQ(back.size(), 1u);
        ASSERT_EQ(back[0].records.size(), 1u);
        EXPECT_EQ(back[0].records[0].endstr, blanks);
        EXPECT_EQ(back[0].records[0].startstr, blanks);
        EXPECT_EQ(back[0].records[0].filterstr, blanks);
        EXPECT_EQ(back[0].records[0].fieldname, " x ");
    }
    // A file that an older save left with the blank written as it is.
    const std::string older = "<?xml version=\"1.0\"?>\n<scan>\n\t<profile name=\"p\">\n\t\t<rec>\n"
                              "\t\t\t<id>4</id>\n\t\t\t<endstr> </endstr>\n\t\t</rec>\n\t</profile>\n</scan>\n";
    // Reads the unescaped form. The blank inside endstr is text, whereas the line breaks and tabs
    // between the elements are layout and must not end up in a field: startstr, absent here, stays
    // empty.
    std::vector<cSCANPROFILE> back;
    ASSERT_TRUE(ReadScanProfilesXml(older.data(), older.size(), back));
    ASSERT_EQ(back.size(), 1u);
    ASSERT_EQ(back[0].records.size(), 1u);
    EXPECT_EQ(back[0].records[0].id, 4);
    EXPECT_EQ(back[0].records[0].endstr, " ");
    EXPECT_EQ(back[0].records[0].startstr, "");
}

TEST(ScanModelWriter, AFailedWriteKeepsTheOlderFile)
{
    ScratchFolder scratch;
    const std::string path = scratch / "m.xml";
    ASSERT_EQ(WriteScanProfiles(path, Sample()), 0u);
    // Taken before the failing writes, so the comparison at the end covers the whole content.
    const std::string before = ReadFileText(path);
    // A folder in the way of the rename; a folder that does not exist.
    std::filesystem::create_directory(scratch / "dir.xml");
    EXPECT_NE(WriteScanProfiles(scratch / "dir.xml", {}), 0u);
    EXPECT_NE(WriteScanProfiles(scratch / "none/m.xml", Sample()), 0u);
    EXPECT_TRUE(std::filesystem::is_directory(scratch / "dir.xml"));
    EXPECT_EQ(ReadFileText(path), before);
    // The two entries are m.xml and dir.xml. A third would be a temporary file left behind by a
    // failed write.
    EXPECT_EQ(std::distance(std::filesystem::directory_iterator(scratch.Path()), {}), 2);
}

} // namespace
