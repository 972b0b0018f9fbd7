/*
 * Builds, converts and compares the values of a Variant. The kind decides which member counts:
 * integer_ for whole numbers, number_ for both real numbers and dates, text_ for texts. The
 * conversions switch on it and return false, or an empty text, where a kind has no such form.
 */
#include "transport/util/variant.h"

#include "transport/util/split.h"

#include "platform/base/text.h"

#include <charconv>
#include <cmath>

namespace encdec {

Variant Variant::MakeNull()
{
    Variant v;
    v.kind_ = Null;
    return v;
}

Variant Variant::MakeDateTime(platform::TDateTime value)
{
    Variant v;
    v.kind_ = DateTime;
    v.number_ = value;
    return v;
}

std::string Variant::AsString() const
{
    switch (kind_) {
    case Integer:
        return std::to_string(integer_);
    case Float: {
        char buffer[64];
        // Without a precision std::to_chars writes the shortest text that reads back as the same
        // number, so 0.1 stays "0.1".
        const auto r = std::to_chars(buffer, buffer + sizeof buffer, number_);
        return std::string(buffer, r.ptr);
    }
    case String:
        return text_;
    case DateTime: {
        platform::SYSTEMTIME st{};
        return platform::DateTimeToSystemTime(number_, st) ? platform::FormatSystemTime(st) : std::string();
    }
    default:
        return {};
    }
}

bool Variant::ToInteger(std::int64_t& out) const
{
    switch (kind_) {
    case Integer:
        out = integer_;
        return true;
    case Float:
    case DateTime:
        // A cast beyond the 64-bit range, about 9.22e18, is undefined, so such values, infinity
        // and NaN are refused first.
        if (!std::isfinite(number_) || std::fabs(number_) > 9.2e18)
            return false;
        // The fraction is cut off towards zero: 2.9 gives 2 and -2.9 gives -2.
        out = static_cast<std::int64_t>(number_);
        return true;
    case String:
        return ReadDecimal(text_, out);
    default:
        return false;
    }
}

bool Variant::ToDouble(double& out) const
{
    switch (kind_) {
    case Integer:
        out = static_cast<double>(integer_);
        return true;
    case Float:
    case DateTime:
        out = number_;
        return true;
    case String: {
        const std::string t = platform::Trim(text_);
        const char* b = t.data();
        const char* e = b + t.size();
        double v = 0;
        const auto r = std::from_chars(b, e, v);
        if (r.ec != std::errc() || r.ptr != e || b == e)
            return false;
        out = v;
        return true;
    }
    default:
        return false;
    }
}

bool Variant::operator==(const Variant& other) const
{
    // No conversion takes place between kinds, so Variant(7) and Variant(7.0) are not equal.
    if (kind_ != other.kind_)
        return false;
    switch (kind_) {
    case Integer:
        return integer_ == other.integer_;
    case Float:
    case DateTime:
        return number_ == other.number_;
    case String:
        return text_ == other.text_;
    default:
        return true;
    }
}

} // namespace encdec
