// What the raw viewer shows and does with a read print file: the text and
// colours of each byte's cell, the pointer readout, the clear text, the word
// search and the overwriting of bytes.
#pragma once

#include "control/viewers/printfile.h"

#include <string>
#include <vector>

// How escape and control bytes are shown: "ESC->Dot", "ESC->Hex", "ESC->Dec".
enum : int { ESC_DOT = 0, ESC_HEX = 1, ESC_DEC = 2 };

enum class cINK { Black, Blue, Red };

struct cCELL {
    std::string Text; // 1253
    cINK Ink = cINK::Black;
    bool Alternate = false; // the alternate background
};

// The cell of the byte at offset (0 .. Size-1) in the escape style.
cCELL CellOf(const cFINFO& info, int offset, int style);

// 1253 bytes that the cells show as themselves.
bool IsPrintable(unsigned char b);

// "Li=%d, Co=%d" for the line and column (from 0) under the pointer, with
// ", N=%d, Asc=%d" (offset from 1, the raw byte) when a byte lies there.
std::string PointerReadout(const cFINFO& info, int line, int col);

// "%d bytes, %d lines × %d max" (UTF-8: the sign is the multiplication
// sign, which code page 1253 lacks).
std::string SizeHint(long long file_size, const cFINFO& info);

// One text line per line: line breaks, tabs and escape bytes blank, other
// control and unprintable bytes "*", each line trimmed at its right.
std::vector<std::string> ExtractText(const cFINFO& info);

// Searches word in the converted bytes from line, col (from 0) on; a match
// lies wholly inside one line. On a match, line and col become the position
// after it and found_line, found_col the match (from 0).
bool FindNext(const cFINFO& info, const std::string& word, int& line, int& col, int& found_line, int& found_col);

// Where an edit of the bytes lands: line and row from 1. The offset of the
// first byte to overwrite, or -1 when the line does not exist, row is below
// 1 or the text would run past the file's last byte.
int EditOffset(const cFINFO& info, int line, int row, int text_len);
