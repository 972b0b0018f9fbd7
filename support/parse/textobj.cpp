/*
 * Turns the positioned text of PDF pages into text items, grouped by page. FillTextObjArray
 * extracts the text and passes it to AppendTextObjPages, which cuts it into pages at form feeds
 * and into lines at line ends. TextObjFromLine then splits a line with SplitCsvLine and picks
 * font, colour, size, box and text by field position. Pages are added to the caller's list, which
 * is not cleared first. DropLeadingEmptyPages is a separate step for callers that do not want
 * blank pages at the front.
 */
#include "support/parse/textobj.h"

#include "platform/base/text.h"
#include "support/documents/pdflib.h"
#include "support/parse/parsetext.h"
#include "support/text/strsplit.h"

#include <charconv>
#include <cstring>

void SplitCsvLine(const std::string& line, const char* separators, std::vector<std::string>& fields,
                  int min_count)
{
    fields.clear();
    // Indexed by byte value, hence the casts to unsigned char: Greek letters in 1253 lie above 127
    // and would give a negative index where char is signed.
    bool is_separator[256] = {};
    for (const char* s = separators ? separators : ""; *s; ++s)
        is_separator[static_cast<unsigned char>(*s)] = true;
    is_separator[static_cast<unsigned char>('\r')] = true;
    is_separator[static_cast<unsigned char>('\n')] = true;

    std::string field;
    char quote = 0; // the quote whose pair is still open
    for (const char c : line) {
        // A doubled quote closes the quoted part and opens it again at once, so "5"" pipe" stays
        // one field without looking ahead. The other kind of quote is plain text in here.
        if (quote) {
            field += c;
            if (c == quote)
                quote = 0;
        } else if (c == '"' || c == '\'') {
            quote = c;
            field += c;
        } else if (is_separator[static_cast<unsigned char>(c)]) {
            // Empty fields are skipped, so "a,,b" gives a and b, and b moves up one position.
            if (!field.empty())
                fields.push_back(std::move(field));
            // A moved-from string has an unspecified value, so it must be emptied before it is
            // filled again.
            field.clear();
        } else {
            field += c;
        }
    }
    if (!field.empty())
        fields.push_back(std::move(field));
    // The other fields keep their quotes, and callers unwrap those they need with DequoteField.
    if (!fields.empty())
        fields[0] = DequoteField(fields[0]);
    while (min_count > 0 && static_cast<int>(fields.size()) < min_count)
        fields.emplace_back();
}

// Returns a field unchanged unless it starts with a double quote. Otherwise it takes the text up
// to the closing quote, or to the end if there is none, and drops what follows.
std::string DequoteField(const std::string& field)
{
    if (field.empty() || field[0] != '"')
        return field;
    std::string out;
    for (std::size_t i = 1; i < field.size(); ++i) {
        if (field[i] == '"') {
            if (i + 1 < field.size() && field[i + 1] == '"') {
                out += '"';
                ++i;
                continue;
            }
            break;
        }
        out += field[i];
    }
    return out;
}

namespace {

// The match is on the whole name and ignores case; a name not in the table gives 0. BoldItalic has
// its own row, the sum of Bold and Italic.
int StyleOf(const std::string& name)
{
    static const struct {
        const char* name;
        int style;
    } kStyles[] = {{"Bold", 1}, {"Italic", 2}, {"BoldItalic", 3}, {"Underline", 4}, {"Strikeout", 8}};
    for (const auto& s : kStyles)
        if (platform::AnsiSameText(name, s.name))
            return s.style;
    return 0;
}

// The integer a text starts with (an optional sign and digits); 0 when none
// or when it does not fit.
std::int32_t LeadingInteger(const std::string& text)
{
    // from_chars accepts a minus sign but not a plus, so the plus is skipped by hand.
    std::size_t from = 0;
    if (from < text.size() && text[from] == '+')
        ++from;
    std::int32_t value = 0;
    const auto [end, ec] = std::from_chars(text.data() + from, text.data() + text.size(), value);
    (void)end;
    return ec == std::errc() ? value : 0;
}

} // namespace

cTEXTOBJ TextObjFromLine(const std::string& line)
{
    std::vector<std::string> f;
    // Padding to 12 makes f[0] to f[11] valid even for an empty or broken line.
    SplitCsvLine(line, ",", f, 12);
    cTEXTOBJ item;

    const cANSISTRSPLIT font(f[0], ",");
    item.Style = font.Count() > 1 ? StyleOf(font[1]) : 0;
    if (font.Count() == 0) {
        item.Font = "Arial";
    } else {
        // Embedded subsets are named like ABCDEF+Arial; the part after the plus is the font.
        const cANSISTRSPLIT name(font[0], "+");
        if (name.Count() == 1)
            item.Font = name[0];
        else if (name.Count() == 2)
            item.Font = name[1];
    }
    // The first character, the # in "#123", is skipped. The check is needed because substr(1)
    // throws on an empty string.
    if (!f[1].empty())
        item.Color = LeadingInteger(f[1].substr(1));
    item.Size = LeadingDecimal(f[2]);
    item.Left = LeadingDecimal(f[3]);
    item.Bottom = LeadingDecimal(f[4]);
    item.Right = LeadingDecimal(f[5]);
    // Fields 3 and 4 are one corner and field 5 the x of the next. Field 6 repeats the bottom and
    // 7 the right side, so the top is first found in field 8.
    item.Top = LeadingDecimal(f[8]);
    item.Text = DequoteField(f[11]);
    return item;
}

void AppendTextObjPages(const std::string& text, cTEXTPAGES& pages)
{
    std::size_t start = 0;
    for (;;) {
        const std::size_t end = text.find('\f', start);
        const std::size_t stop = end == std::string::npos ? text.size() : end;
        // Added before its lines are read, so n form feeds give n + 1 pages and an empty text
        // gives one empty page.
        std::vector<cTEXTOBJ>& page = pages.emplace_back();
        std::size_t i = start;
        while (i < stop) {
            std::size_t j = i;
            while (j < stop && text[j] != '\r' && text[j] != '\n')
                ++j;
            if (j > i)
                page.push_back(TextObjFromLine(text.substr(i, j - i)));
            // Steps over a carriage return and then a line feed, so either one or the pair counts
            // as a single line end.
            if (j < stop && text[j] == '\r')
                ++j;
            if (j < stop && text[j] == '\n')
                ++j;
            i = j;
        }
        if (end == std::string::npos)
            break;
        start = end + 1;
    }
}

bool FillTextObjArray(const std::u16string& pdf, int option, cTEXTPAGES& pages)
{
    std::string text;
    if (!ExtractPdfText(pdf, text, option, 0))
        return false;
    AppendTextObjPages(text, pages);
    return true;
}

void DropLeadingEmptyPages(cTEXTPAGES& pages)
{
    std::size_t drop = 0;
    // Stops with one page left. For an empty list 0 > 1 is false, so pages[drop] is not touched.
    while (pages.size() - drop > 1 && pages[drop].empty())
        ++drop;
    pages.erase(pages.begin(), pages.begin() + static_cast<std::ptrdiff_t>(drop));
}
