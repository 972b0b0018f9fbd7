/*
 * These tests pin down the page model of a form: how element names map to kinds, what loading
 * takes from an XML file, and how objects are found, numbered, reordered and removed. Pages come
 * either from a small form written to a scratch folder and loaded back, or from objects added
 * directly in code. Id and Sequence are checked separately throughout, because an object keeps its
 * Id while its Sequence may be changed. The last test builds Source objects by hand and compares
 * them with a two-line document.
 */
#include "support/forms/xmlpage.h"

#include "platform/base/text.h"
#include "platform/tests/scratch.h"

#include <gtest/gtest.h>


using platform::G;

namespace {

std::string WriteForm(const ScratchFolder& scratch, const std::string& xml)
{
    const std::string path = scratch / "form.xml";
    WriteFileText(path, xml);
    return path;
}

// The n-th object gets Id n and the n-th listed Sequence, so {3, 1, 2} gives Id 1 Sequence 3, Id 2
// Sequence 1 and Id 3 Sequence 2. AddObject's own Sequence is overwritten at once.
cXMLPAGEDATA PageWithSequences(std::initializer_list<std::int32_t> sequences)
{
    cXMLPAGEDATA page;
    for (std::int32_t s : sequences)
        page.AddObject(OBJ_TEXT)->Sequence = s;
    return page;
}

} // namespace

TEST(XmlPage, KindsByNameIgnoringCase)
{
    const struct {
        const char* name;
        std::uint8_t kind;
    } cases[] = {{"Source", OBJ_SOURCE}, {"text", OBJ_TEXT},        {"BITMAP", OBJ_BITMAP},
                 {"Rectangle", OBJ_RECTANGLE}, {"line", OBJ_LINE}, {"HorzLine", OBJ_HORZLINE},
                 {"vertline", OBJ_VERTLINE}, {"Circle", OBJ_OTHER}, {"", OBJ_OTHER}};
    for (const auto& c : cases)
        EXPECT_EQ(ObjectKindFromName(c.name), c.kind) << c.name;
    EXPECT_EQ(ObjectKindName(OBJ_HORZLINE), "HorzLine");
    EXPECT_EQ(ObjectKindName(OBJ_VERTLINE), "VertLine");
    // Numbers outside the name table, OBJ_OTHER among them, come back as "#" and the number, so an
    // unknown element's original name cannot be recovered from its kind.
    EXPECT_EQ(ObjectKindName(9), "#9");
    EXPECT_EQ(ObjectKindName(OBJ_OTHER), "#7");
}

