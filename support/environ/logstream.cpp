/*
 * Overloads stream insertion for log lines and adds small helpers for numbers, wide text, file
 * copying and regex filtering. The overloads return std::ostringstream so that a chain keeps
 * choosing them, and cast to std::ostream inside to reach the library's own insertion. A CLR label
 * has to come first in a line, since it clears the stream.
 */
#include "support/environ/logstream.h"

#include "platform/fs/fileops.h"
#include "platform/base/text.h"
#include "support/environ/environ.h"
#include "support/text/regex.h"
#include "support/text/strutil.h"

#include <cstdio>

std::ostringstream& operator<<(std::ostringstream& os, const CLR& label)
{
    os.str(std::string());
    // Emptying the text does not reset the error flags, and a stream in a failed state would
    // ignore what follows.
    os.clear();
    static_cast<std::ostream&>(os) << label.Label;
    if (!label.Label.empty())
        static_cast<std::ostream&>(os) << ": ";
    return os;
}

std::ostringstream& operator<<(std::ostringstream& os, const char* text)
{
    if (text)
        static_cast<std::ostream&>(os) << text;
    return os;
}

std::ostringstream& operator<<(std::ostringstream& os, const char16_t* text)
{
    if (text)
        static_cast<std::ostream&>(os) << platform::WideTo1253(text);
    return os;
}

std::ostringstream& operator<<(std::ostringstream& os, const std::u16string& text)
{
    static_cast<std::ostream&>(os) << platform::WideTo1253(text);
    return os;
}

std::ostringstream& operator<<(std::ostringstream& os, const std::string& text)
{
    static_cast<std::ostream&>(os) << text;
    return os;
}

std::string IntToStdString(std::int32_t number)
{
    // The longest result, -2147483648, takes 11 characters and a NUL.
    char buf[16];
    std::snprintf(buf, sizeof buf, "%d", number);
    return buf;
}

std::string DoubleToLogText(double number)
{
    return FixedText(number);
}

std::u16string WideSubString(const std::u16string& text, int pos, int count)
{
    if (pos < 1)
        pos = 1;
    std::size_t start = static_cast<std::size_t>(pos - 1);
    // substr throws for a start beyond the end, and a negative count would turn into a huge size.
    // Position 3 and count 2 of abcde give start 2 and the result cd.
    if (start >= text.size() || count <= 0)
        return std::u16string();
    return text.substr(start, static_cast<std::size_t>(count));
}

std::u16string WideTrim(const std::u16string& text)
{
    auto blank = [](char16_t c) {
        return c == u' ' || c == u'\t' || c == u'\n' || c == u'\r' || c == u'\f' || c == u'\v';
    };
    std::size_t begin = 0, end = text.size();
    // A text of blanks only ends this loop with begin equal to end, so the result is empty.
    while (begin < end && blank(text[begin]))
        ++begin;
    while (end > begin && blank(text[end - 1]))
        --end;
    return text.substr(begin, end - begin);
}

bool CopyWideFile(const std::u16string& source, const std::u16string& target, bool fail_if_exists)
{
    return platform::CopyFile(platform::WideTo1253(source), platform::WideTo1253(target),
                              fail_if_exists) == 0;
}

void ApplyRegexFilterText(std::string* value, const std::string& filter)
{
    if (!value || filter.empty())
        return;
    const unsigned char* tables = TheEnviron ? TheEnviron->PcreTables.get() : nullptr;
    // A separate variable keeps the value intact unless the match succeeds: INV-123 with the
    // filter [0-9]+ becomes 123.
    std::string match;
    // A failed compilation, no match and an empty match all leave the value.
    if (RegexMatch(*value, filter, match, tables))
        *value = match;
}
