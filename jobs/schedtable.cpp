/*
 * Turns the texts of a schedule entry into sets of allowed values, one bit per value, so that
 * testing a moment takes at most four lookups. cSCHEDTABLE::Parse hands each text with its range
 * to cSCHEDFIELD::Parse, which splits it at commas, reads each part as first, last and step, and
 * sets the bits. The first refusal ends the parse, and its reason grows on the way up, from the
 * bad part to the field's name.
 */
#include "jobs/schedtable.h"

#include "platform/base/text.h"
#include "support/settings/scandir.h"
#include "support/text/strsplit.h"

#include <charconv>

namespace {

// A whole decimal number making up all of text.
bool Number(const std::string& text, int& value)
{
    if (text.empty())
        return false;
    const char* end = text.data() + text.size();
    auto [ptr, ec] = std::from_chars(text.data(), end, value);
    // from_chars stops at the first character it cannot use, so "5x" shows up as ptr falling short
    // of end.
    return ec == std::errc() && ptr == end;
}

} // namespace

bool cSCHEDFIELD::Parse(const std::string& text, int low, int high, std::string& reason)
{
    values_.reset();
    // Filled apart from values_, so that a refusal in a later part leaves the field empty and not
    // half set.
    std::bitset<64> values;
    const std::string whole = platform::Trim(text);
    if (whole.empty()) {
        reason = "is empty";
        return false;
    }
    cANSISTRSPLIT parts(whole, ",");
    for (unsigned i = 0; i < parts.Count(); ++i) {
        const std::string part = platform::Trim(parts[i]);
        std::string range = part;
        int step = 1;
        const std::size_t slash = part.find('/');
        if (slash != std::string::npos) {
            range = part.substr(0, slash);
            if (!Number(part.substr(slash + 1), step) || step < 1) {
                reason = "has a bad step in '" + part + "'";
                return false;
            }
        }
        int first = low, last = high;
        if (range != "*") {
            // A leading minus counts as a range: "-5" has an empty first number and is refused.
            const std::size_t dash = range.find('-');
            if (dash == std::string::npos) {
                if (!Number(range, first)) {
                    reason = "has a bad part '" + part + "'";
                    return false;
                }
                // "5/10" is read as "5-high/10", as tables of timed jobs do.
                last = slash == std::string::npos ? first : high;
            } else if (!Number(range.substr(0, dash), first) || !Number(range.substr(dash + 1), last)) {
                reason = "has a bad range '" + part + "'";
                return false;
            }
        }
        if (first < low || last > high || first > last) {
            reason = "has '" + part + "' outside " + std::to_string(low) + "-" + std::to_string(high);
            return false;
        }
        for (int v = first; v <= last; v += step)
            values.set(static_cast<std::size_t>(v));
    }
    values_ = values;
    return true;
}

bool cSCHEDTABLE::Parse(const cSCHEDULE& entry, std::string& reason)
{
    struct Field {
        const char* name;
        const std::string* text;
        cSCHEDFIELD* field;
        int low, high;
    } fields[] = {
        {"MINUTE", &entry.MINUTE, &Minute, 0, 59},
        {"HOUR", &entry.HOUR, &Hour, 0, 23},
        {"MDAY", &entry.MDAY, &Mday, 1, 31},
        {"MONTH", &entry.MONTH, &Month, 1, 12},
    };
    for (const Field& f : fields) {
        std::string why;
        if (!f.field->Parse(*f.text, f.low, f.high, why)) {
            reason = std::string(f.name) + " '" + *f.text + "' " + why;
            return false;
        }
    }
    return true;
}

bool cSCHEDTABLE::Matches(const platform::SYSTEMTIME& now) const
{
    return Minute.Matches(now.wMinute) && Hour.Matches(now.wHour) && Mday.Matches(now.wDay) &&
           Month.Matches(now.wMonth);
}
