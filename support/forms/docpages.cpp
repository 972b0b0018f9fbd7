#include "support/forms/docpages.h"

#include "support/environ/environ.h"
#include "support/settings/ifkeymap.h"
#include "support/text/strsplit.h"
#include "support/text/textutil.h"

#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <string>

namespace {

// The one text every inserted line points to; never written.
const char kEmptyLine[] = "";


bool Blank(const char* line)
{
    return TrimmedLength(line) == 0;
}

bool StartsWithBlank(const char* line)
{
    return line[0] == ' ';
}

// Drops the blank lines at the end of a page.
void DropTrailingBlanks(TDocPage& page)
{
    while (!page.empty() && Blank(page.back()))
        page.pop_back();
}

// No page of a document reaches further down than this (a receipt of tens
// of thousands of lines fits many times over). A layout number that points
// below it points at it, so that a mistyped number never makes a page of
// billions of lines.
constexpr long kLastLineOfAnyPage = 1L << 20;

long LayoutLine(std::int32_t line)
{
    return std::min<long>(line, kLastLineOfAnyPage);
}

void InsertEmpty(TDocPage& page, std::size_t at, std::size_t count = 1)
{
    page.insert(page.begin() + static_cast<std::ptrdiff_t>(at), count, kEmptyLine);
}

// Index of the first non-blank line, or -1.
long FirstNonBlank(const TDocPage& page, std::size_t from = 0)
{
    for (std::size_t i = from; i < page.size(); ++i)
        if (!Blank(page[i]))
            return static_cast<long>(i);
    return -1;
}

// 1. Lines and pages.
void Split(const cIFKEYMAP& def, platform::TMemoryStream& stream, TDocPages& pages)
{
    const std::int64_t size = stream.Size();
    stream.SetSize(size + 1);
    stream.Memory()[size] = 0;
    char* text = stream.Memory();
    std::size_t page_number = 1;
    std::int64_t line_start = 0;

    auto add_line = [&](const char* line) {
        while (pages.size() < page_number)
            pages.emplace_back();
        if (def.LinesPerPage > 0 && pages[page_number - 1].size() >= static_cast<std::size_t>(def.LinesPerPage)) {
            ++page_number;
            pages.emplace_back();
        }
        pages[page_number - 1].push_back(line);
    };

    for (std::int64_t i = 0; i <= size; ++i) {
        const auto b = static_cast<unsigned char>(text[i]);
        if (b == 12 || (def.PageSeparator != 0 && b == def.PageSeparator)) {
            text[i] = 0;
            add_line(text + line_start);
            line_start = i + 1;
            ++page_number;
        } else if (b == 10 || b == 0) {
            text[i] = 0;
            add_line(text + line_start);
            line_start = i + 1;
        } else if (b < 32) {
            text[i] = ' ';
        }
    }
}

// 5. The first word of a line: leading white space skipped, up to the next
// white space.
std::string FirstWord(const char* line)
{
    const char* p = line;
    while (*p == ' ')
        ++p;
    const char* end = p;
    while (*end && *end != ' ')
        ++end;
    return std::string(p, end);
}

void AlignWithFirstPage(const cIFKEYMAP& def, TDocPages& pages)
{
    const TDocPage& first = pages.front();
    for (std::size_t p = 1; p < pages.size(); ++p) {
        TDocPage& page = pages[p];
        const long top = FirstNonBlank(page);
        if (top < 0)
            continue;
        long n = top + 1;
        const std::string word = FirstWord(page[static_cast<std::size_t>(top)]);
        if (word.empty())
            continue;
        long m = 0;
        for (std::size_t i = 0; i < first.size(); ++i)
            if (std::strstr(first[i], word.c_str())) {
                m = static_cast<long>(i) + 1;
                break;
            }
        if (m == 0)
            continue;
        if (n < m) {
            InsertEmpty(page, 0, static_cast<std::size_t>(m - n));
            n = m;
        }
        if (def.FirstLinePos == 2)
            for (; m < n && !page.empty() && Blank(page.front()); --n)
                page.erase(page.begin());
    }
}

// 6. The first item line of each page moves down to FirstItemPos, taking
// blank lines from below it.
void MoveItems(const cIFKEYMAP& def, TDocPages& pages)
{
    for (TDocPage& page : pages) {
        long r = -1;
        for (std::size_t i = 0; i < page.size(); ++i)
            if (!Blank(page[i]) && !StartsWithBlank(page[i])) {
                r = static_cast<long>(i);
                break;
            }
        if (r < 0)
            continue;
        while (r + 1 < def.FirstItemPos) {
            long blank = -1;
            for (std::size_t i = static_cast<std::size_t>(r) + 1; i < page.size(); ++i)
                if (Blank(page[i])) {
                    blank = static_cast<long>(i);
                    break;
                }
            if (blank < 0) {
                LogToEnviron("Failed to locate firstEmpty");
                break;
            }
            page.erase(page.begin() + blank);
            InsertEmpty(page, static_cast<std::size_t>(r));
            ++r;
        }
    }
}

// 7. Footers: the text after two blank lines that follow a line starting
// with text moves down to line a, or to line c when it starts left of
// column b.
//
// Every line of the walk that starts with text looks for the first two
// blank lines after it and the footer after them. All lines from one such
// line up to that pair find the same pair and the same footer, which is in
// place once the first of them has moved it, and the blank lines moved in
// stand before the footer, so the next line that starts with text lies at
// or after the footer. So one walk down the page does it: each search
// starts where the last one ended, and the page is built anew as it goes.
void MoveFooters(const std::int32_t footer[4], TDocPages& pages)
{
    const std::int32_t b = footer[1];
    const long a = LayoutLine(footer[0]), c = LayoutLine(footer[2]);
    for (TDocPage& page : pages) {
        // The walk covers the lines at the places the page had at the start
        // of this step, counted on the page as it is being changed.
        const std::size_t walk = page.size();
        TDocPage out;
        out.reserve(page.size());
        bool walking = true;
        std::size_t pair_end = 0;     // the line after the pair found last
        std::size_t footer_at = 0;    // the footer of that pair, in page
        long target = 0;              // its line, once found
        bool pending = false;         // the footer is still ahead
        for (std::size_t i = 0; i < page.size(); ++i) {
            if (pending && i == footer_at) {
                while (static_cast<std::int64_t>(out.size()) + 1 < target)
                    out.push_back(kEmptyLine);
                pending = false;
            }
            const char* line = page[i];
            if (walking && out.size() >= walk)
                walking = false;
            if (walking && !pending && i >= pair_end && !Blank(line) && !StartsWithBlank(line)) {
                std::size_t j = i + 1;
                while (j + 1 < page.size() && !(Blank(page[j]) && Blank(page[j + 1])))
                    ++j;
                if (j + 1 >= page.size()) {
                    LogToEnviron("Failed to locate firstEmpty");
                    walking = false;
                } else {
                    std::size_t f = j + 2;
                    while (f < page.size() && Blank(page[f]))
                        ++f;
                    if (f >= page.size()) {
                        walking = false;
                    } else {
                        int column = 0;
                        while (page[f][column] == ' ')
                            ++column;
                        target = column < b ? c : a;
                        pair_end = j + 2;
                        footer_at = f;
                        pending = true;
                    }
                }
            }
            out.push_back(line);
        }
        page.swap(out);
    }
}

} // namespace

