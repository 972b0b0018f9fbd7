// The PDF view's model: a sample PDF's pages with their text objects, the
// frames over the current page (one per text object, and one per field
// rule of the edited profile that applies to the page), their changes, and
// the frames saved back into the profile.
#pragma once

#include "support/parse/scanmodel.h"
#include "support/parse/textobj.h"

#include <string>
#include <vector>

// The page application of a frame that is not set.
constexpr int PAGE_NOT_SET = -1;

// One frame, in pixels of the page picture, with the values of one rule.
struct cSHAPEX {
    int Left = 0, Top = 0, Width = 0, Height = 0;
    int PageType = PAGE_NOT_SET;
    std::int32_t Id = 0;
    bool IsRegex = false;
    std::int32_t StartHow = 0, EndHow = 0, FieldType = 0;
    std::string FieldName, FilterStr, StartStr, EndStr;

    bool Holds(int x, int y) const { return x >= Left && x < Left + Width && y >= Top && y < Top + Height; }
};

// The page role (0 first, 1 middle, 2 last) a rule must have to apply to
// page (from 1) of count pages: a one-page document's page is first and
// last.
bool RuleAppliesToPage(int pgtyp, int page, int count);

class cPDFVIEWMODEL {
public:
    // Reads the page count and the text objects of every page (origin
    // top-left, points): list n is page n's own, empty pages included.
    bool Load(const std::string& pdf);

    std::string Pdf;
    int PageCount = 0;
    int Page = 1;             // from 1
    double Resolution = 120;  // dots per inch of the page picture
    cTEXTPAGES Pages;         // one list per page of the PDF
    // Pages without text before the first with text: the parser starts
    // after them, so page Lead + 1 is its first page.
    int Lead = 0;
    // Whether a rule of the page role applies to the current page, counted
    // as the parser counts pages.
    bool AppliesHere(int pgtyp) const { return RuleAppliesToPage(pgtyp, Page - Lead, PageCount - Lead); }
    std::vector<cSCANPROFILE> Profiles;
    int ProfileNo = 0;        // from 0
    std::vector<cSHAPEX> Frames;
    bool FramesOn = true;
    bool Accepted = false;

    double Scale() const { return Resolution / 72.0; }
    const std::vector<cTEXTOBJ>& PageObjects() const;

    // Previous and next page, within 1 and the count; false when it stays.
    bool GoToPage(int page);
    // 30 dpi more up to 300, less down to 120; false (a beep) at the limit.
    bool ZoomIn();
    bool ZoomOut();

    // The frames of the current page: one per text object, not set, then,
    // with frames on, the profile laid over them.
    void BuildFrames();
    // Lays the rules of the current profile that apply to the current page
    // over the frames: each frame takes the first free rule whose box
    // overlaps it; a rule that overlaps no frame gets a frame of its own.
    void LayProfile();
    // A left click: not set, First, Middle, Last, not set; a frame with id
    // 0 gets one more than the highest id of all frames.
    void StepPageType(int frame);
    // The Delete key: the frame is not set.
    void ClearFrame(int frame) { Frames[frame].PageType = PAGE_NOT_SET; }

    // Replaces the current profile's rules for this page by the set frames
    // (rules of other pages and file rules stay); an empty list gets one
    // unnamed profile. False (a beep) when the profile number is outside
    // the list.
    bool SaveFrames();

    // The values every profile finds in the document as the parser finds
    // them: "name=value" lines, CR LF ended, in byte order of the names,
    // without filter-only values; "Could not satisfy any filter!" when no
    // profile is satisfied; empty without profiles.
    std::string TestProfiles() const;

    // The pointer on the picture in points and in tenths of a millimetre:
    // "%d,%d pt %d,%d mm/10".
    std::string PointerPosition(int x, int y) const;

    // The rows of the strings page.
    std::vector<std::vector<std::string>> StringRows(bool two_decimals) const;
    // Sorts the current page's text objects by a column of the strings page.
    void SortStrings(int column);
};

// The scan-object dialog's fourteen values of a frame, and the frame from
// them (row order of the dialog: "Id" .. "Field type").
std::vector<std::string> FrameDialogValues(const cSHAPEX& frame, double resolution);
void FrameFromDialog(cSHAPEX& frame, const std::vector<std::string>& values, double resolution);
