// The text engine of the drawing layer's device contexts, as far as its
// users see it: how much it keeps, and the lock that its uses take.
#pragma once

#include <cstddef>

namespace platform {

// The text engine of the process: one Pango font map and context, the
// fonts resolved on it and the lines each laid out, shared by every
// context on every thread, so that a print thread that has just started
// draws with the faces loaded and measured already (a library that carries
// its own copy of this layer, such as the barcode library, has its own
// engine). Pango is not made for
// several threads at once: every use of the engine (every TDCText call,
// and what it hands out) happens while a TTextLock is held.
//
// What it keeps is bounded: at most kTextFonts fonts (the least recently
// used goes first) and kTextLines laid-out lines in all (let go together
// when full); and since Pango and fontconfig keep what they made for
// every size asked for as long as the font map lives, the font map is made
// anew, and everything resolved on it let go, once kTextFontsPerMap fonts
// were resolved on it. A print file that asks for thousands of sizes thus
// costs a bounded amount of memory.
constexpr std::size_t kTextFonts = 64;
constexpr std::size_t kTextLines = 4096;
constexpr std::size_t kTextFontsPerMap = 256;

// Held around every use of the engine inside the drawing layer.
class TTextLock {
public:
    TTextLock();
    ~TTextLock();
    TTextLock(const TTextLock&) = delete;
    TTextLock& operator=(const TTextLock&) = delete;
};

// What the engine holds now, for the tests of its bounds.
struct TTextEngineCounts {
    std::size_t Fonts = 0;          // resolved fonts kept
    std::size_t Lines = 0;          // laid-out lines kept, of all fonts
    std::size_t FontsOnMap = 0;     // fonts resolved on the current map
    unsigned long FontMaps = 0;     // font maps made so far
};
TTextEngineCounts TextEngineCounts();

} // namespace platform
