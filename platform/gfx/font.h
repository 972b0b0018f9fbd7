// A font as the class library describes one: character set, colour, face,
// size in points and style. Form objects and print actions store fonts in
// this shape; the device context turns them into real faces.
#pragma once

#include <cstdint>
#include <string>

namespace platform {

// Colours are 0x00BBGGRR; negative values name system colours
// (0x80000000 | index), as the class library stores them.
using TColor = std::int32_t;

enum : TColor {
    clBlack = 0x000000,
    clMaroon = 0x000080,
    clGreen = 0x008000,
    clNavy = 0x800000,
    clRed = 0x0000FF,
    clBlue = 0xFF0000,
    clWhite = 0xFFFFFF,
    clWindowText = static_cast<TColor>(0x80000008u),
    clWindow = static_cast<TColor>(0x80000005u),
    clBtnFace = static_cast<TColor>(0x8000000Fu),
};

enum TFontStyle : unsigned {
    fsBold = 1,
    fsItalic = 2,
    fsUnderline = 4,
    fsStrikeOut = 8,
};

enum : std::uint8_t {
    ANSI_CHARSET = 0,
    DEFAULT_CHARSET = 1,
    SYMBOL_CHARSET = 2,
    GREEK_CHARSET = 161,
};

struct TFont {
    std::uint8_t Charset = DEFAULT_CHARSET;
    TColor Color = clWindowText;
    std::string Name = "Arial"; // 1253 text
    int Size = 8;               // points
    unsigned Style = 0;         // TFontStyle bits

    // Written out: the PDF layer, which includes this, is also built as
    // C++17 (the fuzz build), where a defaulted comparison is an extension.
    bool operator==(const TFont& o) const
    {
        return Charset == o.Charset && Color == o.Color && Name == o.Name && Size == o.Size && Style == o.Style;
    }
};

} // namespace platform
