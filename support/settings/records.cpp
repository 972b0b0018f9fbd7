/*
 * Turns the ";"-separated stored texts into records and fonts, and back into text. The parsers
 * pick fields by position and the writers put them out in the same order, so a change on one side
 * needs the same change on the other. Fonts are read in two ways: StrToFont takes a whole text and
 * may refuse it, while TokensToFont continues a token stream and applies what it finds. The file
 * size function is independent of the rest.
 */
#include "support/settings/records.h"

#include "platform/fs/file.h"
#include "platform/base/text.h"
#include "support/text/strsplit.h"
#include "support/text/strutil.h"
#include "support/text/textutil.h"

#include <cstdio>
#include <cstdlib>

namespace {

int number(const std::string& s)
{
    return StrToIntDef(s, 0);
}

// The leading digits of a text (with an optional sign), as atoi reads them.
int leading_number(const std::string& s)
{
    return static_cast<int>(std::strtol(s.c_str(), nullptr, 10));
}

// Puts back the separators that the split removed, for a field that itself contains ";". Both ends
// are included: first 6 and last 13 join eight parts.
std::string join_parts(const cANSISTRSPLIT& parts, unsigned first, unsigned last)
{
    std::string out;
    for (unsigned i = first; i <= last; ++i) {
        if (i > first)
            out += ';';
        out += parts[i];
    }
    return out;
}

} // namespace

cRAWTEXTINFO::cRAWTEXTINFO(const std::string& text)
{
    cANSISTRSPLIT parts(text, ";", 4);
    // The kind is matched exactly, case included. Any other word, such as the "No" that the writer
    // puts out, leaves Kind at Formatted.
    if (parts[0] == "YES") {
        Kind = ClearText;
        LeftMargin = number(parts[1]);
        TopMargin = number(parts[2]);
        LineDistance = number(parts[3]);
    } else if (parts[0] == "RAW") {
        Kind = RawData;
    } else if (parts[0] == "PCL") {
        Kind = PclRaw;
        // This form has its own field order: the margins come third and fourth after the kind,
        // behind the source and the next id, and there is no line distance.
        PclSource = number(parts[1]);
        PclNextId = parts[2];
        LeftMargin = number(parts[3]);
        TopMargin = number(parts[4]);
    }
}

std::string RawTextInfoToStr(const cRAWTEXTINFO& info)
{
    // Large enough for the "YES" form: 4 characters, three numbers of at most 11, two separators
    // and the final zero make 40.
    char buf[64];
    switch (info.Kind) {
    case cRAWTEXTINFO::ClearText:
        std::snprintf(buf, sizeof buf, "YES;%d;%d;%d", info.LeftMargin, info.TopMargin,
                      info.LineDistance);
        return buf;
    case cRAWTEXTINFO::RawData:
        return "RAW";
    case cRAWTEXTINFO::PclRaw:
        // Built as a string and not in buf, because PclNextId has no length limit.
        return "PCL;" + std::to_string(info.PclSource) + ";" + info.PclNextId + ";" +
               std::to_string(info.LeftMargin) + ";" + std::to_string(info.TopMargin);
    default:
        return "No";
    }
}

void cBAR39INFO::Parse(const std::string& text)
{
    cANSISTRSPLIT parts(text, ";", 14);
    Enabled = number(parts[0]) != 0;
    X = number(parts[1]);
    Y = number(parts[2]);
    Deviation = StrToDouble(parts[3]);
    Prepend = parts[4];
    Append = parts[5];
    // The font text has eight fields of its own, so it takes up parts 6 to 13 and is joined again
    // before it is stored.
    Font = join_parts(parts, 6, 13);
}

std::string Bar39InfoToStr(const cBAR39INFO& info)
{
    // Font goes last because it holds separators itself; a field placed behind it would no longer
    // be at a fixed position.
    return std::string(info.Enabled ? "1" : "0") + ";" + std::to_string(info.X) + ";" +
           std::to_string(info.Y) + ";" + FixedText(info.Deviation) + ";" + info.Prepend + ";" + info.Append + ";" +
           info.Font;
}

cBAR128INFO::cBAR128INFO(const std::string& text)
{
    cANSISTRSPLIT parts(text, ";", 12);
    Enabled = number(parts[0]) != 0;
    X = number(parts[1]);
    Y = number(parts[2]);
    MinWidth = number(parts[3]);
    Font = join_parts(parts, 4, 11);
}

std::string Bar128InfoToStr(const cBAR128INFO& info)
{
    return std::string(info.Enabled ? "1" : "0") + ";" + std::to_string(info.X) + ";" +
           std::to_string(info.Y) + ";" + std::to_string(info.MinWidth) + ";" + info.Font;
}

cBARDATA::cBARDATA(const std::string& text, const std::string& separator_setting)
    : Text(text)
{
    // Trimming turns a setting of blanks into an empty one, which means a single space. The words
    // below exist for separators that could not be stored plainly: "nothing" for none, and a
    // backslash with a letter for tab and new line.
    std::string s = platform::Trim(separator_setting);
    if (s.empty())
        Separator = " ";
    else if (s == "nothing")
        Separator.clear();
    else if (s == "\\t")
        Separator = "\t";
    else if (s == "\\n")
        Separator = "\n";
    else
        Separator = s;
}

