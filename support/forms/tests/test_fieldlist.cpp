/*
 * Checks how a form's named fields are read from the pages of a document into a list of
 * "name=value" entries, and two smaller helpers, for barcode text and encoding types. The forms
 * are built in memory from source objects, which cut their value out of a page by line, column and
 * width, and text objects, which carry it themselves. Collect runs the collecting on ready-made
 * pages; one test starts from a stream and goes through the page splitting too.
 */
#include "support/forms/fieldlist.h"

#include "support/settings/ifkeymap.h"
#include "support/forms/xmlpage.h"

#include <gtest/gtest.h>

namespace {

// Numbers are stored as text, as object properties are; line and col count from 1.
void AddSource(cXMLPAGEDATA& form, const std::string& name, int line, int col, int width)
{
    cOBJECT* o = form.AddObject(OBJ_SOURCE);
    o->Properties["FieldName"] = name;
    o->Properties["Line"] = std::to_string(line);
    o->Properties["Col"] = std::to_string(col);
    o->Properties["Width"] = std::to_string(width);
}

void AddText(cXMLPAGEDATA& form, const std::string& name, const std::string& text)
{
    cOBJECT* o = form.AddObject(OBJ_TEXT);
    o->Properties["FieldName"] = name;
    o->Properties["Text"] = text;
}

std::vector<std::string> Collect(const TDocPages& pages, const cXMLPAGEDATA& form,
                                 const TNeglectedNames& neglected = {})
{
    platform::TStringList list;
    // An entry already in the list shows that collecting adds to it instead of clearing it.
    list.Add("kept=1");
    CollectFieldValues(pages, form, neglected, list);
    return list.Items();
}

} // namespace

TEST(FieldList, FirstPageWithAValueWinsAndNamesComeSorted)
{
    // The line is 18 characters long. Column 11 starts at "12345", column 18 is the last blank and
    // column 19 lies beyond the end. The arrays must outlive the pages, which only point to them.
    char p1l1[] = "  Invoice 12345   ";
    char p1l2[] = "Date:           ";
    char p2l1[] = "  Invoice 67890";
    char p2l2[] = "Date: 2024-01-31";
    const TDocPages pages = {{p1l1, p1l2}, {p2l1, p2l2}};

    cXMLPAGEDATA form;
    AddSource(form, "Number", 1, 11, 5);
    // Page 1 has this position, so its blank value counts and the date on page 2 is not used.
    AddSource(form, "Date", 2, 7, 20);     // empty on page 1: listed empty
    AddSource(form, "Tail", 1, 16, 10);    // shorter than Width: the rest of the line
    AddSource(form, "LastChar", 1, 18, 1); // Col equal to the line's length
    AddSource(form, "Beyond", 1, 19, 1);   // one beyond: no value
    AddSource(form, "NoLine", 3, 1, 5);
    AddSource(form, "", 1, 1, 5);          // no name: ignored
    AddText(form, "Kind", "  INV ");
    AddText(form, "Empty", "");
    // A line object is neither source nor text, so its name must not appear in the result.
    cOBJECT* line = form.AddObject(OBJ_LINE);
    line->Properties["FieldName"] = "Line";

    EXPECT_EQ(Collect(pages, form), (std::vector<std::string>{"kept=1", "Date=", "Empty=", "Kind=INV",
                                                              "LastChar=", "Number=12345", "Tail="}));
}

TEST(FieldList, SourceOnLaterPageAndNeglectedNames)
{
    char a[] = "A";
    char b[] = "B value";
    const TDocPages pages = {{a}, {a, b}};
    cXMLPAGEDATA form;
    // Page 1 has only one line, so the value comes from page 2.
    AddSource(form, "Second", 2, 3, 5);
    AddText(form, "Secret", "x");
    AddText(form, "secret2", "y");
    // The neglected name matches "Secret" whatever its case, but only as a whole: "secret2" stays.
    EXPECT_EQ(Collect(pages, form, {"SECRET"}), (std::vector<std::string>{"kept=1", "Second=value", "secret2=y"}));
}

TEST(FieldList, ExtractSplitsTheDocumentFirst)
{
    cIFKEYMAP def(1);
    cXMLPAGEDATA form;
    AddSource(form, "Name", 1, 1, 4);
    platform::TMemoryStream stream;
    const std::string text = "\f\nJohn Smith\fMary";
    stream.Write(text.data(), static_cast<std::int64_t>(text.size()));
    platform::TStringList list;
    ExtractFieldValues(stream, def, form, list);
    // The blank first page goes; on the next one line 1 is empty (no value
    // there), so the last page gives the value.
    EXPECT_EQ(list.Items(), (std::vector<std::string>{"Name=Mary"}));
}

TEST(FieldList, BarcodeDataTextJoinsPiecesInOrder)
{
    TBarcodePieces pieces;
    // Inserted out of order on purpose: the key decides the place, and an empty separator gives a
    // blank between the pieces.
    pieces.emplace(2, cBARDATA("B", ""));
    pieces.emplace(1, cBARDATA("A", ""));
    EXPECT_EQ(BarcodeDataText(pieces), "A B");

    TBarcodePieces joined;
    // A separator stands behind its own piece: "nothing" joins A and B directly, the two
    // characters \t become a tab, and " - " loses its blanks. Both pieces with key 2 are kept, in
    // the order they were added, and the last piece's separator is not written.
    joined.emplace(1, cBARDATA("A", "nothing"));
    joined.emplace(2, cBARDATA("B", "\\t"));
    joined.emplace(2, cBARDATA("C", " - "));
    joined.emplace(3, cBARDATA("D", "\\n"));
    EXPECT_EQ(BarcodeDataText(joined), "AB\tC-D");
    EXPECT_EQ(BarcodeDataText({}), "");
}

TEST(FieldList, EncodingTypes)
{
    // Codes without a type of their own give 1, not 0, and so do zero, negative codes and 2001,
    // the neighbour of a listed one.
    const struct {
        std::int32_t code;
        std::uint8_t type;
    } cases[] = {{437, 0}, {869, 2}, {875, 3}, {1001, 4}, {1002, 5}, {2000, 6}, {1800, 8},
                 {0, 1},   {737, 1}, {1253, 1}, {2001, 1}, {-1, 1}};
    for (const auto& c : cases)
        EXPECT_EQ(GetEncodingType(c.code), c.type) << c.code;
}
