// The PDF view's model over generated invoices: text objects and frames on
// their own page also after pages without text, the profile laid on the
// page it applies to, frames changed and saved, the test of the profiles,
// zoom and the pointer readout.
#include "control/scanmodel/pdfshapes.h"

#include "platform/base/text.h"
#include "platform/tests/pdf_fixture.h"
#include "platform/tests/scratch.h"

#include <gtest/gtest.h>

#include <cstdlib>

using pdf_fixture::MakePdf;
using pdf_fixture::TextRun;
using platform::G;

namespace {

std::string Data(const std::string& name)
{
    const char* dir = std::getenv("ORVIK_TEST_DATA");
    return std::string(dir ? dir : ".") + "/" + name;
}

class PdfView : public ::testing::Test {
protected:
    // The parser tests' three-page invoice, after `blank` pages without text.
    std::string Invoice(int blank)
    {
        std::vector<std::vector<TextRun>> pages(static_cast<std::size_t>(blank));
        pages.push_back({TextRun{300, 100, "Invoice No 4711", 12}, TextRun{300, 120, "05.03.2024", 12},
                         TextRun{50, 300, "Ωμέγα Α.Ε.", 12}});
        pages.push_back({TextRun{300, 60, "Page 2", 10}});
        pages.push_back({TextRun{300, 700, "ΣΥΝΟΛΟ", 12}, TextRun{400, 700, "1.234,50 EUR", 12}});
        const std::string pdf = scratch_ / ("invoice" + std::to_string(blank) + ".pdf");
        MakePdf(pdf, pages);
        return pdf;
    }
    cPDFVIEWMODEL Model(const std::string& pdf)
    {
        cPDFVIEWMODEL m;
        EXPECT_TRUE(m.Load(pdf));
        EXPECT_TRUE(ReadScanProfiles(Data("invoice.xml"), m.Profiles));
        m.ProfileNo = 1;
        m.BuildFrames();
        return m;
    }
    static std::vector<std::int32_t> Ids(const cPDFVIEWMODEL& m)
    {
        std::vector<std::int32_t> ids;
        for (const cSHAPEX& f : m.Frames)
            ids.push_back(f.Id);
        return ids;
    }
    ScratchFolder scratch_;
};

TEST_F(PdfView, FramesLandOnTheirOwnPageAfterPagesWithoutText)
{
    cPDFVIEWMODEL m = Model(Invoice(1));
    ASSERT_EQ(m.PageCount, 4);
    EXPECT_EQ(m.Lead, 1);
    // Page 1 has no text and is no page of the parser's: no frame at all.
    EXPECT_TRUE(m.PageObjects().empty());
    EXPECT_TRUE(m.Frames.empty());

    ASSERT_TRUE(m.GoToPage(2));
    ASSERT_EQ(m.PageObjects().size(), 3u);
    EXPECT_EQ(m.PageObjects()[0].Text, "Invoice No 4711");
    // Three text frames; the two first-page rules take the frames under
    // their boxes.
    EXPECT_EQ(Ids(m), (std::vector<std::int32_t>{1, 2, 0}));
    EXPECT_EQ(m.Frames[0].FieldName, G("ΑΡΙΘΜΟΣ"));
    EXPECT_EQ(m.Frames[0].PageType, SCAN_FIRST);
    // A frame is at least as wide as the rule's box (290 to 540 pt, in whole pixels at 120 dpi).
    EXPECT_EQ(m.Frames[0].Width, 900 - 483);
    EXPECT_EQ(m.Frames[2].PageType, PAGE_NOT_SET);

    // The middle page shows the middle rule, the last page the last one.
    ASSERT_TRUE(m.GoToPage(3));
    EXPECT_EQ(Ids(m), (std::vector<std::int32_t>{3}));
    ASSERT_TRUE(m.GoToPage(4));
    EXPECT_EQ(Ids(m), (std::vector<std::int32_t>{0, 4}));
    EXPECT_FALSE(m.GoToPage(5));
    EXPECT_EQ(m.Page, 4);
}

TEST_F(PdfView, TheTestFindsWhatTheParserFinds)
{
    // With and without a blank first page: the parser's values for this
    // invoice (file rules aside, which only the parser applies).
    for (int blank : {0, 2}) {
        cPDFVIEWMODEL m = Model(Invoice(blank));
        EXPECT_EQ(m.TestProfiles(), G("DOCDATE=2024-03-05\r\n"
                                      "Source=SCANNED\r\n"
                                      "ΑΡΙΘΜΟΣ=4711\r\n"
                                      "Ημερομηνία=05.03.2024\r\n"
                                      "ΣΥΝΟΛΟ=1.234,50\r\n"))
            << blank;
    }
    cPDFVIEWMODEL m = Model(Invoice(0));
    m.Profiles.resize(1);
    EXPECT_EQ(m.TestProfiles(), "Could not satisfy any filter!");
    m.Profiles.clear();
    EXPECT_EQ(m.TestProfiles(), "");
}

TEST_F(PdfView, SavedFramesReplaceTheRulesOfTheirPageOnly)
{
    cPDFVIEWMODEL m = Model(Invoice(1));
    ASSERT_TRUE(m.GoToPage(2));
    // The third frame is set to "Middle" then "Last" ... and back: a new id.
    m.StepPageType(2);
    EXPECT_EQ(m.Frames[2].PageType, SCAN_FIRST);
    EXPECT_EQ(m.Frames[2].Id, 3);
    m.Frames[2].FieldName = "NAME";
    m.ClearFrame(1); // the date frame is dropped
    ASSERT_TRUE(m.SaveFrames());
    EXPECT_TRUE(m.Accepted);
    std::vector<std::int32_t> ids;
    for (const cSCANRECORD& r : m.Profiles[1].records)
        ids.push_back(r.id);
    // Middle, last and file rules stay in order; this page's rules follow.
    EXPECT_EQ(ids, (std::vector<std::int32_t>{3, 4, 5, 6, 1, 3}));
    const cSCANRECORD& name = m.Profiles[1].records.back();
    EXPECT_EQ(name.fieldname, "NAME");
    EXPECT_NEAR(name.x, 50, 0.6);
    EXPECT_EQ(m.Profiles[0].records.size(), 2u);

    // A frame under one point high is saved 1.0 high; an empty list gets
    // one unnamed profile.
    cPDFVIEWMODEL e;
    e.PageCount = 1;
    e.Frames.push_back(cSHAPEX{10, 10, 30, 2, SCAN_LAST, 7, false, 0, 0, 0, "", "", "", ""});
    ASSERT_TRUE(e.SaveFrames());
    ASSERT_EQ(e.Profiles.size(), 1u);
    EXPECT_EQ(e.Profiles[0].name, "");
    ASSERT_EQ(e.Profiles[0].records.size(), 1u);
    EXPECT_EQ(e.Profiles[0].records[0].height, 1.0);
    EXPECT_DOUBLE_EQ(e.Profiles[0].records[0].width, 18);
    e.ProfileNo = 3;
    EXPECT_FALSE(e.SaveFrames());
}

TEST_F(PdfView, RulesOverNoTextAndTwoFramesOverOneRule)
{
    cPDFVIEWMODEL m;
    m.PageCount = 1;
    m.Pages = {{cTEXTOBJ{10, 40, 30, 20, 0, "", "", 0, 0}, cTEXTOBJ{12, 42, 31, 21, 0, "", "", 0, 0}}};
    cSCANRECORD over, alone;
    over.id = 1;
    over.x = 0;
    over.y = 0;
    over.width = 100;
    over.height = 100;
    over.fieldname = "A";
    alone.id = 2;
    alone.pgtyp = SCAN_LAST;
    alone.x = 300;
    alone.y = 300;
    alone.width = 10;
    alone.height = 10;
    alone.filterstr = "kept";
    m.Profiles = {cSCANPROFILE{"p", {over, alone}}};
    m.BuildFrames();
    // One page is first and last: both rules lie on it.
    ASSERT_EQ(Ids(m), (std::vector<std::int32_t>{1, 0, 2}));
    EXPECT_EQ(m.Frames[2].FilterStr, "kept");
    ASSERT_TRUE(m.SaveFrames());
    ASSERT_EQ(m.Profiles[0].records.size(), 2u);
    EXPECT_EQ(m.Profiles[0].records[1].filterstr, "kept");
}

TEST_F(PdfView, ZoomAndPointer)
{
    cPDFVIEWMODEL m;
    for (int i = 0; i < 6; ++i)
        EXPECT_TRUE(m.ZoomIn()) << i;
    EXPECT_EQ(m.Resolution, 300);
    EXPECT_FALSE(m.ZoomIn());
    while (m.ZoomOut()) {
    }
    EXPECT_EQ(m.Resolution, 120);
    m.Resolution = 144;
    // Points, and tenths of a millimetre of those points.
    EXPECT_EQ(m.PointerPosition(200, 100), "100,50 pt 353,176 mm/10");
}

TEST(ScanObjectDialog, FrameValuesRoundTrip)
{
    cSHAPEX f{0, 0, 60, 10, SCAN_MIDDLE, 4, true, 1, 1, 2, G("Πεδίο"), "f", "s", "e"};
    const std::vector<std::string> v = FrameDialogValues(f, 120);
    EXPECT_EQ(v, (std::vector<std::string>{"", "", "", "36.000000", "", G("Πεδίο"), "Middle", "f", "Yes", "At", "s",
                                           "Before", "e", "Date (dd.mm.[yy]yy)"}));
    cSHAPEX g;
    FrameFromDialog(g, v, 120);
    EXPECT_EQ(std::tie(g.Width, g.PageType, g.IsRegex, g.StartHow, g.EndHow, g.FieldType, g.FieldName),
              std::tie(f.Width, f.PageType, f.IsRegex, f.StartHow, f.EndHow, f.FieldType, f.FieldName));
    EXPECT_EQ(FrameDialogValues(cSHAPEX{}, 120)[6], "Unknown page type");
}

} // namespace
