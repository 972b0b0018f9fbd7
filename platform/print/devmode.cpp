#include "platform/print/devmode.h"

#include "platform/print/papers.h"

#include <algorithm>
#include <cstdlib>
#include <string>

namespace platform {

namespace {

// The record's paper in tenths of a millimetre: the user size when both of
// its flags are set with sizes above 0, else the paper code's sheet; false
// when the record names no paper that is known.
bool RecordPaper(const DEVMODE& mode, TPaperSize& size)
{
    if ((mode.dmFields & DM_PAPERLENGTH) && (mode.dmFields & DM_PAPERWIDTH) && mode.dmPaperWidth > 0 &&
        mode.dmPaperLength > 0) {
        size = {mode.dmPaperWidth, mode.dmPaperLength};
        return true;
    }
    return (mode.dmFields & DM_PAPERSIZE) && PaperSizeOf(mode.dmPaperSize, size);
}

const char* SidesOf(int duplex)
{
    switch (duplex) {
    case DMDUP_SIMPLEX: return "one-sided";
    case DMDUP_VERTICAL: return "two-sided-long-edge";
    case DMDUP_HORIZONTAL: return "two-sided-short-edge";
    default: return nullptr;
    }
}

int DuplexOf(const std::string& sides)
{
    if (sides == "one-sided")
        return DMDUP_SIMPLEX;
    if (sides == "two-sided-long-edge")
        return DMDUP_VERTICAL;
    if (sides == "two-sided-short-edge")
        return DMDUP_HORIZONTAL;
    return 0;
}

// The queue's margins for an upright paper (hundredths of a millimetre):
// among the papers within a millimetre of it, the one with the widest
// margins, since borderless variants of a paper report none; otherwise the
// default media's.
TQueueMedia MarginsFor(int width, int length, const TPrinterFacts& facts)
{
    const TQueueMedia* best = nullptr;
    for (const TQueueMedia& m : facts.Media) {
        if (std::abs(m.Width - width) > 100 || std::abs(m.Length - length) > 100)
            continue;
        if (!best || m.Left + m.Right + m.Top + m.Bottom > best->Left + best->Right + best->Top + best->Bottom)
            best = &m;
    }
    return best ? *best : facts.DefaultMedia;
}

// Hundredths of a millimetre to pixels, rounded up so that nothing drawn at
// the printable area's edge falls into the margin.
int MarginPixels(int hundredths, int res)
{
    if (hundredths <= 0)
        return 0;
    const long long scaled = static_cast<long long>(hundredths) * res;
    return static_cast<int>((scaled + 2539) / 2540);
}

} // namespace

TPrintOptions MakePrintOptions(const DEVMODE& mode)
{
    TPrintOptions options;
    TPaperSize paper;
    if (RecordPaper(mode, paper)) {
        const std::string media = MediaNameOf(paper.Width, paper.Height);
        if (!media.empty())
            options.emplace_back("media", media);
    }
    if (mode.dmFields & DM_ORIENTATION) {
        if (mode.dmOrientation == DMORIENT_PORTRAIT)
            options.emplace_back("orientation-requested", "3");
        else if (mode.dmOrientation == DMORIENT_LANDSCAPE)
            options.emplace_back("orientation-requested", "4");
    }
    if (mode.dmFields & DM_DUPLEX) {
        if (const char* sides = SidesOf(mode.dmDuplex))
            options.emplace_back("sides", sides);
    }
    if (mode.dmFields & DM_DEFAULTSOURCE) {
        if (const char* source = MediaSourceOf(mode.dmDefaultSource))
            options.emplace_back("media-source", source);
    }
    if ((mode.dmFields & DM_COPIES) && mode.dmCopies > 0)
        options.emplace_back("copies", std::to_string(mode.dmCopies));
    return options;
}

DEVMODE MakeDefaultDevMode(const TPrinterFacts& facts)
{
    DEVMODE mode;
    TPaperSize size;
    int code = PaperCodeOf(facts.DefaultMediaName, size);
    if (code == 0 && size.Width == 0 && facts.DefaultMedia.Width > 0)
        code = PaperCodeOf(MediaNameOf((facts.DefaultMedia.Width + 5) / 10, (facts.DefaultMedia.Length + 5) / 10),
                           size);
    if (code > 0) {
        mode.dmPaperSize = static_cast<std::int16_t>(code);
        mode.dmFields |= DM_PAPERSIZE;
    } else if (size.Width > 0 && size.Width <= INT16_MAX && size.Height <= INT16_MAX) {
        mode.dmPaperSize = DMPAPER_USER;
        mode.dmPaperWidth = static_cast<std::int16_t>(size.Width);
        mode.dmPaperLength = static_cast<std::int16_t>(size.Height);
        mode.dmFields |= DM_PAPERSIZE | DM_PAPERWIDTH | DM_PAPERLENGTH;
    } else {
        mode.dmPaperSize = DMPAPER_A4;
        mode.dmFields |= DM_PAPERSIZE;
    }
    // orientation-requested: 3 portrait, 4 landscape, 5 reverse landscape,
    // 6 reverse portrait; a device mode knows only the two turns.
    if (facts.DefaultOrientation == 3 || facts.DefaultOrientation == 6) {
        mode.dmOrientation = DMORIENT_PORTRAIT;
        mode.dmFields |= DM_ORIENTATION;
    } else if (facts.DefaultOrientation == 4 || facts.DefaultOrientation == 5) {
        mode.dmOrientation = DMORIENT_LANDSCAPE;
        mode.dmFields |= DM_ORIENTATION;
    }
    if (const int duplex = DuplexOf(facts.DefaultSides)) {
        mode.dmDuplex = static_cast<std::int16_t>(duplex);
        mode.dmFields |= DM_DUPLEX;
    }
    if (const int bin = BinOfMediaSource(facts.DefaultMediaSource)) {
        mode.dmDefaultSource = static_cast<std::int16_t>(bin);
        mode.dmFields |= DM_DEFAULTSOURCE;
    }
    if (facts.DefaultCopies > 0) {
        mode.dmCopies = static_cast<std::int16_t>(std::min(facts.DefaultCopies, static_cast<int>(INT16_MAX)));
        mode.dmFields |= DM_COPIES;
    }
    return mode;
}

TPageSetup MakePageSetup(const DEVMODE& mode, const TPrinterFacts& facts)
{
    TPaperSize paper;
    if (!RecordPaper(mode, paper)) {
        if (facts.DefaultMedia.Width > 0 && facts.DefaultMedia.Length > 0)
            paper = {(facts.DefaultMedia.Width + 5) / 10, (facts.DefaultMedia.Length + 5) / 10};
        else
            PaperSizeOf(DMPAPER_A4, paper);
    }
    if ((mode.dmFields & DM_ORIENTATION) && mode.dmOrientation == DMORIENT_LANDSCAPE)
        std::swap(paper.Width, paper.Height);

    const int res_x = facts.ResX > 0 ? facts.ResX : 600;
    const int res_y = facts.ResY > 0 ? facts.ResY : 600;
    TPageSetup setup = TPageSetup::FromTenthsMm(paper.Width, paper.Height, res_x, res_y);

    const bool turned = paper.Width > paper.Height;
    const int upright_w = std::min(paper.Width, paper.Height) * 10;
    const int upright_l = std::max(paper.Width, paper.Height) * 10;
    const TQueueMedia m = MarginsFor(upright_w, upright_l, facts);
    // The page's own left, top, right and bottom margins.
    const int left = turned ? m.Bottom : m.Left;
    const int top = turned ? m.Left : m.Top;
    const int right = turned ? m.Top : m.Right;
    const int bottom = turned ? m.Right : m.Bottom;
    setup.OffsetX = MarginPixels(left, res_x);
    setup.OffsetY = MarginPixels(top, res_y);
    setup.PrintableWidth = std::max(1, setup.PaperWidth - setup.OffsetX - MarginPixels(right, res_x));
    setup.PrintableHeight = std::max(1, setup.PaperHeight - setup.OffsetY - MarginPixels(bottom, res_y));
    return setup;
}

} // namespace platform
