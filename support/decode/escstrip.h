// Escape stripping and print-file conversion.
//
// StripEscapes applies the rules of an escape definition file to captured
// print data, normalises its line ends and deals with the control bytes that
// are left. Without a marker byte (removal mode) what it matches is deleted;
// with one (marking mode) it is overwritten by a run of the marker, so that
// every text byte keeps its offset. Byte strings are std::string of any
// bytes, NUL included.
#pragma once

#include "support/decode/escrulesfile.h"
#include "support/decode/transinfo.h"

#include <string>
#include <string_view>
#include <vector>

// The filter. drop_cr deletes lone CRs; cr_is_newline makes them line ends
// (before drop_cr is looked at). type is the encoding type of the data.
std::string StripEscapes(std::string_view data, const std::vector<std::string>& plain,
                         const std::vector<EscPrm>& fixed, const std::vector<EscPrm>& variable,
                         unsigned char marker, bool drop_cr, bool cr_is_newline, unsigned char type);

// Position (from 1) of the first occurrence of pattern at or after start (a
// start below 2 searches from the beginning); 0 when pattern is empty or
// does not occur.
int FindFrom(std::string_view text, std::string_view pattern, int start);

// Every occurrence of old, found from left to right without overlapping and
// never searched again in what replaced it, becomes new_text. An empty old
// gives text unchanged.
std::string ReplaceAll(const std::string& text, std::string_view old, std::string_view new_text);

// The highest byte value from 255 down to 33 that does not occur in data;
// 0 when each of them does.
unsigned char ChooseMarkerByte(std::string_view data);

// Converts a captured print file into 1253 text with CR LF line ends: the
// escapes of esc_file removed, the data converted from the encoding type,
// the bytes that are no text dropped (DEL, 0x81 to 0xA0, 0xAD, 0xD2, 0xFF;
// of 0x81 to 0xA0 only those 1253 leaves undefined for data decoded from
// UTF-8 or UTF-16, whose typographic punctuation lands there). An empty out_path on entry makes a new
// temporary ".txt" file. ends_with_ff tells whether the data ends with a
// form feed followed by nothing printable. When esc_file yields no rule the
// input is copied as it is (true, ends_with_ff untouched). False with
// out_path emptied when the input is missing or the copy fails; false with
// out_path kept when reading or writing fails. Paths are 1253 text.
bool StripFile(cTRANSINFO& tables, const std::string& in_path, std::string& out_path,
               const std::string& esc_file, bool& ends_with_ff, unsigned char type, bool cr_is_newline);
// The same with the rules of esc_file that escapes keeps: read and indexed
// only when the file changed since the last strip.
bool StripFile(cESCFILE& escapes, const std::string& in_path, std::string& out_path, const std::string& esc_file,
               bool& ends_with_ff, unsigned char type, bool cr_is_newline);

// Writes a marked copy of a print file into a new temporary ".txt" file,
// escape bytes overwritten by the marker byte chosen for it (handed back in
// marker), for the preview that shows where they were. An empty esc_file
// means "generic.esc" in the program's folder. The new file's path (1253
// text, also set in out_path) or empty on failure; when the definition file
// yields no rule the plain copy's path is returned and out_path and marker
// are left as they were.
std::string StripFileToTemp(cTRANSINFO& tables, const std::u16string& in_path, std::u16string& out_path,
                            const std::u16string& esc_file, unsigned char& marker, unsigned char type);

// Makes a new, empty file "<temp folder>/<number>.<ext>" (ext cut to three
// characters, the number from the clock) and returns its path.
std::u16string MakeTempFile(const std::string& ext);

// Creates the file, or truncates it, sharing nothing, and closes it. Throws
// std::runtime_error("Create file %s error %d") when it cannot.
void CreateEmptyFile(const std::string& path);