cREQUESTID::cREQUESTID(const std::string& text)
{
    // Without "@" the text is ignored and the fields keep their defaults. As an example,
    // "7@alpha:8080" gives Id "7", Host "alpha" and Port 8080.
    auto at = text.find('@');
    if (at == std::string::npos)
        return;
    Id = text.substr(0, at);
    // The search starts behind the "@", so a colon within the id does not cut the host.
    auto colon = text.find(':', at + 1);
    if (colon == std::string::npos) {
        Host = text.substr(at + 1);
        return;
    }
    Host = text.substr(at + 1, colon - at - 1);
    std::string digits;
    for (std::size_t i = colon + 1; i < text.size() && text[i] >= '0' && text[i] <= '9'; ++i)
        digits += text[i];
    // Nine digits fit an int, so a longer run is turned into 0 before atoi could overflow. A
    // result of 0 keeps the default port.
    int port = digits.empty() || digits.size() > 9 ? 0 : std::atoi(digits.c_str());
    if (port > 0)
        Port = port;
}

bool StrToFont(platform::TFont& font, const std::string& text)
{
    cANSISTRSPLIT parts(text, ";", 0);
    if (parts.Count() < 4)
        return false;
    const int charset = number(parts[0]);
    const int colour = number(parts[1]);
    const std::string& name = parts[2];
    const int size = number(parts[3]);
    // The checks come before the first assignment, so a refused text leaves the font as it was.
    if (charset <= 0 || name.empty() || size <= 0)
        return false;
    font.Charset = static_cast<std::uint8_t>(charset);
    font.Color = colour;
    font.Name = name;
    font.Size = size;
    // A text with only the four basic fields keeps the style the font already has; from the fifth
    // field on, the style is replaced as a whole and absent flags are off.
    if (parts.Count() > 4) {
        unsigned style = 0;
        if (number(parts[4]) > 0)
            style |= platform::fsBold;
        if (parts.Count() > 5 && number(parts[5]) > 0)
            style |= platform::fsItalic;
        if (parts.Count() > 6 && number(parts[6]) > 0)
            style |= platform::fsUnderline;
        if (parts.Count() > 7 && number(parts[7]) > 0)
            style |= platform::fsStrikeOut;
        font.Style = style;
    }
    return true;
}

std::string FontToStr(const platform::TFont& font)
{
    // Each flag brings its own ";", which gives the text its closing separator.
    auto flag = [&](unsigned bit) { return (font.Style & bit) ? "1;" : "0;"; };
    return std::to_string(font.Charset) + ";" + std::to_string(font.Color) + ";" + font.Name +
           ";" + std::to_string(font.Size) + ";" + flag(platform::fsBold) +
           flag(platform::fsItalic) + flag(platform::fsUnderline) + flag(platform::fsStrikeOut);
}

bool cFONTTOKENS::Next(std::string& token)
{
    while (pos_ < text_.size() && text_[pos_] == ';')
        ++pos_;
    if (pos_ >= text_.size())
        return false;
    std::size_t end = text_.find(';', pos_);
    if (end == std::string::npos)
        end = text_.size();
    token = text_.substr(pos_, end - pos_);
    // The position stays on the separator, which the next call skips. Since empty items are passed
    // over, "161;;Arial" yields "161" and then "Arial".
    pos_ = end;
    return true;
}

void TokensToFont(platform::TFont& font, const std::string& first, cFONTTOKENS& rest)
{
    const int charset = leading_number(first);
    std::string colour, name, size;
    // The three tokens are applied together or not at all. If one is missing the text is used up,
    // so the call to Next below fails too and the font stays unchanged.
    if (rest.Next(colour) && rest.Next(name) && rest.Next(size)) {
        font.Charset = static_cast<std::uint8_t>(charset);
        font.Color = leading_number(colour);
        font.Name = name;
        font.Size = leading_number(size);
    }
    std::string token;
    if (!rest.Next(token))
        return;
    unsigned style = leading_number(token) > 0 ? static_cast<unsigned>(platform::fsBold) : 0u;
    // Same order as FontToStr writes the flags behind bold.
    const unsigned bits[] = {platform::fsItalic, platform::fsUnderline, platform::fsStrikeOut};
    for (unsigned bit : bits) {
        if (!rest.Next(token))
            break;
        if (leading_number(token) > 0)
            style |= bit;
    }
    font.Style = style;
}

std::uint32_t FileSizeOf(const std::string& name)
{
    const std::string n = platform::Trim(name);
    if (n.empty())
        return 0;
    platform::FileHandle f;
    // A share mode of 0 asks for exclusive access, so a file in use elsewhere fails to open and
    // counts as size 0.
    if (f.Open(n, platform::GENERIC_READ, 0, platform::OPEN_EXISTING) != 0)
        return 0;
    std::uint64_t size = 0;
    if (f.GetSize(size) != 0)
        return 0;
    // The low 32 bits, as the system's size call answers; its invalid-size
    // answer (all bits set) reads as 0.
    const std::uint32_t low = static_cast<std::uint32_t>(size & 0xFFFFFFFFu);
    return low == 0xFFFFFFFFu ? 0 : low;
}
