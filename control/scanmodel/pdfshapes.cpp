/*
 * Turns a PDF's text objects and one profile's field rules into pixel frames over the current
 * page, and edited frames back into rules. Load fills Pages and Lead, BuildFrames makes the frames
 * for Page at Resolution, and LayProfile puts the rules on them. Changing page, zoom or sort order
 * rebuilds Frames from scratch, so an edited frame outlasts that only if SaveFrames has written it
 * to the profile. Frames are in pixels while text objects and rules are in points; Scale converts
 * between them.
 */
#include "control/scanmodel/pdfshapes.h"

#include "control/scanmodel/scanedit.h"
#include "control/scanmodel/scanwords.h"
#include "support/documents/pdflib.h"
#include "support/parse/scanmatch.h"
#include "support/text/charconv.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <tuple>

namespace {

struct cBOX {
    int Left, Top, Right, Bottom;
};

// Edges that only touch do not overlap: 0..10 and 10..20 give false.
bool Overlap(const cBOX& a, const cBOX& b)
{
    return a.Left < b.Right && b.Left < a.Right && a.Top < b.Bottom && b.Top < a.Bottom;
}

cBOX BoxOf(const cSHAPEX& f)
{
    return {f.Left, f.Top, f.Left + f.Width, f.Top + f.Height};
}

// Copies the rule's values but not its box, so callers place the frame themselves. Id and PageType
// are overwritten too, which FrameFromDialog has to undo.
void TakeRule(cSHAPEX& f, const cSCANRECORD& r)
{
    f.Id = r.id;
    f.PageType = r.pgtyp;
    f.FieldName = r.fieldname;
    f.FilterStr = r.filterstr;
    f.IsRegex = r.isregex;
    f.StartHow = r.starthow;
    f.EndHow = r.endhow;
    f.StartStr = r.startstr;
    f.EndStr = r.endstr;
    f.FieldType = r.fieldtype;
}

std::string Number(double v, bool two_decimals)
{
    // The largest double has 309 digits before the point and "%f" adds six after it, so 400 bytes
    // are enough.
    char buf[400];
    std::snprintf(buf, sizeof buf, two_decimals ? "%.2f" : "%f", v);
    return buf;
}

} // namespace

// AppliesHere passes page and count with the leading empty pages taken off. With five pages and
// Lead 2, page 3 counts as 1 of 3 and is first, page 5 is last, and page 2 counts as 0, where no
// role matches.
bool RuleAppliesToPage(int pgtyp, int page, int count)
{
    switch (pgtyp) {
    case SCAN_FIRST: return page == 1;
    case SCAN_LAST: return page >= 1 && page == count;
    case SCAN_MIDDLE: return page > 1 && page < count;
    default: return false;
    }
}

bool cPDFVIEWMODEL::Load(const std::string& pdf)
{
    Pdf = pdf;
    Pages.clear();
    Frames.clear();
    Page = 1;
    PageCount = 0;
    Lead = 0;
    double height = 0, width = 0;
    if (!GetPdfPageSize(WideFromAnsi(pdf), height, width, PageCount) || PageCount < 1)
        return false;
    if (!FillTextObjArray(WideFromAnsi(pdf), 4, Pages))
        return false;
    // Each page keeps its own list, also when it has no text.
    Pages.resize(static_cast<std::size_t>(PageCount));
    Lead = 0;
    // Stops at the last page at the latest: three pages without text give Lead 2, so the count
    // passed to RuleAppliesToPage stays at least 1.
    while (Lead < PageCount - 1 && Pages[Lead].empty())
        ++Lead;
    return true;
}

const std::vector<cTEXTOBJ>& cPDFVIEWMODEL::PageObjects() const
{
    static const std::vector<cTEXTOBJ> none;
    return Page >= 1 && Page <= static_cast<int>(Pages.size()) ? Pages[Page - 1] : none;
}

bool cPDFVIEWMODEL::GoToPage(int page)
{
    if (page < 1 || page > PageCount || page == Page)
        return false;
    Page = page;
    BuildFrames();
    return true;
}

bool cPDFVIEWMODEL::ZoomIn()
{
    if (Resolution >= 300)
        return false;
    Resolution += 30;
    BuildFrames();
    return true;
}

bool cPDFVIEWMODEL::ZoomOut()
{
    if (Resolution <= 120)
        return false;
    Resolution -= 30;
    BuildFrames();
    return true;
}

void cPDFVIEWMODEL::BuildFrames()
{
    Frames.clear();
    if (!FramesOn)
        return;
    const double s = Scale();
    for (const cTEXTOBJ& t : PageObjects()) {
        cSHAPEX f;
        // Pixels are cut, not rounded: at 120 dpi a Left of 100 points is 166.67 and becomes 166.
        f.Left = static_cast<int>(t.Left * s);
        f.Top = static_cast<int>(t.Top * s);
        f.Width = static_cast<int>((t.Right - t.Left) * s);
        f.Height = static_cast<int>((t.Bottom - t.Top) * s);
        Frames.push_back(f);
    }
    LayProfile();
}

