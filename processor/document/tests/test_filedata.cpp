// The document record of one print action: the marker lines cut off a
// document's end, its pages, independent copies, and the output name and
// title taken from it.
#include "platform/base/text.h"
#include "platform/base/time.h"
#include "platform/tests/scratch.h"
#include "processor/document/filedata.h"
#include "support/forms/fieldlist.h"
#include "support/forms/xmlpage.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <cstring>
#include <memory>

namespace {

// The pages' lines as texts.
std::vector<std::vector<std::string>> Lines(const cFILEDATA& record)
{
    // Each line is copied as a string up to its terminating 0 byte, so comparing two results
    // compares text and not pointers, and the result stays valid after the record and its buffer
    // are gone.
    std::vector<std::vector<std::string>> pages;
    for (const TDocPage& page : record.Pages) {
        auto& lines = pages.emplace_back();
        for (const char* line : page)
            lines.emplace_back(line);
    }
    return pages;
}

// Action numbers count from 1, so printers[0] becomes action 1. The default list gives a
// definition with one action, which is what Load asks for unless told otherwise.
cIFKEYMAP Definition(std::vector<std::string> printers = {"orvik_print"})
{
    cIFKEYMAP definition(3);
    for (std::size_t i = 0; i < printers.size(); ++i) {
        cPRACTION action(ActionPositionName(i));
        action.Printer = platform::WideFrom1253(printers[i]);
        definition.Actions.push_back(action);
    }
    return definition;
}

// Replaces the object's whole property map. The form keeps the object; the returned reference only
// allows further changes to it.
cOBJECT& Add(cXMLPAGEDATA& form, std::uint8_t kind, std::map<std::string, std::string> properties)
{
    cOBJECT& object = *form.AddObject(kind);
    object.Properties = std::move(properties);
    return object;
}

class FileData : public ::testing::Test {
protected:
    // A record loaded from a document file written with the bytes.
    cFILEDATA Load(const std::string& bytes, const cIFKEYMAP& definition = Definition(), std::int32_t action = 1)
    {
        // The action number ends the file name, so two loads for the same action in one test write
        // to the same path. Earlier records are not disturbed, because a record reads its file
        // whole into its own buffer.
        const std::string file = scratch_ / ("!orvik_0000000042.tx" + std::to_string(action));
        WriteFileText(file, bytes);
        return cFILEDATA(file, definition, action);
    }
    ScratchFolder scratch_;
};

} // namespace

