/*
 * Cuts fixed columns, numbers and dates out of raw document text and answers unusable input with
 * an empty string, 0 or false instead of an error. The functions share no state. A caller reads
 * the pieces of a date as numbers, where a bad piece becomes 0, has IsCalendarDate refuse the
 * result, and only then prints it with FormatIsoDate, which checks nothing itself.
 */
#include "support/parse/parsetext.h"

#include "platform/base/time.h"

#include <charconv>
#include <climits>
#include <cstdio>

std::string NumberedName(const char* format, int n)
{
    char buf[128];
    std::snprintf(buf, sizeof buf, format, n);
    return buf;
}

std::string Columns(const std::string& text, int from, int to)
{
    if (from < 1)
        from = 1;
    if (to < from || static_cast<std::size_t>(from) > text.size())
        return std::string();
    return text.substr(static_cast<std::size_t>(from - 1), static_cast<std::size_t>(to - from + 1));
}

double LeadingDecimal(const std::string& text)
{
    std::size_t i = 0;
    while (i < text.size() && (text[i] == ' ' || text[i] == '\t'))
        ++i;
    const std::size_t start = i;
    if (i < text.size() && (text[i] == '-' || text[i] == '+'))
        ++i;
    const std::size_t digits = i;
    while (i < text.size() && text[i] >= '0' && text[i] <= '9')
        ++i;
    bool any = i > digits;
    // The point counts only with a digit after it: "12." reads as 12, ".5" as 0.5, and "1.5e3"
    // stops at 1.5.
    if (i + 1 < text.size() && text[i] == '.' && text[i + 1] >= '0' && text[i + 1] <= '9') {
        ++i;
        while (i < text.size() && text[i] >= '0' && text[i] <= '9')
            ++i;
        any = true;
    }
    if (!any)
        return 0;
    // from_chars takes no "+"; the sign is put back afterwards.
    std::size_t from = start;
    bool negative = false;
    if (text[from] == '+' || text[from] == '-') {
        negative = text[from] == '-';
        ++from;
    }
    double value = 0;
    const auto [end, ec] = std::from_chars(text.data() + from, text.data() + i, value, std::chars_format::fixed);
    (void)end;
    // A number too large for a double reads as 0 like one that is absent.
    if (ec != std::errc())
        return 0;
    return negative ? -value : value;
}

int LeadingDigits(const std::string& text, std::size_t pos)
{
    long long value = 0;
    for (std::size_t i = pos; i < text.size() && text[i] >= '0' && text[i] <= '9'; ++i) {
        value = value * 10 + (text[i] - '0');
        // Tested after each digit, so value never grows past ten times INT_MAX plus 9 and cannot
        // overflow the long long.
        if (value > INT_MAX)
            return INT_MAX;
    }
    return static_cast<int>(value);
}

int DecimalOrZero(const std::string& piece)
{
    if (piece.empty())
        return 0;
    // One wrong byte spoils the whole piece: "1a" gives 0, where LeadingDigits would give 1.
    for (char c : piece)
        if (c < '0' || c > '9')
            return 0;
    return LeadingDigits(piece);
}

bool IsCalendarDate(int year, int month, int day)
{
    static const int kDays[12] = {31, 28, 31, 30, 31, 30, 31, 31, 30, 31, 30, 31};
    // The month has to pass before it may index kDays.
    if (month < 1 || month > 12 || day < 1)
        return false;
    const bool leap = (year % 4 == 0 && year % 100 != 0) || year % 400 == 0;
    const int length = kDays[month - 1] + (month == 2 && leap ? 1 : 0);
    return day <= length;
}

std::string FormatIsoDate(int year, int month, int day)
{
    char buf[48];
    std::snprintf(buf, sizeof buf, "%04d-%02d-%02d", year, month, day);
    return buf;
}

int CurrentYear()
{
    return platform::GetLocalTime().wYear;
}

std::string WithCrLf(const std::string& text)
{
    std::string out;
    out.reserve(text.size() + text.size() / 32);
    for (std::size_t i = 0; i < text.size(); ++i) {
        const char c = text[i];
        if (c == '\r' || c == '\n') {
            out += "\r\n";
            // The LF of a CR LF pair is skipped here; otherwise the pair would come out as two
            // line ends.
            if (c == '\r' && i + 1 < text.size() && text[i + 1] == '\n')
                ++i;
        } else {
            out += c;
        }
    }
    return out;
}
