// Rendering barcodes: one text and one set of settings become barcode
// symbols, drawn on a device context or written as image files.
//
// The data is the trimmed prepend text, the caller's text and the trimmed
// append text. Without binary encoding it makes one symbol. With binary
// encoding the data becomes a payload (payload.h) split into frames, one
// symbol each, under the caption lines "<caption>" and "Frame k/n": PDF 417
// and DataMatrix hold each frame's bytes as they are, the other symbologies
// its digit-group text.
//
// Failures are told to the operator (barlog.h) and leave no files behind:
// a character the symbology refuses ("Incorrect character " and its code),
// a payload larger than the symbols allowed may carry, errors of zint and
// of the files.
#pragma once

#include "barcode/mrv.h"
#include "barcode/symbol.h"
#include "platform/gfx/dc_c.h"

#include <string>
#include <vector>

// The caption line of binary frames: where their reader is found.
inline constexpr const char* kFrameCaption = "https://orvik.example/encoder";

// One symbol made: its picture, and its file when one was written.
struct cRENDERED {
    std::string File;
    cPICTURE Picture;
};

// Makes the symbols of text. resolution 0: pictures for printing, no
// files. resolution above 0 (dots per inch): files in the settings' output
// folder (made when missing): a plain symbol as the metafile "<n>.emf" of
// the first free n, frames as bitmaps "<prefix><k>.bmp". True when every
// symbol was made; false (nothing in out, no file left) otherwise. An empty
// text without binary encoding is false without a message.
bool RenderBarcode(const cMRV& settings, std::vector<cRENDERED>& out, const std::string& text, bool multi_frame,
                   const char* prefix, int resolution);

// Draws the symbols of text on dc, from the settings' position, at the
// settings' width (the natural size when 0 or less), side by side 5 mm
// apart and in new rows where the printable area ends; a rotation of
// exactly 90 turns each symbol counter-clockwise. With a null dc the
// symbols go to a print job of their own on the current printer. 1 when
// drawn, 0 otherwise.
int PrintBarcodeImages(const cMRV& settings, orvik_dc* dc, const std::string& text, bool multi_frame);

// Writes the symbols of text as image files at the resolution of the named
// printer (the current printer when null); the number of files, 0 on
// failure.
int MakeBarcodeFiles(const cMRV& settings, const char* printer, const char* prefix, const std::string& text);
// The same at a resolution given (dots per inch, above 0).
int MakeBarcodeFilesAt(const cMRV& settings, int resolution, const char* prefix, const std::string& text);
