// The object dialog's data ("XML object data"): one page of key/value rows
// per kind, with derived rows ("#Out_Right", "#Out_Bottom", "#Out_Length",
// "#AspectRatio") that keep the geometry consistent while values are typed.
#pragma once

#include "desktop/numbercell.h"

#include <array>
#include <cstdint>
#include <string>
#include <utility>
#include <vector>

// How a row of the dialog is edited.
struct cOBJECTROW {
    enum cEDIT : std::uint8_t {
        Typed,    // free typing
        Number,   // typing, refused when it is not Rule's number
        Pick,     // a pick list (Choices) without typing
        ReadOnly, // shown only
    };
    cEDIT Edit = Typed;
    desktop::NumberCellRule Rule;
    std::vector<const char*> Choices;
    // A button beside the value (font, picture and colour rows); for the
    // Font row typing follows the setting AllowSourceEdit.
    bool Button = false;
};

class cOBJECTPAGES {
public:
    // How the row named key is edited; allow_source_edit: the general
    // setting AllowSourceEdit, which lets the Font row be typed into.
    static cOBJECTROW RowEditing(const std::string& key, bool allow_source_edit);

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
    // sets off. A number row refuses a text that is not its number: the
    // row keeps its value and the message naming it is returned (empty:
    // taken).
    std::string SetValue(const std::string& key, const std::string& value);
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
