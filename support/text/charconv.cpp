/*
 * Converts text between single-byte code pages, UTF-16 and UTF-8, with the platform layer doing
 * the real work. Conversion inputs given as string objects first pass through up_to_nul, so both
 * string types end where a C string would. The returning forms with a code page wrap the filling
 * forms and drop their success flag.
 */
#include "support/text/charconv.h"

#include "platform/base/text.h"

#include <string_view>

namespace {

// The view borrows the string's buffer, so it may be used only while that string lives unchanged.
std::string_view up_to_nul(const std::string& s)
{
    auto n = s.find('\0');
    return n == std::string::npos ? std::string_view(s) : std::string_view(s.data(), n);
}

std::u16string_view up_to_nul(const std::u16string& s)
{
    auto n = s.find(u'\0');
    return n == std::u16string::npos ? std::u16string_view(s) : std::u16string_view(s.data(), n);
}

} // namespace

void AssignWideFromAnsi(std::u16string& wide, const char* text)
{
    // A null text leaves the old content of wide in place, whereas WideFromAnsi turns null into an
    // empty text.
    if (!text)
        return;
    wide = platform::WideFrom1253(text);
}

void AssignWideFromAnsi(std::u16string& wide, const std::string& text)
{
    wide = platform::WideFrom1253(up_to_nul(text));
}

std::u16string WideFromAnsi(const char* text)
{
    return text ? platform::WideFrom1253(text) : std::u16string();
}

std::u16string WideFromAnsi(const std::string& text)
{
    return platform::WideFrom1253(up_to_nul(text));
}

std::string WideToAnsi(const std::u16string& wide)
{
    return platform::WideTo1253(up_to_nul(wide));
}

bool CodePageToWide(const std::string& text, unsigned codepage, std::u16string& out)
{
    // Converting into a local first keeps out untouched when the conversion fails.
    std::u16string result;
    if (!platform::MultiByteToWide(codepage, up_to_nul(text), result))
        return false;
    out = std::move(result);
    return true;
}

std::u16string CodePageToWide(const std::string& text, unsigned codepage)
{
    std::u16string out;
    // The flag can be ignored because a failed conversion leaves out as it was built, empty.
    CodePageToWide(text, codepage, out);
    return out;
}

bool WideToCodePage(const std::u16string& wide, unsigned codepage, std::string& out)
{
    std::string result;
    if (!platform::WideToMultiByte(codepage, up_to_nul(wide), result))
        return false;
    out = std::move(result);
    return true;
}

std::string WideToCodePage(const std::u16string& wide, unsigned codepage)
{
    std::string out;
    WideToCodePage(wide, codepage, out);
    return out;
}

bool Utf8ToCodePage(const std::string& utf8, unsigned codepage, std::string& out)
{
    std::string result;
    // UTF-16 is the middle step; only the second step, into the code page, can make this return
    // false.
    if (!platform::WideToMultiByte(codepage, platform::WideFromUtf8(up_to_nul(utf8)), result))
        return false;
    out = std::move(result);
    return true;
}

std::string Utf8ToCodePage(const std::string& utf8, unsigned codepage)
{
    std::string out;
    Utf8ToCodePage(utf8, codepage, out);
    return out;
}

bool CodePageToUtf8(const std::string& text, unsigned codepage, std::string& out)
{
    std::u16string wide;
    if (!platform::MultiByteToWide(codepage, up_to_nul(text), wide))
        return false;
    out = platform::WideToUtf8(wide);
    return true;
}

std::string CodePageToUtf8(const std::string& text, unsigned codepage)
{
    std::string out;
    CodePageToUtf8(text, codepage, out);
    return out;
}

std::u16string Utf8ToWide(const std::string& utf8)
{
    return platform::WideFromUtf8(up_to_nul(utf8));
}

std::u16string JoinWideText(const std::u16string& first, const char16_t* second)
{
    // Unlike the conversions, first is kept whole even past a NUL, while second ends at its NUL
    // and a null second adds nothing.
    std::u16string out = first;
    if (second)
        out += second;
    return out;
}
