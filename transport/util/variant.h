// The variant that the library's database helpers hand out: empty (no
// value at all), null (a database NULL), a whole number, a real number, a
// text (code page 1253) or a date and time (the class library's TDateTime).
#pragma once

#include "platform/base/time.h"

#include <cstdint>
#include <string>

namespace encdec {

class Variant {
public:
    enum Kind { Empty, Null, Integer, Float, String, DateTime };

    Variant() = default;
    static Variant MakeNull();
    Variant(int value) : kind_(Integer), integer_(value) {}
    Variant(long value) : kind_(Integer), integer_(value) {}
    Variant(long long value) : kind_(Integer), integer_(value) {}
    Variant(double value) : kind_(Float), number_(value) {}
    Variant(const char* text) : kind_(String), text_(text ? text : "") {}
    Variant(std::string text) : kind_(String), text_(std::move(text)) {}
    static Variant MakeDateTime(platform::TDateTime value);

    Kind Type() const { return kind_; }
    bool IsEmpty() const { return kind_ == Empty; }
    bool IsNull() const { return kind_ == Null; }
    bool IsText() const { return kind_ == String; }

    // The text form: numbers in decimal (classic locale), a date and time as
    // "yyyy-mm-dd hh:nn:ss", empty and null as "".
    std::string AsString() const;
    // The value as a number: a text must be a decimal number (blanks around
    // it allowed). False for empty, null and anything that is not a number.
    bool ToInteger(std::int64_t& out) const;
    bool ToDouble(double& out) const;

    bool operator==(const Variant& other) const;

private:
    Kind kind_ = Empty;
    std::int64_t integer_ = 0;
    double number_ = 0;
    std::string text_;
};

} // namespace encdec
