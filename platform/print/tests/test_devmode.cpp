// The printer settings record on a queue: paper and bin tables, the job
// options a record becomes, the sheet of the printer device context, the
// record of a queue's defaults, and the queue's answers as Windows errors.
#include "platform/print/devmode.h"
#include "platform/print/papers.h"
#include "platform/print/printer.h"
#include "platform/print/printerror.h"

#include <gtest/gtest.h>

#include <set>

using namespace platform;

namespace {

// One row of the table: the code goes in, the sheet and the media name must come out. Number-10
// envelopes show the rounding: 4.125 in is 104.775 mm, so 1047.75 tenths become 1048.
struct PaperCase {
    int code;
    int width;  // tenths of a millimetre
    int height;
    const char* media;
};

// Inch sizes come out in tenths of a millimetre, rounded once; turned codes
// keep their sheet turned and name the upright paper.
const PaperCase kPaperCases[] = {
    {1, 2159, 2794, "na_letter_8.5x11in"},
    {2, 2159, 2794, "na_letter_8.5x11in"},
    {3, 2794, 4318, "na_ledger_11x17in"},
    {4, 4318, 2794, "na_ledger_11x17in"},
    {5, 2159, 3556, "na_legal_8.5x14in"},
    {7, 1842, 2667, "na_executive_7.25x10.5in"},
    {8, 2970, 4200, "iso_a3_297x420mm"},
    {9, 2100, 2970, "iso_a4_210x297mm"},
    {10, 2100, 2970, "iso_a4_210x297mm"},
    {11, 1480, 2100, "iso_a5_148x210mm"},
    {12, 2570, 3640, "jis_b4_257x364mm"},
    {13, 1820, 2570, "jis_b5_182x257mm"},
    {20, 1048, 2413, "na_number-10_4.125x9.5in"},
    {27, 1100, 2200, "iso_dl_110x220mm"},
    {28, 1620, 2290, "iso_c5_162x229mm"},
    {43, 1000, 1480, "jpn_hagaki_100x148mm"},
    {55, 2100, 2970, "iso_a4_210x297mm"},
    {66, 4200, 5940, "iso_a2_420x594mm"},
    {70, 1050, 1480, "iso_a6_105x148mm"},
    {77, 2970, 2100, "iso_a4_210x297mm"},
    {118, 4580, 3240, "iso_c3_324x458mm"}, // PRC envelope #10 is C3 paper
};

// Runs the tables in both directions: the code gives a size, and that size, not the code, gives
// the name. Codes 9, 10 and 55 therefore end at the same A4 name.
TEST(PaperTable, CodesGiveTheirSheetAndMedia)
{
    for (const PaperCase& c : kPaperCases) {
        SCOPED_TRACE(c.code);
        TPaperSize size;
        // An assert, because the checks after it mean nothing without a size; it ends the test at
        // the first row that fails.
        ASSERT_TRUE(PaperSizeOf(c.code, size));
        EXPECT_EQ(size.Width, c.width);
        EXPECT_EQ(size.Height, c.height);
        EXPECT_EQ(MediaNameOf(size.Width, size.Height), c.media);
    }
}

TEST(PaperTable, EveryWindowsCodeIsKnownAndNoOther)
{
    // The range passes both ends of the table, so zero, a negative code and the driver-defined
    // codes from 256 up are tried too. Within 1 to 118 only 48 and 49 are gaps.
    for (int code = -1; code <= 300; ++code) {
        TPaperSize size;
        const bool known = code >= 1 && code <= 118 && code != 48 && code != 49;
        EXPECT_EQ(PaperSizeOf(code, size), known) << code;
        // Each known code must also lead to some media name, or a record with that paper would
        // give the queue no media option. Nothing is asked of the size after an unknown code.
        if (known) {
            EXPECT_GT(size.Width, 0) << code;
            EXPECT_GT(size.Height, 0) << code;
            EXPECT_FALSE(MediaNameOf(size.Width, size.Height).empty()) << code;
        }
    }
}

// The way back from a name has to choose among codes that share a sheet. A result of 0 has two
// meanings, told apart by the size: the 100 x 150 mm photo paper has no code but a sheet of 1000 x
// 1500, while an unknown name leaves 0 x 0.
TEST(PaperTable, MediaNamesGiveTheUprightCode)
{
    struct Case {
        const char* media;
        int code;
        int width, height;
    } cases[] = {
        {"iso_a4_210x297mm", 9, 2100, 2970},      // not 10 "A4 small" nor 55 "transverse"
        {"na_letter_8.5x11in", 1, 2159, 2794},
        {"na_ledger_11x17in", 3, 2794, 4318},     // the upright one, not 4
        {"iso-a4", 9, 2100, 2970},                // an old IPP name
        {"A4", 9, 2100, 2970},                    // PPD names
        {"Letter", 1, 2159, 2794},
        {"om_small-photo_100x150mm", 0, 1000, 1500},
        {"custom_123.4x234.5mm_123.4x234.5mm", 0, 1234, 2345},
        {"no-such-paper", 0, 0, 0},
        {"", 0, 0, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.media);
        TPaperSize size;
        EXPECT_EQ(PaperCodeOf(c.media, size), c.code);
        EXPECT_EQ(size.Width, c.width);
        EXPECT_EQ(size.Height, c.height);
    }
}

// Sides may come in either order for a listed paper. Any other size is written into the name in
// millimetres, so 1234 x 2345 tenths become 123.4x234.5mm, and a side of zero or less gives an
// empty name.
TEST(PaperTable, UserSizesGetCustomNamesWhenNoPaperFits)
{
    EXPECT_EQ(MediaNameOf(2100, 2970), "iso_a4_210x297mm");
    EXPECT_EQ(MediaNameOf(2970, 2100), "iso_a4_210x297mm");
    EXPECT_EQ(MediaNameOf(1234, 2345), "custom_123.4x234.5mm_123.4x234.5mm");
    EXPECT_EQ(MediaNameOf(0, 2970), "");
    EXPECT_EQ(MediaNameOf(2100, -1), "");
}

// Going from bin to keyword and back is not always the identity: both manual bins become "manual",
// so DMBIN_ENVMANUAL returns as DMBIN_MANUAL.
TEST(PaperTable, BinsAndMediaSources)
{
    struct Case {
        int bin;
        const char* keyword; // null: no keyword
        int back;            // the bin the keyword gives back
    } cases[] = {
        {DMBIN_UPPER, "top", DMBIN_UPPER},       {DMBIN_LOWER, "bottom", DMBIN_LOWER},
        {DMBIN_MIDDLE, "middle", DMBIN_MIDDLE},  {DMBIN_MANUAL, "manual", DMBIN_MANUAL},
        {DMBIN_ENVELOPE, "envelope", DMBIN_ENVELOPE}, {DMBIN_ENVMANUAL, "manual", DMBIN_MANUAL},
        {DMBIN_AUTO, "auto", DMBIN_AUTO},        {DMBIN_LARGECAPACITY, "large-capacity", DMBIN_LARGECAPACITY},
        {8, nullptr, 0},                         {14, nullptr, 0},
        {0, nullptr, 0},                         {260, nullptr, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.bin);
        const char* keyword = MediaSourceOf(c.bin);
        // A bin without a keyword has no way back to test; the null pointer must not reach the
        // string comparison below.
        if (!c.keyword) {
            EXPECT_EQ(keyword, nullptr);
            continue;
        }
        ASSERT_NE(keyword, nullptr);
        EXPECT_STREQ(keyword, c.keyword);
        EXPECT_EQ(BinOfMediaSource(keyword), c.back);
    }
    // A keyword outside the table gives 0, which is no bin, and not an error.
    EXPECT_EQ(BinOfMediaSource("tray-7"), 0);
}

// A record as the print thread builds it from a print action: the flags
// name exactly the members it set.
DEVMODE Record(DWORD fields, int orientation, int paper, int length, int width, int duplex, int source, int copies)
{
    // Length comes before width in the arguments, so upright A4 is passed as 2970, 2100. Every
    // member is written whatever the flags say, which lets a case hold values whose flags are
    // clear.
    DEVMODE m;
    m.dmFields = fields;
    m.dmOrientation = static_cast<std::int16_t>(orientation);
    m.dmPaperSize = static_cast<std::int16_t>(paper);
    m.dmPaperLength = static_cast<std::int16_t>(length);
    m.dmPaperWidth = static_cast<std::int16_t>(width);
    m.dmDuplex = static_cast<std::int16_t>(duplex);
    m.dmDefaultSource = static_cast<std::int16_t>(source);
    m.dmCopies = static_cast<std::int16_t>(copies);
    return m;
}

// The whole option list is compared, so an option too many fails a case just like a wrong value.
// In IPP, orientation 3 is portrait and 4 landscape; DMDUP_HORIZONTAL turns on the short edge and
// DMDUP_VERTICAL on the long one.
TEST(PrintOptions, RecordsBecomeJobOptions)
{
    const DWORD paper = DM_PAPERSIZE | DM_DEFAULTSOURCE;
    // With both size flags set, the lengths win over the paper code, but only when they are filled
    // in: A3 with 2970 and 2100 prints on A4, A5 with 0 and 0 stays A5.
    const DWORD user = DM_PAPERSIZE | DM_PAPERLENGTH | DM_PAPERWIDTH | DM_DEFAULTSOURCE;
    struct Case {
        const char* what;
        DEVMODE mode;
        TPrintOptions want;
    } cases[] = {
        {"every member",
         Record(paper | DM_ORIENTATION | DM_DUPLEX | DM_COPIES, DMORIENT_LANDSCAPE, DMPAPER_A4, 0, 0,
                DMDUP_HORIZONTAL, DMBIN_AUTO, 3),
         {{"media", "iso_a4_210x297mm"},
          {"orientation-requested", "4"},
          {"sides", "two-sided-short-edge"},
          {"media-source", "auto"},
          {"copies", "3"}}},
        {"portrait, long-edge duplex, upper bin",
         Record(paper | DM_ORIENTATION | DM_DUPLEX, DMORIENT_PORTRAIT, DMPAPER_LETTER, 0, 0, DMDUP_VERTICAL,
                DMBIN_UPPER, 0),
         {{"media", "na_letter_8.5x11in"},
          {"orientation-requested", "3"},
          {"sides", "two-sided-long-edge"},
          {"media-source", "top"}}},
        {"simplex",
         Record(DM_DUPLEX, 0, 0, 0, 0, DMDUP_SIMPLEX, 0, 0),
         {{"sides", "one-sided"}}},
        // Orientation and duplex 0: their flags stay clear, the queue decides.
        {"orientation and duplex left to the queue",
         Record(paper, 0, DMPAPER_A3, 0, 0, 0, DMBIN_AUTO, 1),
         {{"media", "iso_a3_297x420mm"}, {"media-source", "auto"}}},
        {"user size 2100 x 2970 is A4",
         Record(user, 0, DMPAPER_USER, 2970, 2100, 0, DMBIN_AUTO, 0),
         {{"media", "iso_a4_210x297mm"}, {"media-source", "auto"}}},
        {"user size of no known paper",
         Record(user, 0, DMPAPER_USER, 2345, 1234, 0, DMBIN_MANUAL, 0),
         {{"media", "custom_123.4x234.5mm_123.4x234.5mm"}, {"media-source", "manual"}}},
        {"user size wins over the code",
         Record(user, 0, DMPAPER_A3, 2970, 2100, 0, DMBIN_AUTO, 0),
         {{"media", "iso_a4_210x297mm"}, {"media-source", "auto"}}},
        {"user size flags without sizes fall back on the code",
         Record(user, 0, DMPAPER_A5, 0, 0, 0, DMBIN_AUTO, 0),
         {{"media", "iso_a5_148x210mm"}, {"media-source", "auto"}}},
        {"driver-defined paper and tractor bin",
         Record(paper, 0, 256, 0, 0, 0, 8, 0),
         {}},
        {"copies 1 asked for", Record(DM_COPIES, 0, 0, 0, 0, 0, 0, 1), {{"copies", "1"}}},
        {"copies flag with 0", Record(DM_COPIES, 0, 0, 0, 0, 0, 0, 0), {}},
        {"members without their flags",
         Record(0, DMORIENT_LANDSCAPE, DMPAPER_A4, 2970, 2100, DMDUP_VERTICAL, DMBIN_UPPER, 4),
         {}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        EXPECT_EQ(MakePrintOptions(c.mode), c.want);
    }
}

// Queue media are in hundredths of a millimetre, ten times finer than the paper table: A4 is 21000
// wide here and 2100 there. The margins follow in the order left, right, top, bottom.
TQueueMedia Media(int width, int length, int left, int right, int top, int bottom)
{
    return {width, length, left, right, top, bottom};
}

TEST(PageSetup, SheetFollowsPaperAndResolution)
{
    // Without facts from the queue the resolution falls back on 600 dpi and the margins on zero,
    // so the printable area is the whole sheet. The divisor 254 is an inch in tenths of a
    // millimetre; the height is 2970 * 600 / 254 = 7015.7, cut to 7015.
    TPrinterFacts raw; // a raw queue reports no resolution and no papers
    const TPageSetup a4 = MakePageSetup(Record(DM_PAPERSIZE, 0, DMPAPER_A4, 0, 0, 0, 0, 0), raw);
    EXPECT_EQ(a4.ResX, 600);
    EXPECT_EQ(a4.ResY, 600);
    EXPECT_EQ(a4.PaperWidth, 4960); // 2100 * 600 / 254, truncated as form positions are
    EXPECT_EQ(a4.PaperHeight, 7015);
    EXPECT_EQ(a4.OffsetX, 0);
    EXPECT_EQ(a4.OffsetY, 0);
    EXPECT_EQ(a4.HorzRes(), 4960);
    EXPECT_EQ(a4.VertRes(), 7015);

    // Two different resolutions show that each axis uses its own: 1000 * 300 / 254 = 1181.1 across
    // and 1500 * 600 / 254 = 3543.3 down. The paper code is 0, so the sheet comes from the lengths
    // alone.
    TPrinterFacts facts;
    facts.ResX = 300;
    facts.ResY = 600;
    const TPageSetup user =
        MakePageSetup(Record(DM_PAPERSIZE | DM_PAPERLENGTH | DM_PAPERWIDTH, 0, 0, 1500, 1000, 0, 0, 0), facts);
    EXPECT_EQ(user.PaperWidth, 1181);  // 100 mm at 300 dpi
    EXPECT_EQ(user.PaperHeight, 3543); // 150 mm at 600 dpi
}

TEST(PageSetup, PrintableAreaComesFromTheQueuesMargins)
{
    // The second entry is matched although it is 0.1 mm narrower and 0.04 mm longer than A4, so
    // the comparison allows a small difference. The first entry fits exactly but is passed over
    // because it has no margins.
    TPrinterFacts facts;
    facts.ResX = facts.ResY = 300;
    facts.Media = {Media(21000, 29700, 0, 0, 0, 0),         // borderless A4: not what a page gets
                   Media(20990, 29704, 423, 423, 423, 423), // A4 as a PPD gives it
                   Media(21590, 27940, 600, 600, 600, 600)};
    const TPageSetup a4 = MakePageSetup(Record(DM_PAPERSIZE, 0, DMPAPER_A4, 0, 0, 0, 0, 0), facts);
    // The sheet is the paper code's own size, 2100 * 300 / 254 = 2480.3; the queue's 20990 would
    // give 2479. The matched entry lends only its margins.
    EXPECT_EQ(a4.PaperWidth, 2480);
    EXPECT_EQ(a4.OffsetX, 50); // 4.23 mm at 300 dpi is 49.96 pixels: rounded up
    EXPECT_EQ(a4.OffsetY, 50);
    // Sheets are cut down while margins are rounded up, which keeps the printable area from
    // reaching into the unprintable edge. Each axis loses 50 pixels on both sides.
    EXPECT_EQ(a4.HorzRes(), 2480 - 100);
    EXPECT_EQ(a4.VertRes(), 3507 - 100);
    // The device context must report the same numbers as the setup it was made from, as callers
    // ask GetDeviceCaps and not the setup.
    platform::TRasterDC dc(a4);
    EXPECT_EQ(dc.GetDeviceCaps(PHYSICALOFFSETX), 50);
    EXPECT_EQ(dc.GetDeviceCaps(HORZRES), 2380);
}

TEST(PageSetup, LandscapeTurnsThePageCounterClockwise)
{
    TPrinterFacts facts;
    // At this resolution a margin of 1000 hundredths is 10 mm and so 100 pixels, which lets the
    // expected values be read straight from the media entry.
    facts.ResX = facts.ResY = 254; // one pixel per tenth of a millimetre
    // Every margin differs, in hundredths of a millimetre.
    facts.Media = {Media(21000, 29700, 1000, 2000, 3000, 4000)};
    // DM_ORIENTATION is not set here; the sheet lies as code 9 gives it.
    const TPageSetup upright = MakePageSetup(Record(DM_PAPERSIZE, DMORIENT_PORTRAIT, DMPAPER_A4, 0, 0, 0, 0, 0), facts);
    EXPECT_EQ(upright.PaperWidth, 2100);
    EXPECT_EQ(upright.OffsetX, 100);
    EXPECT_EQ(upright.OffsetY, 300);
    EXPECT_EQ(upright.HorzRes(), 2100 - 100 - 200);
    EXPECT_EQ(upright.VertRes(), 2970 - 300 - 400);

    const DEVMODE landscape = Record(DM_PAPERSIZE | DM_ORIENTATION, DMORIENT_LANDSCAPE, DMPAPER_A4, 0, 0, 0, 0, 0);
    const TPageSetup turned = MakePageSetup(landscape, facts);
    EXPECT_EQ(turned.PaperWidth, 2970);
    EXPECT_EQ(turned.PaperHeight, 2100);
    // The page's left edge is the paper's bottom edge, its top the paper's left.
    EXPECT_EQ(turned.OffsetX, 400);
    // Four unequal margins make a turn the wrong way visible: clockwise, the left offset would be
    // the paper's top margin, 300, and the top offset its right margin, 200.
    EXPECT_EQ(turned.OffsetY, 100);
    // The paper's top margin, 300, now lies on the page's right and its right margin, 200, at the
    // bottom.
    EXPECT_EQ(turned.HorzRes(), 2970 - 400 - 300);
    EXPECT_EQ(turned.VertRes(), 2100 - 100 - 200);

    // A turned paper code lies the same way.
    const TPageSetup rotated = MakePageSetup(Record(DM_PAPERSIZE, 0, 77, 0, 0, 0, 0, 0), facts);
    EXPECT_EQ(rotated.PaperWidth, turned.PaperWidth);
    EXPECT_EQ(rotated.OffsetX, turned.OffsetX);
    EXPECT_EQ(rotated.OffsetY, turned.OffsetY);
}

TEST(PageSetup, UnknownPaperTakesTheQueuesDefault)
{
    TPrinterFacts facts;
    facts.ResX = facts.ResY = 254;
    facts.DefaultMedia = Media(21590, 27940, 500, 500, 500, 500);
    // Code 300 has no entry in the paper table, so both the sheet and the margins come from the
    // default media: 21590 hundredths are 2159 pixels at 254 dpi.
    const TPageSetup s = MakePageSetup(Record(DM_PAPERSIZE, 0, 300, 0, 0, 0, 0, 0), facts);
    EXPECT_EQ(s.PaperWidth, 2159);
    EXPECT_EQ(s.PaperHeight, 2794);
    EXPECT_EQ(s.OffsetX, 50);
    // A paper the queue does not list keeps the default media's margins.
    const TPageSetup a5 = MakePageSetup(Record(DM_PAPERSIZE, 0, DMPAPER_A5, 0, 0, 0, 0, 0), facts);
    EXPECT_EQ(a5.PaperWidth, 1480);
    EXPECT_EQ(a5.OffsetY, 50);
    // Neither record nor queue names a paper: A4.
    const TPageSetup none = MakePageSetup(DEVMODE{}, TPrinterFacts{});
    EXPECT_EQ(none.PaperWidth, 4960);
}

// Each default that the queue tells sets its member and its flag together. MakePrintOptions skips
// members without flags, so a flag set for something the queue never told would override the
// queue's own choice.
TEST(DefaultDevMode, QueueDefaultsBecomeARecord)
{
    TPrinterFacts facts;
    facts.DefaultMediaName = "na_letter_8.5x11in";
    facts.DefaultOrientation = 4;
    facts.DefaultSides = "two-sided-long-edge";
    facts.DefaultMediaSource = "manual";
    facts.DefaultCopies = 2;
    const DEVMODE m = MakeDefaultDevMode(facts);
    EXPECT_EQ(m.dmFields, DM_PAPERSIZE | DM_ORIENTATION | DM_DUPLEX | DM_DEFAULTSOURCE | DM_COPIES);
    EXPECT_EQ(m.dmPaperSize, DMPAPER_LETTER);
    EXPECT_EQ(m.dmOrientation, DMORIENT_LANDSCAPE);
    EXPECT_EQ(m.dmDuplex, DMDUP_VERTICAL);
    EXPECT_EQ(m.dmDefaultSource, DMBIN_MANUAL);
    EXPECT_EQ(m.dmCopies, 2);

    // A raw queue tells nothing: A4, and every other member left to it.
    const DEVMODE bare = MakeDefaultDevMode(TPrinterFacts{});
    EXPECT_EQ(bare.dmFields, static_cast<DWORD>(DM_PAPERSIZE));
    EXPECT_EQ(bare.dmPaperSize, DMPAPER_A4);

    // A name without a Windows code is kept as a user size, with both length flags set beside
    // DM_PAPERSIZE. The letter record above needs no lengths, since its code says enough.
    TPrinterFacts custom;
    custom.DefaultMediaName = "custom_123.4x234.5mm_123.4x234.5mm";
    const DEVMODE user = MakeDefaultDevMode(custom);
    EXPECT_EQ(user.dmFields, DM_PAPERSIZE | DM_PAPERLENGTH | DM_PAPERWIDTH);
    EXPECT_EQ(user.dmPaperSize, DMPAPER_USER);
    EXPECT_EQ(user.dmPaperWidth, 1234);
    EXPECT_EQ(user.dmPaperLength, 2345);
    // The record gives the queue back the paper it came from.
    EXPECT_EQ(MakePrintOptions(user), (TPrintOptions{{"media", custom.DefaultMediaName}}));
}

// Several statuses share one Windows error, so the mapping cannot be turned back. 0x0001 is
// success with some attributes ignored or replaced and must not count as a failure; codes without
// an entry of their own, such as 0x0500 or -1, end at ERROR_GEN_FAILURE.
TEST(PrintErrors, QueueAnswersBecomeWindowsErrors)
{
    struct Case {
        int ipp;
        DWORD win;
    } cases[] = {
        {0x0000, ERROR_SUCCESS},                 {0x0001, ERROR_SUCCESS},
        {0x0406, ERROR_INVALID_PRINTER_NAME},    {0x0506, ERROR_BUSY},
        {0x0507, ERROR_BUSY},                    {0x050B, ERROR_BUSY},
        {0x0505, ERROR_BUSY},                    {0x0502, RPC_S_SERVER_UNAVAILABLE},
        {0x0401, ERROR_ACCESS_DENIED},           {0x0403, ERROR_ACCESS_DENIED},
        {0x1000, ERROR_ACCESS_DENIED},           {0x040A, ERROR_INVALID_DATATYPE},
        {0x0508, ERROR_PRINT_CANCELLED},         {0x0407, ERROR_PRINTER_DELETED},
        {0x0405, ERROR_TIMEOUT},                 {0x040B, ERROR_INVALID_PARAMETER},
        {0x0501, ERROR_NOT_SUPPORTED},           {0x0408, ERROR_NOT_ENOUGH_QUOTA},
        {0x0500, ERROR_GEN_FAILURE},             {0x0504, ERROR_GEN_FAILURE},
        {-1, ERROR_GEN_FAILURE},
    };
    for (const Case& c : cases)
        EXPECT_EQ(WinErrorFromIpp(c.ipp), c.win) << std::hex << c.ipp;
}

// Case is ignored but the word must be whole, so "ps" does not count. Everything else, an empty or
// null kind included, falls back on PDF, so a printer without a set kind still gets a driver.
TEST(DriverKind, OnlyPostScriptIsPostScript)
{
    EXPECT_EQ(DriverKindOf("postscript"), TDriverKind::PostScript);
    EXPECT_EQ(DriverKindOf("PostScript"), TDriverKind::PostScript);
    EXPECT_EQ(DriverKindOf("pdf"), TDriverKind::Pdf);
    EXPECT_EQ(DriverKindOf("ps"), TDriverKind::Pdf);
    EXPECT_EQ(DriverKindOf(""), TDriverKind::Pdf);
    EXPECT_EQ(DriverKindOf(nullptr), TDriverKind::Pdf);
}

} // namespace
