/*
 * Converts UTF-8 data to 1253 text line by line, and detects malformed input by comparing the
 * replacement characters each line decodes to with those its bytes spell out.
 */
#include "support/decode/utf8lines.h"

#include "platform/base/stringlist.h"
#include "platform/base/text.h"

#include <algorithm>
#include <string_view>

bool DecodeUtf8Lines(const std::string& data, std::string& text)
{
    std::string_view rest(data);
    if (rest.substr(0, 3) == "\xEF\xBB\xBF")
        rest.remove_prefix(3);
    platform::TStringList lines;
    lines.SetText(std::string(rest));
    bool clean = true;
    text.clear();
    for (const std::string& line : lines.Items()) {
        const std::u16string wide = platform::WideFromUtf8(line);
        // Every malformed sequence decodes to U+FFFD; a U+FFFD that was
        // written as such (EF BF BD) is text.
        const auto replaced = std::count(wide.begin(), wide.end(), u'\xFFFD');
        std::size_t written = 0;
        for (std::size_t at = line.find("\xEF\xBF\xBD"); at != std::string::npos; at = line.find("\xEF\xBF\xBD", at + 3))
            ++written;
        // A line with one written EF BF BD and one malformed sequence counts 2 against 1, which
        // clears the flag for the whole text.
        if (static_cast<std::size_t>(replaced) != written)
            clean = false;
        text += platform::WideTo1253(wide);
        text += "\r\n";
    }
    return clean;
}

