// Code-page conversion of Greek print data.
//
// Business applications print Greek text in old code pages; everything after
// the intake works on code page 1253. An encoding type (one byte) names the
// code of the print data:
//
//   0 Greek DOS 737          4 Latin transliteration of Greek capitals
//   1 no conversion          5 Latin letters in Greek alphabet order
//   2 Greek DOS 869          6 the user table "custom.txt"
//   3 EBCDIC Greek 875       7 UTF-16 little-endian     8 UTF-8
//
// Types above 8 convert nothing.
#pragma once

#include <string>
#include <string_view>

enum : unsigned char {
    ENC_DOS737 = 0,
    ENC_NONE = 1,
    ENC_DOS869 = 2,
    ENC_EBCDIC875 = 3,
    ENC_TRANSLIT = 4,
    ENC_ALPHABET = 5,
    ENC_CUSTOM = 6,
    ENC_UTF16 = 7,
    ENC_UTF8 = 8,
};

// String forms, in place. For types 0 to 6 the length stays; UTF-16 halves
// (to 1253) or doubles (from 1253) it; UTF-8 takes what the characters need.
void ConvertToWindows(std::string& text, unsigned char type);
void ConvertFromWindows(std::string& text, unsigned char type);

// Buffer form of the conversion to 1253, in place; the caller keeps its
// length. Types 1, 5 and above 8 leave the buffer as it is. For types 7 and
// 8 the converted bytes fill the front of the buffer and the rest keeps its
// old bytes.
void ConvertBufToWindows(char* buf, int len, unsigned char type);

// The buffer converters. A null buffer or a length of 0 or less converts
// nothing.
void Dos737ToWindows(char* buf, int len);
void WindowsToDos737(char* buf, int len);
void Dos869ToWindows(char* buf, int len);
void WindowsToDos869(char* buf, int len);
void Ebcdic875ToWindows(char* buf, int len);
void WindowsToEbcdic875(char* buf, int len);
void TranslitToGreek(char* buf, int len);
void GreekToTranslit(char* buf, int len);
void AlphabetToGreek(char* buf, int len);
void GreekToAlphabet(char* buf, int len);
void CustomToWindows(char* buf, int len);
void WindowsToCustom(char* buf, int len);
// len / 2 UTF-16 units become len / 2 bytes at the front; an odd last byte
// is ignored. Returns the number of bytes produced.
int Utf16ToWindows(char* buf, int len);
// The UTF-8 text up to its first NUL becomes 1253 bytes at the front;
// returns their number.
int Utf8ToWindows(char* buf, int len);
// 1253 text to UTF-16 little-endian bytes and to UTF-8.
std::string WindowsToUtf16(std::string_view text);
std::string WindowsToUtf8(std::string_view text);

// The conversion to 1253 of the types that map each byte to one byte (all
// but 7 and 8) as a table of 256 bytes; false for 7 and 8.
bool ToWindowsTable(unsigned char type, unsigned char (&table)[256]);

// One 1253 byte of the 737 table (bytes below 0x80 stay).
unsigned char Dos737CharToWindows(unsigned char b);

// The Greek 8-bit code (ISO 8859-7, 2003 edition, with 0xAE and 0xD2 read
// as "_" and 0xFF as U+FFFC) to and from UTF-16. WideCharToGreek gives 0 for
// the zero-width and direction marks, "_" for characters the code lacks.
unsigned char WideCharToGreek(char16_t c);
char16_t GreekCharToWide(unsigned char b);

// The 1253 byte that a UTF-16 unit of print data becomes: the code page's
// own byte, 0 (no character) for the zero-width and direction marks, "_"
// for a character the code page lacks.
unsigned char WideCharToWindows(char16_t c);

// The user table: pairs (print-data byte, 1253 byte) read from the text of
// "custom.txt", at most 256 lines of "%d %d", in file order.
struct cCUSTOMTABLE {
    unsigned char from[256];
    unsigned char to[256];
    int count = 0;

    void Parse(std::string_view file_text);
    // The first pair whose print-data byte is b gives its 1253 byte, else
    // b; and the other way round.
    unsigned char to_windows[256];
    unsigned char from_windows[256];

    cCUSTOMTABLE() { Parse({}); }
    unsigned char ToWindows(unsigned char b) const { return to_windows[b]; }
    unsigned char FromWindows(unsigned char b) const { return from_windows[b]; }
};

// The process-wide tables of the two directions, each read from
// "custom.txt" in the program's folder the first time it is needed (a
// missing file gives an empty table) and kept until the process ends.
const cCUSTOMTABLE& CustomTableToWindows();
const cCUSTOMTABLE& CustomTableFromWindows();
