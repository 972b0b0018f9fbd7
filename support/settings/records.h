// Small records shared by the settings, the print thread and the drawing of
// form objects, with the ";"-separated text forms in which they are stored.
// Each text form is a stored format: writers and readers agree field by
// field, and there is no escape character.
#pragma once

#include "platform/gfx/font.h"

#include <cstdint>
#include <string>

// One field rule of a scan model profile.
struct cSCANRECORD {
    bool isregex = false;
    bool Matched = false;
    std::int32_t id = 0;
    std::int32_t starthow = 0;
    std::int32_t endhow = 0;
    std::int32_t fieldtype = 0;
    std::uint8_t pgtyp = 0;
    double x = 0, y = 0, width = 0, height = 0;
    std::string fieldname, filterstr, startstr, endstr;
};

// How a print action outputs text: "RawTextInfo".
struct cRAWTEXTINFO {
    enum : std::uint8_t { Formatted = 0, ClearText = 1, RawData = 2, PclRaw = 3 };
    std::uint8_t Kind = Formatted;
    std::int32_t LeftMargin = 0;
    std::int32_t TopMargin = 0;
    std::int32_t LineDistance = 0;
    std::int32_t PclSource = 0;
    std::string PclNextId;

    cRAWTEXTINFO() = default;
    explicit cRAWTEXTINFO(const std::string& text);
};
std::string RawTextInfoToStr(const cRAWTEXTINFO& info);

// Placement of a Code 39 barcode: "Barcode39", "Barcode239".
struct cBAR39INFO {
    bool Enabled = false;
    std::int32_t X = 0;
    std::int32_t Y = 0;
    double Deviation = 0;
    std::string Prepend, Append;
    std::string Font;

    cBAR39INFO() = default;
    explicit cBAR39INFO(const std::string& text) { Parse(text); }
    void Parse(const std::string& text);
};
std::string Bar39InfoToStr(const cBAR39INFO& info);

// Placement of a Code 128 barcode: "Barcode128".
struct cBAR128INFO {
    bool Enabled = false;
    std::int32_t X = 0;
    std::int32_t Y = 0;
    std::int32_t MinWidth = 30;
    std::string Font;

    cBAR128INFO() = default;
    explicit cBAR128INFO(const std::string& text);
};
std::string Bar128InfoToStr(const cBAR128INFO& info);

// One piece of a barcode's data and the separator written after it.
struct cBARDATA {
    std::string Text;
    std::string Separator;
    cBARDATA(const std::string& text, const std::string& separator_setting);
};

// Where an update request goes: "id@host[:port]".
struct cREQUESTID {
    std::string Id;
    std::string Host;
    std::int32_t Port = 20004;

    cREQUESTID() = default;
    explicit cREQUESTID(const std::string& text);
};

// Font text: "charset;colour;name;size;bold;italic;underline;strikeout;".
bool StrToFont(platform::TFont& font, const std::string& text);
std::string FontToStr(const platform::TFont& font);

// A tokeniser at ";" that skips empty items, for TokensToFont.
class cFONTTOKENS {
public:
    explicit cFONTTOKENS(const std::string& text) : text_(text) {}
    // The next non-empty token; false at the end.
    bool Next(std::string& token);

private:
    std::string text_;
    std::size_t pos_ = 0;
};
// Continues a tokenisation whose first token (the character set) the caller
// has already cut.
void TokensToFont(platform::TFont& font, const std::string& first, cFONTTOKENS& rest);

// Size of a file in bytes, 0 when it is missing or another process has it
// open; the name is trimmed.
std::uint32_t FileSizeOf(const std::string& name);