TEST(XmlPage, LoadsObjectsInFileOrderWithTheirProperties)
{
    ScratchFolder scratch;
    const std::string path = WriteForm(scratch, R"(<?xml version="1.0" encoding="utf-8"?>
<orvik>
<Transformation cpi="12,5" lpi="8.000000" marginLeft="30" marginTop="x" other="1"/>
<Source Line="2" Col="5" Width="10" FieldName="Πελάτης" DocTitle="Yes"/>
<text Text="A &amp; B" DocTitle="yes" Text2="€"/>
<Circle Out_X="1"/>
<transformation cpi="3"/>
</orvik>
)");
    cXMLPAGEDATA page;
    PageTransform transform;
    // The default is 0 already, so a start value of 99 is needed to show that the unreadable
    // attribute really writes 0.
    transform.marginTop = 99;
    ASSERT_TRUE(page.LoadXml(path, &transform));
    // The file spells this one "12,5": a comma is taken as the decimal separator too.
    EXPECT_DOUBLE_EQ(transform.cpi, 12.5);
    EXPECT_DOUBLE_EQ(transform.lpi, 8.0);
    EXPECT_EQ(transform.marginLeft, 30);
    EXPECT_EQ(transform.marginTop, 0); // present but not a number

    // Only the exactly spelled "Transformation" is kept out of the list; the four other elements
    // each become an object.
    ASSERT_EQ(page.Count(), 4);
    const std::uint8_t kinds[] = {OBJ_SOURCE, OBJ_TEXT, OBJ_OTHER, OBJ_OTHER};
    for (int i = 0; i < 4; ++i) {
        EXPECT_EQ(page.GetAt(i)->Kind, kinds[i]) << i;
        EXPECT_EQ(page.GetAt(i)->Id, i + 1);
        EXPECT_EQ(page.GetAt(i)->Sequence, i + 1);
    }
    const cOBJECT& source = *page.GetAt(0);
    EXPECT_EQ(source.GetValue("FieldName"), G("Πελάτης"));
    // DocTitle="Yes" is stored under the newer name, and the old name must not remain beside it.
    EXPECT_EQ(source.GetValue("Special_Meaning"), "DocTitle");
    EXPECT_EQ(source.Properties.count("DocTitle"), 0u);
    const ObjectCell cell = GetObjectCell(source);
    EXPECT_EQ(cell.Line, 2);
    EXPECT_EQ(cell.Col, 5);
    EXPECT_EQ(cell.Width, 10);

    const cOBJECT& text = *page.GetAt(1);
    EXPECT_EQ(text.GetValue("Text"), "A & B");
    // The conversion needs "Yes" exactly, so the lower-case value stays an ordinary property.
    EXPECT_EQ(text.GetValue("DocTitle"), "yes");
    EXPECT_EQ(text.GetValue("Text2"), "\x80"); // the euro sign of 1253
    EXPECT_EQ(text.GetValue("Missing"), "");
    EXPECT_EQ(page.GetAt(3)->GetValue("cpi"), "3"); // lower-case: an object

    // Without a transform the element is skipped; loading appends.
    ASSERT_TRUE(page.LoadXml(path));
    EXPECT_EQ(page.Count(), 8);
    EXPECT_EQ(page.GetAt(4)->Id, 5);
}

TEST(XmlPage, InvalidUtf8ValueBecomesEmptyAndBadFilesAddNothing)
{
    ScratchFolder scratch;
    cXMLPAGEDATA page;
    // C3 opens a two-byte UTF-8 sequence, but 28 is no continuation byte, so the value is not
    // UTF-8.
    const std::string path = WriteForm(scratch, "<orvik><Text Text=\"ok\xC3\x28\" Out_X=\"5\"/></orvik>");
    ASSERT_TRUE(page.LoadXml(path));
    // The whole value is dropped, including the readable "ok", while the object and its other
    // attribute survive.
    EXPECT_EQ(page.GetAt(0)->GetValue("Text"), "");
    EXPECT_EQ(page.GetAt(0)->GetValue("Out_X"), "5");

    EXPECT_FALSE(page.LoadXml(scratch / "missing.xml"));
    EXPECT_FALSE(page.LoadXml(WriteForm(scratch, "<orvik><Text></orvik>")));
    EXPECT_EQ(page.Count(), 1);
    EXPECT_FALSE(page.LoadXml(WriteForm(scratch, "")));
    EXPECT_EQ(page.Count(), 1);
}

TEST(XmlPage, SequenceLookups)
{
    cXMLPAGEDATA empty;
    EXPECT_EQ(empty.IdAtSequence(0), -1);
    EXPECT_EQ(empty.GetBySequence(0), nullptr);
    EXPECT_EQ(empty.MaxId(), 0);

    cXMLPAGEDATA page = PageWithSequences({3, 1, 2});
    // By rising Sequence the Ids are 2, 3, 1, so position 0 gives Id 2 and position 2 gives Id 1.
    EXPECT_EQ(page.IdAtSequence(0), 2);
    EXPECT_EQ(page.IdAtSequence(2), 1);
    EXPECT_EQ(page.IdAtSequence(3), -1);
    EXPECT_EQ(page.IdAtSequence(-1), -1);
    EXPECT_EQ(page.GetBySequence(1)->Id, 3);
    EXPECT_EQ(page.SequenceOfId(1), 3);
    EXPECT_EQ(page.SequenceOfId(9), -1);

    // Equal sequences: the later object takes the place; fewer entries.
    cXMLPAGEDATA twins = PageWithSequences({1, 1, 2});
    EXPECT_EQ(twins.IdAtSequence(0), 2);
    // Position 2 is below Count(), which is 3, but only two distinct Sequences exist.
    EXPECT_EQ(twins.IdAtSequence(2), -1);

    // A new object goes above the largest Id and Sequence.
    EXPECT_EQ(page.AddObject(OBJ_LINE)->Sequence, 4);
    EXPECT_EQ(page.MaxId(), 4);
}

