/*
 * Translates a semicolon-separated font text into a logical font for one resolution. The output is
 * written only after the checks have passed, so a false result leaves the caller's font as it was.
 */
#include "processor/compose/pagefont.h"

#include "support/environ/environ.h"
#include "support/settings/records.h"

#include <cmath>

const char* const DEFAULT_PAGE_FONT = "161;-2147483640;Arial;9;0;0;0;0;";

bool MakePageFont(const std::string& font_text, int res_y, platform::LOGFONT& out)
{
    const std::string text = font_text.empty() ? DEFAULT_PAGE_FONT : font_text;
    const std::string::size_type semicolon = text.find(';');
    const std::string first = text.substr(0, semicolon);
    if (first.empty())
        return false;
    platform::TFont font;
    // Without a semicolon the whole text is the first part and the remaining tokens are empty.
    cFONTTOKENS rest(semicolon == std::string::npos ? std::string() : text.substr(semicolon + 1));
    TokensToFont(font, first, rest);
    // LF_FACESIZE counts the closing zero, so a name of exactly that length is already too long.
    if (font.Name.size() >= static_cast<std::size_t>(platform::LF_FACESIZE)) {
        LogToEnviron("Too long font name, exceeds " + std::to_string(platform::LF_FACESIZE) + " chars.");
        return false;
    }
    out = platform::LOGFONT{};
    // A negative height asks for the character height without internal leading: 9 points at 600
    // dpi give -75.
    out.lfHeight = -static_cast<std::int32_t>(std::lround(font.Size * static_cast<double>(res_y) / 72.0));
    out.lfWeight = (font.Style & platform::fsBold) ? platform::FW_BOLD : platform::FW_NORMAL;
    out.lfItalic = (font.Style & platform::fsItalic) ? 1 : 0;
    out.lfStrikeOut = (font.Style & platform::fsStrikeOut) ? 1 : 0;
    out.lfCharSet = font.Charset;
    out.lfOutPrecision = platform::OUT_TT_PRECIS;
    platform::SetFaceName(out, font.Name);
    return true;
}

