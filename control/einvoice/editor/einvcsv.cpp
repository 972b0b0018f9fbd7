/*
 * Reads and writes two-part text records of a field value and its e-mail addresses.
 * ParseRecordFile cuts the bytes into lines, trims and decodes them, and lets ReadPart take the
 * two parts in turn through a shared position. RecordLine does the reverse, with CsvPart quoting
 * what ReadPart would otherwise split or the trimming would lose. The quoting rules of CsvPart and
 * ReadPart therefore have to change together.
 */
#include "control/einvoice/editor/einvcsv.h"

#include "platform/base/text.h"
#include "support/text/pathnames.h"

namespace {

// The parameter is unsigned because Greek letters in 1253 lie above 0x7f; as signed char they
// would be negative and count as blanks.
bool IsBlankOrControl(unsigned char c)
{
    return c <= ' ' || c == 0x7f;
}

std::string_view TrimLine(std::string_view line)
{
    while (!line.empty() && IsBlankOrControl(static_cast<unsigned char>(line.front())))
        line.remove_prefix(1);
    while (!line.empty() && IsBlankOrControl(static_cast<unsigned char>(line.back())))
        line.remove_suffix(1);
    return line;
}

// Reads one part from at: a quoted one up to its closing quote (a doubled
// quote is one quote), then up to the next separator; an unquoted one up
// to the next separator. at ends past the separator, or at npos.
std::string ReadPart(std::string_view line, std::size_t& at, const std::string& separators)
{
    std::string part;
    if (at < line.size() && line[at] == '"') {
        std::size_t i = at + 1;
        // A quote that is never closed takes the rest of the line as its part.
        for (; i < line.size(); ++i) {
            if (line[i] == '"') {
                if (i + 1 < line.size() && line[i + 1] == '"') {
                    part += '"';
                    ++i;
                    continue;
                }
                ++i;
                break;
            }
            part += line[i];
        }
        // Text between the closing quote and the separator is dropped. In "a;b";c, quotes
        // included, the closing quote is at 4, the separator at 5, and the next part starts at 6.
        const std::size_t next = line.find_first_of(separators, i);
        at = next == std::string_view::npos ? std::string_view::npos : next + 1;
        return part;
    }
    // After a trailing separator, at equals the line's length; substr accepts that and gives an
    // empty part.
    const std::size_t next = line.find_first_of(separators, at);
    if (next == std::string_view::npos) {
        part = std::string(line.substr(at));
        at = std::string_view::npos;
    } else {
        part = std::string(line.substr(at, next - at));
        at = next + 1;
    }
    return part;
}

} // namespace

std::vector<cCSVRECORD> ParseRecordFile(std::string_view bytes, cCSVENCODING encoding, const std::string& separators)
{
    std::vector<cCSVRECORD> records;
    if (encoding == cCSVENCODING::Utf8 && bytes.substr(0, 3) == "\xEF\xBB\xBF")
        bytes.remove_prefix(3);
    std::size_t start = 0;
    while (start < bytes.size()) {
        // Lines are cut before quotes are looked at, so a line feed inside quotes would still end
        // the record; CsvPart writes blanks for that reason.
        std::size_t end = bytes.find('\n', start);
        if (end == std::string_view::npos)
            end = bytes.size();
        std::string line(TrimLine(bytes.substr(start, end - start)));
        start = end + 1;
        // Decoded before splitting, so parts and separators are compared in 1253.
        if (encoding == cCSVENCODING::Utf8)
            line = platform::Utf8ToCp1253(line);
        cCSVRECORD record;
        std::size_t at = 0;
        record.Field = ReadPart(line, at, separators);
        // At npos there is no second part, and calling ReadPart anyway would make substr throw.
        if (at != std::string_view::npos)
            record.Addresses = ReadPart(line, at, separators);
        records.push_back(std::move(record));
    }
    return records;
}

std::string CsvPart(const std::string& text, char separator)
{
    // A record is one line.
    std::string plain = text;
    for (char& c : plain)
        if (c == '\n')
            c = ' ';
    // A reader trims each line at both ends: blanks at a part's edge stay
    // only inside quotes.
    const bool edges = !plain.empty() && (IsBlankOrControl(static_cast<unsigned char>(plain.front())) ||
                                          IsBlankOrControl(static_cast<unsigned char>(plain.back())));
    if (!edges && plain.find_first_of(std::string{separator, '"', '\r'}) == std::string::npos)
        return plain;
    // Quotes inside are doubled: x"y is written as "x""y".
    std::string quoted = "\"";
    for (char c : plain) {
        quoted += c;
        if (c == '"')
            quoted += '"';
    }
    return quoted + '"';
}

std::string RecordLine(const cCSVRECORD& record, char separator, cCSVENCODING encoding)
{
    std::string line = CsvPart(record.Field, separator) + separator + CsvPart(record.Addresses, separator);
    if (encoding == cCSVENCODING::Utf8)
        line = platform::Cp1253ToUtf8(line);
    return line + "\r\n";
}

std::string GroupFileName(const std::string& name, int group)
{
    if (group == 0)
        return name;
    const std::string ext = ExtractFileExt(name);
    // The extension includes its dot: for "list.csv" and group 12, four characters are cut off and
    // "list12.csv" results.
    return name.substr(0, name.size() - ext.size()) + std::to_string(group) + ext;
}
