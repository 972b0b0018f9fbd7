// One barcode symbol: the data of one symbol encoded by zint under a set of
// settings, and the picture it makes.
//
// A picture is the symbol at its natural size in millimetres: the bars
// (or, for MaxiCode, zint's raster of the hexagons), the human-readable
// text under them and comment lines under that, inside the symbol
// margins. Pictures are drawn on any device context through its C handle,
// stretched into the rectangle the caller chooses, so a page, a printer
// and a bitmap get the same drawing.
//
// Sizes: a module (narrow bar) is 10/1000 inch, a DataMatrix module the
// module size setting; bar height, border and margins are 1/1000 inch.
// Nothing is kept between symbols: each starts from the settings alone.
#pragma once

#include "barcode/mrv.h"
#include "barcode/symbology.h"
#include "platform/gfx/dc_c.h"

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

struct zint_symbol;

struct cPICTURE {
    double Width = 0;  // natural size, mm
    double Height = 0;

    struct Box {
        double x, y, w, h; // mm from the picture's top-left corner
        unsigned color;    // 0x00BBGGRR
    };
    std::vector<Box> Bars;

    // A raster part (MaxiCode): 0x00RRGGBB pixels placed into a box.
    std::vector<std::uint32_t> Pixels;
    int PixelsWidth = 0;
    int PixelsHeight = 0;
    double RasterX = 0, RasterY = 0, RasterW = 0, RasterH = 0;

    struct Line {
        std::string Utf8;
        std::string Face; // UTF-8
        bool Bold = false;
        double Em = 0;    // character height, mm
        double X = 0;     // mm; the line's left end, or its centre
        double Baseline = 0;
        bool Centred = false;
    };
    std::vector<Line> Lines;
};

// Draws the picture stretched into the rectangle (device pixels of dc).
void PaintPicture(orvik_dc* dc, const cPICTURE& picture, double left, double top, double width, double height);

// A text font setting made real for one symbol.
struct cTEXTFONT {
    std::string Face = "Arial"; // 1253
    bool Bold = false;
    int Size = 9;               // points
};
// The font of a setting: the parts it has, Arial, regular and 9 points for
// the others.
cTEXTFONT FontFromSetting(const std::string& setting);

class cBARCODE {
public:
    // A symbol of the settings' symbology; Valid() is false (with the
    // reason in Error()) for a symbology number the library does not know.
    explicit cBARCODE(const cMRV& settings);
    ~cBARCODE();
    cBARCODE(const cBARCODE&) = delete;
    cBARCODE& operator=(const cBARCODE&) = delete;

    bool Valid() const { return symbology_ != nullptr; }
    // The symbology holds any bytes as they are (PDF 417, DataMatrix).
    bool TakesBytes() const { return symbology_ && symbology_->byte_mode; }
    const std::string& Error() const { return error_; }

    // Sets the symbol's data (1253 text). 0 when the symbology takes it.
    // When it refuses a character, the code (UTF-16) of the first character
    // it refuses: the text is cut from the end until the rest is taken, and
    // the last character cut is the answer (the first one when nothing is
    // taken). -1 for any other refusal (a text too long or of a length the
    // symbology cannot have), with the reason in Error().
    int SetMessageChecked(const std::string& text);

    // The picture of the data set last, with comment lines (1253) under
    // it. False with Error() when zint cannot draw it.
    bool MakePicture(const std::vector<std::string>& comment, cPICTURE& picture);

    // Writes the symbol as an enhanced metafile (zint's own writer) into
    // file, which exists; false with Error().
    bool WriteMetafile(const std::string& file);

    // The width of one module in mm.
    double ModuleMm() const;

private:
    int Encode(const std::string& text);
    // Sets a symbol zint has just made up for the settings; false, with
    // Error() "Out of memory", when zint could not make it (null).
    bool Configure(zint_symbol* symbol, bool for_metafile);

    cMRV settings_;
    const cSYMBOLOGY* symbology_ = nullptr;
    std::string data_;
    std::string error_;
};
