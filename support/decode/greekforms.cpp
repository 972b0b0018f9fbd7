/*
 * Converts Greek text between code pages in place, by handing each buffer and length to the
 * conversion that does the work. The text forms pass through one helper, which runs the matching
 * buffer form over the string's own bytes, so a string keeps its length. The widening to UTF-16
 * and the table mapping do their work here, byte by byte.
 */
#include "support/decode/greekforms.h"

namespace {

// The text form of a buffer conversion that keeps the length.
void InText(std::string& text, void (*convert)(char*, int))
{
    // The string is never resized, so a conversion that writes more than it reads, such as
    // WindowsToUtf16Buf, must not be passed in.
    if (!text.empty())
        convert(text.data(), static_cast<int>(text.size()));
}

} // namespace

// The two arguments select the buffer overload, not the std::string one defined below, so the call
// does not come back here.
void Dos737ToWindowsBuf(char* buf, int len) { Dos737ToWindows(buf, len); }
void WindowsToDos737Buf(char* buf, int len) { WindowsToDos737(buf, len); }
void Dos869ToWindowsBuf(char* buf, int len) { Dos869ToWindows(buf, len); }
void WindowsToDos869Buf(char* buf, int len) { WindowsToDos869(buf, len); }
void Ebcdic875ToWindowsBuf(char* buf, int len) { Ebcdic875ToWindows(buf, len); }
void WindowsToEbcdic875Buf(char* buf, int len) { WindowsToEbcdic875(buf, len); }
void KeyboardLatinToWindowsBuf(char* buf, int len) { TranslitToGreek(buf, len); }
void WindowsToKeyboardLatinBuf(char* buf, int len) { GreekToTranslit(buf, len); }
void AlphabetLatinToWindowsBuf(char* buf, int len) { AlphabetToGreek(buf, len); }
void WindowsToAlphabetLatinBuf(char* buf, int len) { GreekToAlphabet(buf, len); }
void CustomToWindowsBuf(char* buf, int len) { CustomToWindows(buf, len); }
void WindowsToCustomBuf(char* buf, int len) { WindowsToCustom(buf, len); }

void WindowsToUtf16Buf(char* buf, int len)
{
    if (!buf || len <= 0)
        return;
    // From the end, so that no byte is overwritten before it is read.
    for (int i = len - 1; i >= 0; --i) {
        // Held in a local because at i = 0 the writes below replace the very byte just read. Byte
        // 0xC1 (capital alpha) gives U+0391, stored as 91 03.
        const char16_t unit = GreekCharToWide(static_cast<unsigned char>(buf[i]));
        buf[2 * i] = static_cast<char>(unit & 0xFF);
        buf[2 * i + 1] = static_cast<char>(unit >> 8);
    }
}

void Dos737ToWindows(std::string& text) { InText(text, &Dos737ToWindowsBuf); }
void WindowsToDos737(std::string& text) { InText(text, &WindowsToDos737Buf); }
void Dos869ToWindows(std::string& text) { InText(text, &Dos869ToWindowsBuf); }
void WindowsToDos869(std::string& text) { InText(text, &WindowsToDos869Buf); }
void Ebcdic875ToWindows(std::string& text) { InText(text, &Ebcdic875ToWindowsBuf); }
void WindowsToEbcdic875(std::string& text) { InText(text, &WindowsToEbcdic875Buf); }
void KeyboardLatinToWindows(std::string& text) { InText(text, &KeyboardLatinToWindowsBuf); }
void WindowsToKeyboardLatin(std::string& text) { InText(text, &WindowsToKeyboardLatinBuf); }
void AlphabetLatinToWindows(std::string& text) { InText(text, &AlphabetLatinToWindowsBuf); }
void WindowsToAlphabetLatin(std::string& text) { InText(text, &WindowsToAlphabetLatinBuf); }
void CustomToWindows(std::string& text) { InText(text, &CustomToWindowsBuf); }
void WindowsToCustom(std::string& text) { InText(text, &WindowsToCustomBuf); }

// The parameter accepts only an array of exactly 256 entries, so every byte value has one and no
// range check is needed.
void MapBytes(char* buf, int len, const unsigned char (&table)[256])
{
    if (!buf || len <= 0)
        return;
    // Without the unsigned cast, 0xC1 would index entry -63 where char is signed.
    for (int i = 0; i < len; ++i)
        buf[i] = static_cast<char>(table[static_cast<unsigned char>(buf[i])]);
}
