#include "platform/print/papers.h"

#include <cups/cups.h>

#include <algorithm>
#include <cstdlib>
#include <iterator>

namespace platform {

namespace {

// A sheet as the Windows paper list gives it: in thousandths of an inch for
// the American and inch-based sizes, in tenths of a millimetre for the
// others, so that no size is rounded twice.
enum class Unit { Inch, Mm };

struct PaperRow {
    int Code;
    int Width;
    int Height;
    Unit In;
};

constexpr Unit I = Unit::Inch;
constexpr Unit M = Unit::Mm;

// The DMPAPER codes 1 to 118 (48 and 49 are reserved). Code 12 is the JIS
// B4 sheet that drivers report for it (257 x 364 mm), not the 250 x 354 mm
// that the code's old description names.
constexpr PaperRow kPapers[] = {
    {1, 8500, 11000, I},   {2, 8500, 11000, I},   {3, 11000, 17000, I},  {4, 17000, 11000, I},
    {5, 8500, 14000, I},   {6, 5500, 8500, I},    {7, 7250, 10500, I},   {8, 2970, 4200, M},
    {9, 2100, 2970, M},    {10, 2100, 2970, M},   {11, 1480, 2100, M},   {12, 2570, 3640, M},
    {13, 1820, 2570, M},   {14, 8500, 13000, I},  {15, 2150, 2750, M},   {16, 10000, 14000, I},
    {17, 11000, 17000, I}, {18, 8500, 11000, I},  {19, 3875, 8875, I},   {20, 4125, 9500, I},
    {21, 4500, 10375, I},  {22, 4750, 11000, I},  {23, 5000, 11500, I},  {24, 17000, 22000, I},
    {25, 22000, 34000, I}, {26, 34000, 44000, I}, {27, 1100, 2200, M},   {28, 1620, 2290, M},
    {29, 3240, 4580, M},   {30, 2290, 3240, M},   {31, 1140, 1620, M},   {32, 1140, 2290, M},
    {33, 2500, 3530, M},   {34, 1760, 2500, M},   {35, 1760, 1250, M},   {36, 1100, 2300, M},
    {37, 3875, 7500, I},   {38, 3625, 6500, I},   {39, 14875, 11000, I}, {40, 8500, 12000, I},
    {41, 8500, 13000, I},  {42, 2500, 3530, M},   {43, 1000, 1480, M},   {44, 9000, 11000, I},
    {45, 10000, 11000, I}, {46, 15000, 11000, I}, {47, 2200, 2200, M},   {50, 9500, 12000, I},
    {51, 9500, 15000, I},  {52, 11690, 18000, I}, {53, 9270, 12690, I},  {54, 8500, 11000, I},
    {55, 2100, 2970, M},   {56, 9500, 12000, I},  {57, 2270, 3560, M},   {58, 3050, 4870, M},
    {59, 8500, 12690, I},  {60, 2100, 3300, M},   {61, 1480, 2100, M},   {62, 1820, 2570, M},
    {63, 3220, 4450, M},   {64, 1740, 2350, M},   {65, 2010, 2760, M},   {66, 4200, 5940, M},
    {67, 2970, 4200, M},   {68, 3220, 4450, M},   {69, 2000, 1480, M},   {70, 1050, 1480, M},
    {71, 2400, 3320, M},   {72, 2160, 2770, M},   {73, 1200, 2350, M},   {74, 900, 2050, M},
    {75, 11000, 8500, I},  {76, 4200, 2970, M},   {77, 2970, 2100, M},   {78, 2100, 1480, M},
    {79, 3640, 2570, M},   {80, 2570, 1820, M},   {81, 1480, 1000, M},   {82, 1480, 2000, M},
    {83, 1480, 1050, M},   {84, 3320, 2400, M},   {85, 2770, 2160, M},   {86, 2350, 1200, M},
    {87, 2050, 900, M},    {88, 1280, 1820, M},   {89, 1820, 1280, M},   {90, 12000, 11000, I},
    {91, 1050, 2350, M},   {92, 2350, 1050, M},   {93, 1460, 2150, M},   {94, 970, 1510, M},
    {95, 970, 1510, M},    {96, 1020, 1650, M},   {97, 1020, 1760, M},   {98, 1250, 1760, M},
    {99, 1100, 2080, M},   {100, 1100, 2200, M},  {101, 1200, 2300, M},  {102, 1600, 2300, M},
    {103, 1200, 3090, M},  {104, 2290, 3240, M},  {105, 3240, 4580, M},  {106, 2150, 1460, M},
    {107, 1510, 970, M},   {108, 1510, 970, M},   {109, 1650, 1020, M},  {110, 1760, 1020, M},
    {111, 1760, 1250, M},  {112, 2080, 1100, M},  {113, 2200, 1100, M},  {114, 2300, 1200, M},
    {115, 2300, 1600, M},  {116, 3090, 1200, M},  {117, 3240, 2290, M},  {118, 4580, 3240, M},
};

// Tenths of a millimetre.
int Tenths(int value, Unit unit)
{
    return unit == Unit::Mm ? value : (value * 254 + 500) / 1000;
}

const PaperRow* FindRow(int code)
{
    auto it = std::find_if(std::begin(kPapers), std::end(kPapers), [code](const PaperRow& r) { return r.Code == code; });
    return it == std::end(kPapers) ? nullptr : &*it;
}

// What libcups knows of a media name: registered or self-describing PWG
// names first, then the old CUPS names ("a4", "letter") and PPD names.
pwg_media_t* MediaOfName(const std::string& media)
{
    if (media.empty())
        return nullptr;
    if (pwg_media_t* m = pwgMediaForPWG(media.c_str()))
        return m;
    if (pwg_media_t* m = pwgMediaForLegacy(media.c_str()))
        return m;
    return pwgMediaForPPD(media.c_str());
}

struct BinRow {
    int Bin;
    const char* Keyword;
};

// DMBIN codes with an IPP keyword. DMBIN_ENVMANUAL (6) is a manual feed; its
// reverse is DMBIN_MANUAL (4), the first row of that keyword.
constexpr BinRow kBins[] = {
    {1, "top"},      {2, "bottom"}, {3, "middle"},         {4, "manual"},
    {5, "envelope"}, {6, "manual"}, {7, "auto"},           {11, "large-capacity"},
};

} // namespace

bool PaperSizeOf(int code, TPaperSize& size)
{
    const PaperRow* row = FindRow(code);
    if (!row)
        return false;
    size.Width = Tenths(row->Width, row->In);
    size.Height = Tenths(row->Height, row->In);
    return true;
}

std::string MediaNameOf(int width, int height)
{
    if (width <= 0 || height <= 0)
        return {};
    // IPP names paper upright, in hundredths of a millimetre.
    const int shorter = std::min(width, height) * 10, longer = std::max(width, height) * 10;
    const pwg_media_t* media = pwgMediaForSize(shorter, longer);
    return media && media->pwg ? media->pwg : std::string();
}

int PaperCodeOf(const std::string& media, TPaperSize& size)
{
    size = {};
    const pwg_media_t* m = MediaOfName(media);
    if (!m || m->width <= 0 || m->length <= 0)
        return 0;
    // Rows are compared in hundredths of a millimetre, within the half
    // millimetre that libcups itself allows between a size and its name.
    for (const PaperRow& row : kPapers) {
        const int w = row.In == Unit::Mm ? row.Width * 10 : (row.Width * 254 + 50) / 100;
        const int h = row.In == Unit::Mm ? row.Height * 10 : (row.Height * 254 + 50) / 100;
        if (w <= h && std::abs(w - m->width) <= 50 && std::abs(h - m->length) <= 50) {
            PaperSizeOf(row.Code, size);
            return row.Code;
        }
    }
    size.Width = (m->width + 5) / 10;
    size.Height = (m->length + 5) / 10;
    return 0;
}

const char* MediaSourceOf(int bin)
{
    for (const BinRow& row : kBins)
        if (row.Bin == bin)
            return row.Keyword;
    return nullptr;
}

int BinOfMediaSource(const std::string& keyword)
{
    for (const BinRow& row : kBins)
        if (keyword == row.Keyword)
            return row.Bin;
    return 0;
}

} // namespace platform
