// The Greek code-page conversions by the names and in the forms the shared
// decoding unit gives them to every program: for each conversion a buffer
// form ("...Buf": bytes and length, converted in place) and a text form
// (the text replaced by its conversion). Both run the conversions of
// codepage.h; this file only names them.
//
//   DOS 737 <-> 1253            Dos737ToWindows, WindowsToDos737
//   DOS 869 <-> 1253            Dos869ToWindows, WindowsToDos869
//   EBCDIC 875 <-> 1253         Ebcdic875ToWindows, WindowsToEbcdic875
//   Latin keys of the Greek keyboard <-> 1253 capitals
//                               KeyboardLatinToWindows, WindowsToKeyboardLatin
//   Latin letters in Greek alphabet order <-> 1253 capitals
//                               AlphabetLatinToWindows, WindowsToAlphabetLatin
//   the user table "custom.txt" <-> 1253
//                               CustomToWindows, WindowsToCustom
//   1253 -> UTF-16 (little-endian), 1253 -> UTF-8
//                               WindowsToUtf16Buf, and the text forms
//                               WindowsToUtf16 and WindowsToUtf8 of
//                               codepage.h, which return the converted text
//
// A buffer form does nothing for a null buffer or a length of 0 or less; a
// text form does nothing for an empty text. None of them reports an error.
#pragma once

#include "support/decode/codepage.h"

#include <string>

void Dos737ToWindowsBuf(char* buf, int len);
void WindowsToDos737Buf(char* buf, int len);
void Dos869ToWindowsBuf(char* buf, int len);
void WindowsToDos869Buf(char* buf, int len);
void Ebcdic875ToWindowsBuf(char* buf, int len);
void WindowsToEbcdic875Buf(char* buf, int len);
void KeyboardLatinToWindowsBuf(char* buf, int len);
void WindowsToKeyboardLatinBuf(char* buf, int len);
void AlphabetLatinToWindowsBuf(char* buf, int len);
void WindowsToAlphabetLatinBuf(char* buf, int len);
void CustomToWindowsBuf(char* buf, int len);
void WindowsToCustomBuf(char* buf, int len);
// buf holds 2 * len bytes, of which the first len are 1253 text; afterwards
// all 2 * len bytes are its UTF-16 units, low byte first.
void WindowsToUtf16Buf(char* buf, int len);

void Dos737ToWindows(std::string& text);
void WindowsToDos737(std::string& text);
void Dos869ToWindows(std::string& text);
void WindowsToDos869(std::string& text);
void Ebcdic875ToWindows(std::string& text);
void WindowsToEbcdic875(std::string& text);
void KeyboardLatinToWindows(std::string& text);
void WindowsToKeyboardLatin(std::string& text);
void AlphabetLatinToWindows(std::string& text);
void WindowsToAlphabetLatin(std::string& text);
void CustomToWindows(std::string& text);
void WindowsToCustom(std::string& text);

// Replaces every byte of the buffer by the entry of table it indexes.
void MapBytes(char* buf, int len, const unsigned char (&table)[256]);
