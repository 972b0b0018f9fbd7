// The object dialog's data ("XML object data"): one page of key/value rows
// per kind, with derived rows ("#Out_Right", "#Out_Bottom", "#Out_Length",
// "#AspectRatio") that keep the geometry consistent while values are typed.
#pragma once

#include <array>
#include <cstdint>
#include <string>
#include <utility>
#include <vector>

class cOBJECTPAGES {
public:
    enum { SOURCE_PAGE, TEXT_PAGE, BITMAP_PAGE, RECTANGLE_PAGE, LINE_PAGE, PAGE_COUNT };
    static const char* const PageCaption[PAGE_COUNT];

    cOBJECTPAGES();

    // Fills every page from the editor's lines (kind name, then
    // "name=value"); the page and kind follow the first line.
    void Load(const std::vector<std::string>& object_data);
    // Picks a page: the kind becomes the page's (on the "Line" page the
    // one "#Line_Type" names).
    void SetPage(int page);
    int Page() const { return page_; }
    std::uint8_t Kind() const { return kind_; }

    // A value typed into a row of the current page, with the checks it
    // sets off.
    void SetValue(const std::string& key, const std::string& value);
    std::string Value(int page, const std::string& key) const;
    // A picture chosen for the Bitmap page: its size taken at 72 pixels per
    // inch as Out_Width and Out_Height (tenths of a millimetre, truncated),
    // the derived rows computed again.
    void SetPictureSize(int width_px, int height_px);
    const std::vector<std::pair<std::string, std::string>>& Rows(int page) const { return rows_[page]; }

    // The lines handed back on OK: the kind name, then every row of the
    // kind's page that is not derived, empty values included.
    std::vector<std::string> Result() const;

private:
    std::string& Cell(int page, const std::string& key);
    int Int(const std::string& key) const;
    void SetInt(const std::string& key, long long value);
    void ComputeDerived(int page);
    void HeightFromWidth();
    void WidthFromHeight();

    std::array<std::vector<std::pair<std::string, std::string>>, PAGE_COUNT> rows_;
    int page_ = SOURCE_PAGE;
    std::uint8_t kind_ = 0;
};