void cPDFVIEWMODEL::LayProfile()
{
    if (ProfileNo < 0 || ProfileNo >= static_cast<int>(Profiles.size()))
        return;
    const double s = Scale();
    std::vector<const cSCANRECORD*> rules;
    std::vector<cBOX> boxes;
    for (const cSCANRECORD& r : Profiles[ProfileNo].records) {
        if (!AppliesHere(r.pgtyp))
            continue;
        rules.push_back(&r);
        boxes.push_back({static_cast<int>(r.x * s), static_cast<int>(r.y * s), static_cast<int>((r.x + r.width) * s),
                         static_cast<int>((r.y + r.height) * s)});
    }
    // taken marks a rule that a frame holds, touched one that overlapped a frame, even a frame
    // that already had another rule. Only untouched rules get a frame of their own below.
    std::vector<bool> taken(rules.size(), false), touched(rules.size(), false);
    for (cSHAPEX& f : Frames) {
        f.Id = 0;
        f.PageType = PAGE_NOT_SET;
        for (std::size_t i = 0; i < rules.size(); ++i) {
            if (!Overlap(BoxOf(f), boxes[i]))
                continue;
            touched[i] = true;
            if (taken[i] || f.Id != 0)
                continue;
            taken[i] = true;
            TakeRule(f, *rules[i]);
            // The frame only grows, and only to the right: a text 60 pixels wide under a rule of
            // 200 becomes 200 wide. The remaining rules are tested against the wider box.
            f.Width = std::max(f.Width, boxes[i].Right - boxes[i].Left);
        }
    }
    for (std::size_t i = 0; i < rules.size(); ++i) {
        if (touched[i])
            continue;
        cSHAPEX f;
        f.Left = boxes[i].Left;
        f.Top = boxes[i].Top;
        f.Width = boxes[i].Right - boxes[i].Left;
        f.Height = boxes[i].Bottom - boxes[i].Top;
        TakeRule(f, *rules[i]);
        Frames.push_back(f);
    }
}

void cPDFVIEWMODEL::StepPageType(int frame)
{
    cSHAPEX& f = Frames[frame];
    f.PageType = f.PageType >= SCAN_LAST || f.PageType < PAGE_NOT_SET ? PAGE_NOT_SET : f.PageType + 1;
    // Id 0 means the frame has no rule yet: with ids 0, 3 and 5 in Frames the new one is 6. The id
    // stays when the frame is stepped back to not set.
    if (f.Id == 0) {
        std::int32_t highest = 0;
        for (const cSHAPEX& o : Frames)
            highest = std::max(highest, o.Id);
        f.Id = highest + 1;
    }
}

// Frames must belong to the current page and profile: the rules that apply here are erased and
// only set frames are written back, so a frame that is not set drops its rule.
bool cPDFVIEWMODEL::SaveFrames()
{
    if (Profiles.empty())
        Profiles.push_back(cSCANPROFILE{});
    if (ProfileNo < 0 || ProfileNo >= static_cast<int>(Profiles.size()))
        return false;
    std::vector<cSCANRECORD>& rules = Profiles[ProfileNo].records;
    // The rules shown on this page are replaced; those of other pages stay.
    std::erase_if(rules, [this](const cSCANRECORD& r) { return AppliesHere(r.pgtyp); });
    const double k = 72.0 / Resolution;
    for (const cSHAPEX& f : Frames) {
        if (f.PageType < 0)
            continue;
        cSCANRECORD r;
        r.id = f.Id;
        r.x = f.Left * k;
        // The box is taken in by one pixel at top and bottom. At 120 dpi k is 0.6, so Top 100 and
        // Height 20 give y 60.6 and height 10.8; Height 3 would give 0.6 and is raised to 1.
        r.y = (f.Top + 1) * k;
        r.width = f.Width * k;
        r.height = (f.Height - 2) * k;
        if (r.height < 1.0)
            r.height = 1.0;
        r.pgtyp = static_cast<std::uint8_t>(f.PageType);
        r.fieldname = f.FieldName;
        r.filterstr = f.FilterStr;
        r.isregex = f.IsRegex;
        r.starthow = f.StartHow;
        r.endhow = f.EndHow;
        r.startstr = f.StartStr;
        r.endstr = f.EndStr;
        r.fieldtype = f.FieldType;
        rules.push_back(std::move(r));
    }
    Accepted = true;
    return true;
}

