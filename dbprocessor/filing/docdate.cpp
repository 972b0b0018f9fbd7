/*
 * Turns the printed date of a document into a date and time value, refusing whatever does not fit
 * completely. ReadDocDate trims blanks, reads three numbers through Digits, lets their digit
 * counts decide between year first and day first, then reads an optional time. The caller's date
 * is written only after the final conversion has succeeded.
 */
#include "dbprocessor/filing/docdate.h"

#include <cstddef>

namespace {

// The run of digits at pos (at most max_digits of them); its length, 0 when
// there is none.
std::size_t Digits(const std::string& text, std::size_t pos, std::size_t max_digits, int& number)
{
    // Callers must test the returned length, not number: "12345" with max_digits 4 leaves 1234
    // here but returns 0. The limit also keeps the sum far from overflowing an int.
    number = 0;
    std::size_t n = 0;
    while (pos + n < text.size() && n < max_digits && text[pos + n] >= '0' && text[pos + n] <= '9') {
        number = number * 10 + (text[pos + n] - '0');
        ++n;
    }
    // A longer run is no part of a date.
    if (n == max_digits && pos + n < text.size() && text[pos + n] >= '0' && text[pos + n] <= '9')
        return 0;
    return n;
}

bool IsDateSeparator(char c)
{
    return c == '/' || c == '-' || c == '.';
}

} // namespace

bool ReadDocDate(const std::string& value, platform::TDateTime& date)
{
    std::size_t begin = 0, end = value.size();
    while (begin < end && value[begin] == ' ')
        ++begin;
    while (end > begin && value[end - 1] == ' ')
        --end;
    const std::string text = value.substr(begin, end - begin);

    // Three numbers with one separator between them, the same twice.
    int part[3] = {0, 0, 0};
    std::size_t length[3] = {0, 0, 0};
    std::size_t pos = 0;
    char separator = 0;
    for (int i = 0; i < 3; ++i) {
        if (i > 0) {
            // separator is still 0 at the first gap, so that one may be any of the three; the
            // second must equal it, which refuses "05/12-2026".
            if (pos >= text.size() || !IsDateSeparator(text[pos]) || (separator && text[pos] != separator))
                return false;
            separator = text[pos++];
        }
        length[i] = Digits(text, pos, 4, part[i]);
        if (length[i] == 0)
            return false;
        pos += length[i];
    }
    platform::SYSTEMTIME st;
    // The digit count decides, not the value: "2026-12-05" has lengths 4, 2, 2 and is year first,
    // "5.12.26" has 1, 2, 2 and is day first.
    if (length[0] == 4) {
        if (length[1] > 2 || length[2] > 2)
            return false;
        st.wYear = static_cast<platform::WORD>(part[0]);
        st.wMonth = static_cast<platform::WORD>(part[1]);
        st.wDay = static_cast<platform::WORD>(part[2]);
    } else {
        if (length[0] > 2 || length[1] > 2 || (length[2] != 2 && length[2] != 4))
            return false;
        st.wDay = static_cast<platform::WORD>(part[0]);
        st.wMonth = static_cast<platform::WORD>(part[1]);
        st.wYear = static_cast<platform::WORD>(length[2] == 2 ? 2000 + part[2] : part[2]);
    }
    if (st.wYear < 1753)
        return false;

    // hh:mm or hh:mm:ss, after a blank or "T".
    if (pos < text.size()) {
        if (text[pos] == 'T') {
            ++pos;
        } else if (text[pos] == ' ') {
            while (pos < text.size() && text[pos] == ' ')
                ++pos;
        } else {
            return false;
        }
        int time[3] = {0, 0, 0};
        for (int i = 0; i < 3 && pos < text.size(); ++i) {
            if (i > 0) {
                if (text[pos] != ':')
                    return false;
                ++pos;
            }
            const std::size_t n = Digits(text, pos, 2, time[i]);
            if (n == 0)
                return false;
            pos += n;
            // Without this, "2026-12-05 10" would pass as 10:00, since the loop also ends when the
            // text does. Seconds may be missing and stay 0.
            if (i == 0 && pos >= text.size())
                return false; // an hour alone is no time
        }
        if (pos != text.size() || time[0] > 23 || time[1] > 59 || time[2] > 59)
            return false;
        st.wHour = static_cast<platform::WORD>(time[0]);
        st.wMinute = static_cast<platform::WORD>(time[1]);
        st.wSecond = static_cast<platform::WORD>(time[2]);
    }
    // Month and day ranges are not checked above; the conversion has to refuse them. The local
    // value keeps date untouched when it does.
    platform::TDateTime read = 0;
    if (!platform::SystemTimeToDateTime(st, read))
        return false;
    date = read;
    return true;
}
