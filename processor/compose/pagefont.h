// The page font of a print action: what objects without a font of their own
// are drawn with, on paper and in the form designer's drawn view.
#pragma once

#include "platform/gfx/font.h"
#include "platform/gfx/dc.h"

#include <string>

// Greek, the window-text colour, Arial 9 points, no style.
extern const char* const DEFAULT_PAGE_FONT;

// The font that the action's font text describes (the default page font for
// an empty text), made for a context of resolution res_y; false when the
// text gives none (its first part is empty) or the face name is too long
// (logged).
bool MakePageFont(const std::string& font_text, int res_y, platform::LOGFONT& out);