std::string cPDFVIEWMODEL::TestProfiles() const
{
    if (Profiles.empty())
        return {};
    // The pages as the parser reads them.
    cTEXTPAGES pages = Pages;
    // Done on a copy, because PageObjects indexes Pages by PDF page number and needs the empty
    // lists kept.
    DropLeadingEmptyPages(pages);
    cSCANVALUES values;
    if (!MatchScanProfiles(pages, Profiles, values))
        return "Could not satisfy any filter!";
    std::string out;
    for (const auto& [name, value] : values)
        if (value.FieldType != SCAN_FILTER)
            out += name + "=" + value.Text + "\r\n";
    return out;
}

std::string cPDFVIEWMODEL::PointerPosition(int x, int y) const
{
    // Tenths of a millimetre come from the rounded points: at 120 dpi, x = 200 is 120 pt and then
    // 423.
    const double s = Scale();
    const int px = s > 0 ? static_cast<int>(std::lround(x / s)) : 0;
    const int py = s > 0 ? static_cast<int>(std::lround(y / s)) : 0;
    char buf[96];
    std::snprintf(buf, sizeof buf, "%d,%d pt %d,%d mm/10", px, py, static_cast<int>(px * 254.0 / 72 + 0.5),
                  static_cast<int>(py * 254.0 / 72 + 0.5));
    return buf;
}

std::vector<std::vector<std::string>> cPDFVIEWMODEL::StringRows(bool two_decimals) const
{
    std::vector<std::vector<std::string>> rows;
    for (const cTEXTOBJ& t : PageObjects())
        rows.push_back({Number(t.Left, two_decimals), Number(t.Top, two_decimals), Number(t.Right, two_decimals),
                        Number(t.Bottom, two_decimals), t.Text, t.Font, Number(t.Size, two_decimals),
                        std::to_string(static_cast<std::uint32_t>(t.Color))});
    return rows;
}

void cPDFVIEWMODEL::SortStrings(int column)
{
    if (Page < 1 || Page > static_cast<int>(Pages.size()))
        return;
    // Each case must return the same tuple type; places a column does not need hold a constant and
    // leave the order alone.
    auto key = [column](const cTEXTOBJ& t) {
        switch (column) {
        case 0: return std::make_tuple(t.Left, t.Top, std::string(), 0.0);
        case 1: return std::make_tuple(t.Top, t.Left, std::string(), 0.0);
        case 2: return std::make_tuple(t.Right, t.Top, std::string(), 0.0);
        case 3: return std::make_tuple(t.Bottom, 0.0, std::string(), 0.0);
        // The last place packs two keys into one number: Top 50 and Left 30 give 50000030, so
        // equal texts go by Top and then by Left, as long as Left is below a million.
        case 4: return std::make_tuple(0.0, 0.0, t.Text, t.Top * 1e6 + t.Left);
        case 5: return std::make_tuple(0.0, 0.0, t.Font, t.Left * 1e6 + t.Top);
        case 6: return std::make_tuple(t.Size, t.Top, std::string(), t.Left);
        default: return std::make_tuple(static_cast<double>(t.Color), t.Top, std::string(), t.Left);
        }
    };
    std::vector<cTEXTOBJ>& list = Pages[Page - 1];
    std::sort(list.begin(), list.end(), [&](const cTEXTOBJ& a, const cTEXTOBJ& b) { return key(a) < key(b); });
    // Frames follow the order of the list, and that order decides which text object is first to
    // take a rule.
    BuildFrames();
}

// The width goes out in points: 200 pixels at 120 dpi give 120. FrameFromDialog reads cells 3 and
// 6 by index, so the order must stay.
std::vector<std::string> FrameDialogValues(const cSHAPEX& f, double resolution)
{
    return {"", "", "", CellReal(f.Width * 72.0 / resolution), "",
            f.FieldName, f.PageType < 0 ? "Unknown page type" : PageWord(f.PageType), f.FilterStr,
            f.IsRegex ? "Yes" : "No", f.StartHow == 0 ? "After" : "At", f.StartStr,
            f.EndHow == 0 ? "At" : "Before", f.EndStr, FieldTypeWord(f.FieldType)};
}

void FrameFromDialog(cSHAPEX& f, const std::vector<std::string>& v, double resolution)
{
    // The cells read as the editor reads its grid; the frame keeps its id
    // and place, and only the three page roles set it.
    const std::int32_t id = f.Id;
    TakeRule(f, RecordOfRow(v));
    f.Id = id;
    f.Width = static_cast<int>(CellNumber(v[3]) * resolution / 72);
    // Only the first letter counts, as a capital. An empty cell or "Unknown page type" gives
    // PAGE_NOT_SET, so an unset frame comes back unset.
    const char c = v[6].empty() ? '\0' : v[6][0];
    f.PageType = c == 'F' ? SCAN_FIRST : c == 'M' ? SCAN_MIDDLE : c == 'L' ? SCAN_LAST : PAGE_NOT_SET;
}