void ParseFooterPositions(const cIFKEYMAP& definition, std::int32_t numbers[4])
{
    const cANSISTRSPLIT parts(definition.FirstFooterPos, ",", 4);
    for (unsigned i = 0; i < 4; ++i)
        numbers[i] = static_cast<std::int32_t>(std::strtol(parts[i].c_str(), nullptr, 10));
}

void SplitDocumentPages(const cIFKEYMAP& definition, platform::TMemoryStream& stream, TDocPages& pages)
{
    const cIFKEYMAP& def = definition;
    pages.clear();
    Split(def, stream, pages);

    // 2. Leading blank pages.
    while (!pages.empty()) {
        DropTrailingBlanks(pages.front());
        if (!pages.front().empty())
            break;
        pages.erase(pages.begin());
    }
    // 3. Trailing blank pages.
    while (!pages.empty()) {
        DropTrailingBlanks(pages.back());
        if (!pages.back().empty())
            break;
        pages.pop_back();
    }

    // 4. The first text line of the first page.
    if (def.FirstPageLine > 0 && !pages.empty()) {
        TDocPage& page = pages.front();
        const long top = FirstNonBlank(page);
        if (top >= 0) {
            const long n = top + 1, first = LayoutLine(def.FirstPageLine);
            if (n < first)
                InsertEmpty(page, 0, static_cast<std::size_t>(first - n));
            else if (n > std::max(first, 1L))
                page.erase(page.begin(), page.begin() + (n - std::max(first, 1L)));
        }
    }

    // 5. Following pages aligned with the first.
    if (def.FirstLinePos > 0 && !pages.empty())
        AlignWithFirstPage(def, pages);

    // 6. Item lines.
    if (def.FirstItemPos > 0)
        MoveItems(def, pages);

    // 7. Footers; 8. blank lines removed at line d.
    std::int32_t footer[4];
    ParseFooterPositions(def, footer);
    if (footer[0] > 0)
        MoveFooters(footer, pages);
    if (footer[3] > 0)
        for (TDocPage& page : pages)
            while (page.size() >= static_cast<std::size_t>(footer[3]) && Blank(page[static_cast<std::size_t>(footer[3]) - 1]))
                page.erase(page.begin() + (footer[3] - 1));

    // 9. The last two words of one line moved to their columns.
    const std::int32_t float_line = def.FloatFieldReset[0];
    if (float_line > 0)
        for (TDocPage& page : pages)
            if (page.size() >= static_cast<std::size_t>(float_line)) {
                const char* line = page[static_cast<std::size_t>(float_line) - 1];
                // Lines of the stream are the caller's writable bytes; the
                // shared empty line has nothing to move.
                if (line != kEmptyLine)
                    AlignLastTwoWords(const_cast<char*>(line), def.FloatFieldReset[1], def.FloatFieldReset[2]);
            }

    // 10. The last page padded to LastLinePos lines.
    if (def.LastLinePos > 0 && !pages.empty()) {
        TDocPage& page = pages.back();
        long n = static_cast<long>(page.size());
        long k = def.LastLinePos2;
        if (k < 1)
            k = 1;
        if (k > n)
            k = n;
        const long last = LayoutLine(def.LastLinePos);
        if (n < last) {
            InsertEmpty(page, static_cast<std::size_t>(n - k), static_cast<std::size_t>(last - n));
            n = last;
        }
        for (; n > 0 && n >= last && Blank(page.back()); --n)
            page.pop_back();
    }
}
