// The objects of a form drawn on a device context: lines, rectangles,
// pictures and text boxes, rotated text and the plain text lines of a
// document.
//
// Positions and sizes of form objects, margins and the line height are in
// tenths of a millimetre (254 to the inch). A horizontal position x becomes
// the device pixel x * ResX / 254 - OffsetX, a vertical one y * ResY / 254 -
// OffsetY; a width w becomes w * ResX / 254, a height h * ResY / 254; each
// truncated toward zero, and kept within 2^21 pixels of the origin, past
// any sheet. Pen widths are device pixels, font sizes points, character
// pitch characters per inch (a pitch that makes a character under a pixel
// or past any sheet wide, or that is no positive number, is as none),
// angles degrees.
//
// Nothing is reported to the caller: failures go to the day log.
#pragma once

#include "platform/gfx/dc.h"
#include "support/forms/drawarea.h"
#include "support/forms/xmlpage.h"

#include <cstdint>
#include <string>

class cPRINTDC {
public:
    // Resolutions 100, offsets, margins and line height 0; the clip box
    // from the device context ("GetClipBox error %d" logged when it cannot
    // be had).
    explicit cPRINTDC(platform::TDeviceContext* dc);

    // Sets the device context's text alignment; returns the previous one.
    unsigned SetTextAlign(unsigned align);

    // Each takes an optional drawn-area record whose rectangle receives the
    // object's box in device pixels.
    void DrawLine(const cOBJECT& object, cDRAW* area = nullptr);
    void DrawHorzLine(const cOBJECT& object, cDRAW* area = nullptr);
    void DrawVertLine(const cOBJECT& object, cDRAW* area = nullptr);
    void DrawRectangle(const cOBJECT& object, cDRAW* area = nullptr);
    // Picture names without a folder are taken from the form file's folder.
    void DrawBitmap(const std::string& form_file, const cOBJECT& object, cDRAW* area = nullptr);
    // text is what the caller composed for the object.
    void DrawTextBox(const cOBJECT& object, const std::string& text, cDRAW* area = nullptr);
    // One line at the box's top-left, turned counter-clockwise by angle
    // degrees, in the given font or, without one, the context's current
    // font.
    void DrawRotatedText(const platform::TRect& box, const std::string& text, const platform::LOGFONT* font,
                         double angle);
    // A document line at LeftMargin and index x LineHeight + TopMargin.
    void DrawTextLine(int index, const std::string& text);
    // The name the print thread knows it by.
    void DrawRawLine(int index, const std::string& text) { DrawTextLine(index, text); }

    // Form units to device pixels.
    int PosX(std::int64_t x) const;
    int PosY(std::int64_t y) const;
    int SizeX(std::int64_t w) const;
    int SizeY(std::int64_t h) const;

    std::int32_t ResX = 100;
    std::int32_t ResY = 100;
    std::int32_t OffsetX = 0;
    std::int32_t OffsetY = 0;
    std::int32_t LeftMargin = 0;
    std::int32_t TopMargin = 0;
    std::int32_t LineHeight = 0; // the print action's line distance
    platform::TDeviceContext* hDC;
    platform::TRect ClipBox;
};
