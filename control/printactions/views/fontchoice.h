// The font dialog of the print action's rows and parameter dialogs: a font
// text (charset;colour;name;size;bold;italic;underline;strikeout;) chosen
// with Qt's font dialog. Qt's fonts have no character set or colour, so
// those of the text pass through unchanged.
#pragma once

#include "platform/gfx/font.h"

#include <string>

class QWidget;

// Opens the dialog on the text's font (on last when the text's first part
// is empty); on OK text becomes the chosen font's text (UTF-8), last the
// font, and true is returned.
bool ChooseFontText(QWidget* owner, std::string& text, platform::TFont& last);