TEST(Markers, AreCutInTheirFixedOrderEachToTheEndOfWhatIsLeft)
{
    // A case lists only the markers it has something to say about. One that is not listed must
    // leave its field empty, so text that lands in the wrong field fails the case too.
    struct Case {
        const char* name;
        std::string bytes;
        std::string data; // what is left of the document
        std::map<std::string, std::string> texts;
    } cases[] = {
        {"mark, then barcode",
         "INVOICE\r\n~~~MARKMSG~~~ Marked \r\n~~~MYBARCODEX~~~ 123 \r\n",
         "INVOICE\r\n",
         {{"~~~MARKMSG~~~", "Marked"}, {"~~~MYBARCODEX~~~", "123"}}},
        {"barcode, then mark: the mark is part of the barcode's text",
         "INVOICE\r\n~~~MYBARCODEX~~~ 123\r\n~~~MARKMSG~~~ Marked\r\n",
         "INVOICE\r\n",
         {{"~~~MYBARCODEX~~~", "123\r\n~~~MARKMSG~~~ Marked"}, {"~~~MARKMSG~~~", ""}}},
        {"a marker followed by nothing still cuts", "INVOICE\r\n~~~QRCODE~~~", "INVOICE\r\n",
         {{"~~~QRCODE~~~", ""}}},
        {"all eight in the order they are written",
         "DOC\r\n~~~XFILENAME~~~x\r\n~~~MYUID~~~u\r\n~~~MYAUTHCODE~~~a\r\n~~~QRCODE~~~q\r\n~~~MYDATA~~~d\r\n"
         "~~~MARKMSG~~~m\r\n~~~MYPROVIDER~~~p\r\n~~~MYBARCODEX~~~b\r\n",
         "DOC\r\n",
         {{"~~~XFILENAME~~~", "x"}, {"~~~MYUID~~~", "u"}, {"~~~MYAUTHCODE~~~", "a"}, {"~~~QRCODE~~~", "q"},
          {"~~~MYDATA~~~", "d"}, {"~~~MARKMSG~~~", "m"}, {"~~~MYPROVIDER~~~", "p"}, {"~~~MYBARCODEX~~~", "b"}}},
        {"a marker inside the body cuts the document there", "LINE 1\r\n~~~MYUID~~~ 9\r\nLINE 3\r\n", "LINE 1\r\n",
         {{"~~~MYUID~~~", "9\r\nLINE 3"}}},
        {"a marker in other letter case is no marker", "LINE\r\n~~~markmsg~~~ m\r\n", "LINE\r\n~~~markmsg~~~ m\r\n",
         {{"~~~MARKMSG~~~", ""}}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        cFILEDATA record;
        // CutMarkers shortens the string in place, so it works on a copy and the case keeps its
        // input. In the second case the barcode is cut first and takes the mark's line with it;
        // when the mark's turn comes, only "INVOICE" and its line end are left to search.
        std::string data = c.bytes;
        CutMarkers(data, record);
        EXPECT_EQ(data, c.data);
        // Checks all the fields through the same table that drives the cutting, so a marker added
        // there is covered here without a change.
        for (const cMARKER& marker : FileDataMarkers) {
            const auto it = c.texts.find(marker.Text);
            EXPECT_EQ(record.*marker.Field, it == c.texts.end() ? "" : it->second) << marker.Text;
        }
    }
}

TEST_F(FileData, LoadsPagesAfterTheMarkersAndTellsAFileThatCannotBeRead)
{
    const cFILEDATA record = Load("HEAD 1\r\nline 2\r\n\x0cPAGE 2\r\n~~~XFILENAME~~~ INV-7\r\n");
    // Stops the test here on failure, since the pages and fields of a record that did not load say
    // nothing.
    ASSERT_TRUE(record.Loaded);
    // Line ends and page separators are gone; a carriage return is a blank.
    EXPECT_EQ(Lines(record), (std::vector<std::vector<std::string>>{{"HEAD 1 ", "line 2 "}, {"PAGE 2 "}}));
    EXPECT_EQ(record.XFileName, "INV-7");
    EXPECT_EQ(record.ActionNo, 1);
    EXPECT_EQ(record.Definition.Id, 3);

    // No file of this name was written to the scratch folder, so the load fails. It must report
    // that through Loaded and leave no pages, without throwing.
    const cFILEDATA missing(scratch_ / "none.tx1", Definition(), 1);
    EXPECT_FALSE(missing.Loaded);
    EXPECT_TRUE(missing.Pages.empty());
}

TEST_F(FileData, ACopyKeepsItsPagesWhenTheSourceIsGone)
{
    // Held by pointer so that the source can be destroyed halfway through the test while its
    // copies live on.
    auto source = std::make_unique<cFILEDATA>(Load("ONE\r\nTWO\r\n\x0cTHREE\r\n~~~MYUID~~~ 77\r\n"));
    source->Signature = "SIG";
    source->Recipients["a@b.gr"] = 2;
    // Taken as strings of their own before the source's buffer is overwritten and released below.
    const auto expected = Lines(*source);

    cFILEDATA assigned; // as a print thread holds its record before it gets one
    // Assignment to an existing empty record and copy construction are separate paths, and each
    // must point its pages into its own buffer. Both copies go through the same checks.
    assigned = *source;
    const cFILEDATA constructed(*source);
    for (const cFILEDATA* copy : {static_cast<const cFILEDATA*>(&assigned), &constructed}) {
        // Equal text would not prove independence while the source still exists, so the addresses
        // are checked: a line has to start inside the copy's own Data.
        const char* from = copy->Data.Memory();
        for (const TDocPage& page : copy->Pages)
            for (const char* line : page)
                EXPECT_TRUE(line >= from && line < from + copy->Data.Size()) << "a line outside the copy's buffer";
    }
    // Overwriting comes before the release on purpose. Freed memory often keeps its old bytes, so
    // a line still pointing into the source could otherwise read the right text by luck.
    std::memset(source->Data.Memory(), 'X', static_cast<std::size_t>(source->Data.Size()));
    source.reset();

    for (const cFILEDATA* copy : {static_cast<const cFILEDATA*>(&assigned), &constructed}) {
        EXPECT_EQ(Lines(*copy), expected);
        EXPECT_EQ(copy->MyUid, "77");
        EXPECT_EQ(copy->Signature, "SIG");
        EXPECT_EQ(copy->Recipients.at("a@b.gr"), 2);
        EXPECT_EQ(copy->Definition.Actions.size(), 1u);
    }
}

TEST(ProviderTarget, IsTheActionsPrinterProviderAndNothingElse)
{
    // The doubled backslashes are C++ escapes for "\\provider" with two. It is written in lower
    // case to show that case is ignored, and it is the second printer, hence action 2.
    const cIFKEYMAP definition = Definition({"orvik_print", "\\\\provider"});
    ScratchFolder scratch;
    const std::string file = scratch / "doc.tx1";
    WriteFileText(file, "x\r\n");
    struct Case {
        std::int32_t action;
        bool provider;
    } cases[] = {{0, false}, {1, false}, {2, true}, {3, false}, {-1, false}};
    // Actions 0, 3 and -1 lie outside the two defined ones. They must give false rather than read
    // past the list.
    for (const Case& c : cases)
        EXPECT_EQ(cFILEDATA(file, definition, c.action).ProviderTarget, c.provider) << c.action;
}

TEST(FieldArea, IsTheLineFromItsColumnCutToItsWidth)
{
    const char* lines[] = {"ABCDEF", "12"};
    const TDocPage page(std::begin(lines), std::end(lines));
    struct Case {
        const char *line, *col, *width;
        bool exists;
        const char* text;
    } cases[] = {
        {"1", "2", "3", true, "BCD"}, {"1", "4", "99", true, "DEF"}, {"1", "6", "5", true, "F"},
        {"1", "7", "5", false, ""},   {"2", "1", "5", true, "12"},   {"3", "1", "5", false, ""},
        {"0", "1", "5", false, ""},   {"1", "0", "5", false, ""},    {"1", "1", "0", false, ""},
        {"x", "1", "5", false, ""},
    };
    // Line and column count from 1. On "ABCDEF", column 4 with width 99 stops at the line's end
    // and gives "DEF"; column 6 is the last one that exists, and column 7 is no area at all. A
    // zero, a line beyond the page or a value that is not a number also gives false, with the text
    // left empty.
    for (const Case& c : cases) {
        cLOCALOBJ object(OBJ_SOURCE);
        object.SetValue("Line", c.line);
        object.SetValue("Col", c.col);
        object.SetValue("Width", c.width);
        std::string text;
        EXPECT_EQ(FieldAreaText(page, object, text), c.exists) << c.line << "/" << c.col << "/" << c.width;
        EXPECT_EQ(text, c.text);
    }
}

TEST_F(FileData, OutputNameFromTheMarkerOrFromTheLastPagesFields)
{
    // Built in the order day, month, two-digit year, as the name has it. The casts match the %u
    // conversions, since the narrower date fields would be passed as int.
    const std::string today = [] {
        const platform::SYSTEMTIME now = platform::GetLocalTime();
        char text[32];
        std::snprintf(text, sizeof text, "%02u%02u%02u", unsigned(now.wDay), unsigned(now.wMonth),
                      unsigned(now.wYear % 100));
        return std::string(text);
    }();
    // The last page carries an S11 of 11 characters in columns 1-11 of line
    // 1, and a PROGRESSIVE8 of 8 in columns 1-8 of line 2.
    const cFILEDATA record = Load("first page\r\n\x0c"
                                  "AB123456789 tail\r\n"
                                  "00000042 rest\r\n");
    // s11_width sets how many characters S11 yields: "11" gives the full "AB123456789", "10" one
    // too few. A null ymd leaves the date object out of the form. The names "s11" and
    // "Progressive8" differ in case from those looked up, on purpose.
    auto form_with = [](const char* s11_width, const char* ymd) {
        cXMLPAGEDATA form;
        Add(form, OBJ_SOURCE, {{"FieldName", "s11"}, {"Line", "1"}, {"Col", "1"}, {"Width", s11_width}});
        Add(form, OBJ_SOURCE, {{"FieldName", "Progressive8"}, {"Line", "2"}, {"Col", "1"}, {"Width", "8"}});
        if (ymd)
            Add(form, OBJ_TEXT, {{"FieldName", "YYMMDD6"}, {"Text", ymd}});
        return form;
    };
    // The blanks around the date are trimmed and 240315 is turned round to 150324. The name is
    // then INV, 150324, AB123456789 and 00000042. The next two calls have a date of four
    // characters and none, and both fall back to today.
    EXPECT_EQ(record.MakeOutFileName("INV", form_with("11", " 240315 ")), "INV150324AB12345678900000042");
    EXPECT_EQ(record.MakeOutFileName("", form_with("11", "2403")), today + "AB12345678900000042");
    EXPECT_EQ(record.MakeOutFileName("", form_with("11", nullptr)), today + "AB12345678900000042");
    // Ten characters of S11 void the whole name; neither the prefix nor the date is returned
    // alone.
    EXPECT_EQ(record.MakeOutFileName("INV", form_with("10", "240315")), "");

    // A later object of the same name overwrites an earlier one.
    cXMLPAGEDATA form = form_with("11", "240315");
    // Nine characters do not fit, and the valid 00000042 found earlier is not taken up again, so
    // there is no name.
    Add(form, OBJ_TEXT, {{"FieldName", "PROGRESSIVE8"}, {"Text", "123456789"}});
    EXPECT_EQ(record.MakeOutFileName("INV", form), "");

    // With an S11 width of 10 this form gives no name by itself, so the result can only come from
    // the marker. The blank inside the name and the Greek letters must survive being made safe.
    cFILEDATA named = Load(platform::G("doc\r\n~~~XFILENAME~~~ Τιμολόγιο 42\r\n"));
    EXPECT_EQ(named.MakeOutFileName("P-", form_with("10", nullptr)), platform::G("P-Τιμολόγιο 42"));
}

TEST_F(FileData, DocumentTextThatBecomesAFileNameIsOneSafeComponent)
{
    // A form without objects is enough here, because the marker's text decides the name before any
    // field is looked at.
    const cXMLPAGEDATA no_form;
    for (const char* hostile : {"../../etc/cron.d/x", "..\\..\\boot.ini", "/abs/name", "..", "a/../../b"}) {
        const cFILEDATA record = Load(std::string("doc\r\n~~~XFILENAME~~~") + hostile + "\r\n");
        const std::string name = record.MakeOutFileName("", no_form);
        EXPECT_EQ(name.find('/'), std::string::npos) << hostile << " -> " << name;
        EXPECT_EQ(name.find('\\'), std::string::npos) << hostile << " -> " << name;
        EXPECT_EQ(name.find(".."), std::string::npos) << hostile << " -> " << name;
        // Indexing an empty string at 0 is defined and gives the null character, so this line
        // needs no check of the length first.
        EXPECT_NE(name[0], '.') << hostile << " -> " << name;
    }
    const cFILEDATA long_name = Load("doc\r\n~~~XFILENAME~~~" + std::string(5000, 'n') + "\r\n");
    EXPECT_LE(long_name.MakeOutFileName("", no_form).size(), 120u);

    // The title takes another way in: its text comes from the body through a field area, not from
    // a marker. Width 40 covers the whole 16-character line.
    cXMLPAGEDATA title_form;
    Add(title_form, OBJ_SOURCE, {{"Special_Meaning", "DocTitle"}, {"Line", "1"}, {"Col", "1"}, {"Width", "40"}});
    const cFILEDATA titled = Load("../../etc/passwd\r\n");
    const std::string title = titled.GetDocTitle(title_form);
    EXPECT_EQ(title.find('/'), std::string::npos) << title;
    EXPECT_EQ(title.find(".."), std::string::npos) << title;
}

TEST_F(FileData, TitleJoinsTheDocTitleObjectsWithThePageCountWhereAsked)
{
    const cFILEDATA three = Load("  INVOICE 12  \r\n\x0cp2\r\n\x0cp3\r\n");
    struct Case {
        const char* text;
        const char* title;
    } cases[] = {
        {"%OFPAGES%", "3"},          {"%03OFPAGES%", "003"},          {"%-4OFPAGES%", "3"},
        {"x%OFPAGES%", "x%OFPAGES%"}, {"%OFPAGES", "%OFPAGES"},       {" of %OFPAGES% ", "of %OFPAGES%"},
        // Only a number's flags and width make a format: anything else, or a
        // width that asks for a title of any length, is kept as written.
        {"%nOFPAGES%", "%nOFPAGES%"}, {"%sOFPAGES%", "%sOFPAGES%"}, {"%999999OFPAGES%", "%999999OFPAGES%"},
    };
    // The page count is put in only when the "%" opens the object's Text and another closes it, so
    // "x%OFPAGES%" and "%OFPAGES" stay as written. With three pages "%03" gives "003"; "%-4" pads
    // on the right, and trimming takes the blanks off again.
    for (const Case& c : cases) {
        cXMLPAGEDATA form;
        Add(form, OBJ_TEXT, {{"Special_Meaning", "DocTitle"}, {"Text", c.text}});
        EXPECT_EQ(three.GetDocTitle(form), c.title) << c.text;
    }

    // Source and Text parts in Sequence order, trimmed, without separator;
    // objects with another meaning are left out.
    cXMLPAGEDATA form;
    Add(form, OBJ_TEXT, {{"Special_Meaning", "DocTitle"}, {"Text", "%02OFPAGES%"}});
    Add(form, OBJ_SOURCE, {{"Special_Meaning", "DocTitle"}, {"Line", "1"}, {"Col", "1"}, {"Width", "20"}});
    // The value of Special_Meaning is compared with case, unlike the field names above. If this
    // object counted, "INVOICE 12" would appear a second time at the end.
    Add(form, OBJ_SOURCE, {{"Special_Meaning", "doctitle"}, {"Line", "1"}, {"Col", "1"}, {"Width", "20"}});
    // The numbers are the objects in the order they were added, so the Source object comes before
    // the Text. "INVOICE 12", trimmed, is followed directly by "03", which makes "INVOICE 1203".
    form.SetSequenceOrder({2, 1, 3});
    EXPECT_EQ(three.GetDocTitle(form), "INVOICE 1203");

    // A file of no bytes has no pages, so even a form that names a title gives "". The last check
    // is the reverse: pages, but a form that names none.
    const cFILEDATA empty = Load("");
    EXPECT_EQ(empty.GetDocTitle(form), "");
    EXPECT_EQ(three.GetDocTitle(cXMLPAGEDATA()), "");
}
