#include "control/printactions/page/barcodeparams.h"

#include "platform/base/text.h"
#include "support/settings/records.h"

#include <charconv>

namespace {

// The font part as the readers join it back: the separators alone when the
// text had no font, which the dialog shows as no font.
std::string FontPart(const std::string& joined)
{
    return joined.find_first_not_of(';') == std::string::npos ? std::string() : joined;
}

} // namespace

void cBAR39PARAMS::Set(const std::string& text)
{
    const cBAR39INFO info(text);
    Use = info.Enabled;
    X = std::to_string(info.X);
    Y = std::to_string(info.Y);
    // Six decimals with a point, whatever the program's locale.
    char buffer[64];
    const auto [end, error] = std::to_chars(buffer, buffer + sizeof buffer, info.Deviation, std::chars_format::fixed, 6);
    Deviation = error == std::errc() ? std::string(buffer, end) : "0.000000";
    Prepend = info.Prepend;
    Append = info.Append;
    Font = FontPart(info.Font);
}

std::string cBAR39PARAMS::Get() const
{
    return std::string(Use ? "1" : "0") + ";" + X + ";" + Y + ";" + Deviation + ";" + Prepend + ";" + Append +
           ";" + Font;
}

bool cBAR39PARAMS::Acceptable(std::string& message) const
{
    if (Prepend.find(';') != std::string::npos || Append.find(';') != std::string::npos) {
        message = "The prepend and append strings cannot contain \";\"!";
        return false;
    }
    return true;
}

void cBAR128PARAMS::Set(const std::string& text)
{
    const cBAR128INFO info(text);
    Use = info.Enabled;
    X = std::to_string(info.X);
    Y = std::to_string(info.Y);
    MinWidth = std::to_string(info.MinWidth);
    Font = FontPart(info.Font);
}

std::string cBAR128PARAMS::Get() const
{
    using platform::Trim;
    return std::string(Use ? "1" : "0") + ";" + Trim(X) + ";" + Trim(Y) + ";" + Trim(MinWidth) + ";" + Trim(Font);
}
