// The property rebuild's readers of stored texts and property values: the
// fiscal signature parts, the VAT number of a receipt and the three date
// rules. Whatever the text, a signature part is a piece of one line of it
// with the lengths of its kind, a VAT number is a piece of the text, and a
// date comes out only as "yyyy-mm-dd" of a real day.
//
// Input: one byte that picks the reader, then the text:
//   0  signature parts      1  VAT number
//   2  day/month/year       3  yymmdd          4  receipt date
#include "control/dbtools/rebuild/reprop.h"

#include "fuzz_util.h"

#include <string>
#include <vector>

namespace {

bool IsDate(const std::string& date)
{
    if (date.size() != 10 || date[4] != '-' || date[7] != '-')
        return false;
    for (std::size_t i : {0u, 1u, 2u, 3u, 5u, 6u, 8u, 9u})
        if (date[i] < '0' || date[i] > '9')
            return false;
    const int month = (date[5] - '0') * 10 + (date[6] - '0');
    const int day = (date[8] - '0') * 10 + (date[9] - '0');
    return month >= 1 && month <= 12 && day >= 1 && day <= 31;
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    if (size < 1)
        return 0;
    const int kind = data[0] % 5;
    const std::string text(reinterpret_cast<const char*>(data + 1), size - 1);
    std::vector<std::string> lines;
    std::string date;
    switch (kind) {
    case 0:
        FindSignatureParts(text, lines);
        fuzzutil::Check(lines.size() % 3 == 0, "three parts per signature line");
        for (std::size_t i = 0; i < lines.size(); i += 3) {
            fuzzutil::Check(lines[i].size() == 8 + 8 && lines[i + 1].size() == 9 + 10 && lines[i + 2].size() == 9 + 11,
                            "parts of 8, 10 and 11 characters");
            fuzzutil::Check(text.find(lines[i].substr(8)) != std::string::npos, "a part is a piece of the text");
        }
        break;
    case 1:
        FindAfmValue(text, lines);
        fuzzutil::Check(lines.size() <= 1, "one VAT number at most");
        for (const std::string& line : lines)
            fuzzutil::Check(line.size() > 4 && text.find(line.substr(4)) != std::string::npos,
                            "the number is a piece of the text");
        break;
    default: {
        const cDATERULE outcome = kind == 2   ? DayMonthYearDate(text, date)
                                  : kind == 3 ? YymmddDate(text, date)
                                              : ReceiptDate(text, date);
        fuzzutil::Check(outcome == cDATERULE::Date ? IsDate(date) : date.empty(), "a date only of a real day");
        break;
    }
    }
    return 0;
}
