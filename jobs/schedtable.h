// When a schedule entry runs: its MINUTE, HOUR, MDAY and MONTH texts read as
// the fields of a table of timed jobs.
//
// Each field is "*" (every value) or a list, separated by ",", of numbers
// ("5"), ranges ("1-5"), and steps over every value or over a range ("*/15",
// "0-30/10"). Blanks around a part do not count. Minutes run 0-59, hours
// 0-23, days of the month 1-31 and months 1-12. Anything else (an empty
// field or part, a number out of its field's range, a range that runs
// backwards, a step of 0, other characters) is refused, so that a mistyped
// entry is reported instead of running at some other time.
#pragma once

#include "platform/base/time.h"

#include <bitset>
#include <string>

struct cSCHEDULE;

class cSCHEDFIELD {
public:
    // Reads text for a field whose values run from low to high (at most
    // 0-63). False, with reason saying what is wrong, when it is refused;
    // the field then matches nothing.
    bool Parse(const std::string& text, int low, int high, std::string& reason);
    bool Matches(int value) const { return value >= 0 && value < 64 && values_.test(static_cast<std::size_t>(value)); }

private:
    std::bitset<64> values_;
};

class cSCHEDTABLE {
public:
    // Reads the four fields of the entry; false, with reason naming the field
    // and its text, when one is refused.
    bool Parse(const cSCHEDULE& entry, std::string& reason);
    // True when the local time falls into every field.
    bool Matches(const platform::SYSTEMTIME& now) const;

    cSCHEDFIELD Minute, Hour, Mday, Month;
};