TEST(XmlPage, SequenceOrderDeleteAndSort)
{
    cXMLPAGEDATA page;
    for (int i = 0; i < 5; ++i)
        page.AddObject(i == 1 ? OBJ_LINE : OBJ_TEXT);
    // Two deletions in the middle leave gaps in the Ids; the remaining objects are not renumbered.
    page.DeleteById(3);
    page.DeleteById(4); // ids 1, 2, 5 remain
    page.DeleteById(42);
    ASSERT_EQ(page.Count(), 3);
    // Id 5 gets Sequence 1 and Id 2 gets 2; 17 matches nothing and uses up no number, so the
    // unlisted Id 1 gets 3.
    page.SetSequenceOrder({5, 2, 17});
    EXPECT_EQ(page.SequenceOfId(1), 3);
    EXPECT_EQ(page.SequenceOfId(2), 2);
    EXPECT_EQ(page.SequenceOfId(5), 1);

    page.Sort([](const cOBJECT& a, const cOBJECT& b) { return a.Sequence < b.Sequence; });
    EXPECT_EQ(page.GetAt(0)->Id, 5);
    EXPECT_EQ(page.GetAt(2)->Id, 1);
    EXPECT_EQ(page.GetAt(3), nullptr);

    page.DeleteKind(OBJ_LINE);
    ASSERT_EQ(page.Count(), 2);
    EXPECT_EQ(page.GetAt(0)->Id, 5);
    EXPECT_EQ(page.GetAt(1)->Id, 1);

    cLOCALOBJ local;
    local.SetValue("NoRect", "1");
    EXPECT_EQ(local.Kind, OBJ_TEXT);
    EXPECT_EQ(local.GetValue("NoRect"), "1");
}

TEST(XmlPage, AllTextCoveredBySourceObjects)
{
    char line1[] = "AB  CD";
    char line2[] = "  \tE";
    // Text stands in columns 1-2 and 5-6 of the first line, and in columns 3-4 of the second.
    const TDocPages document = {{line1, line2}};

    cXMLPAGEDATA none;
    EXPECT_TRUE(AllTextCovered(none, document));

    // Properties are text, so the numbers are stored as strings for GetObjectCell to parse.
    auto source = [](cXMLPAGEDATA& page, int line, int col, int width) {
        cOBJECT* o = page.AddObject(OBJ_SOURCE);
        o->Properties["Line"] = std::to_string(line);
        o->Properties["Col"] = std::to_string(col);
        o->Properties["Width"] = std::to_string(width);
    };
    cXMLPAGEDATA page;
    source(page, 1, 1, 2);
    source(page, 1, 5, 2);
    source(page, 2, 3, 2); // the TAB counts as text
    EXPECT_TRUE(AllTextCovered(page, document));

    cXMLPAGEDATA short_by_one;
    source(short_by_one, 1, 1, 2);
    // Width 1 from column 5 ends before the D in column 6, and one uncovered character is enough
    // to fail.
    source(short_by_one, 1, 5, 1);
    source(short_by_one, 2, 3, 2);
    EXPECT_FALSE(AllTextCovered(short_by_one, document));

    // The page is not empty, so the shortcut for empty pages does not apply, and a line object
    // covers no text.
    cXMLPAGEDATA lines_only;
    lines_only.AddObject(OBJ_LINE);
    EXPECT_FALSE(AllTextCovered(lines_only, document));
}
