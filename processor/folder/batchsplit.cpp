/*
 * Turns a text into line ranges, and these into document ranges, without copying the text.
 * FillBufAndLines yields offsets, and SplitBatch reads the same text through them and returns
 * pieces that are again offsets into it, so all three must belong to one unchanged text.
 * FindBatchWords stands apart from that path: it searches bytes still in the print data's encoding
 * and so converts the words first, while SplitBatch compares them as stored. No state is kept
 * between calls.
 */
#include "processor/folder/batchsplit.h"

#include "support/decode/codepage.h"

#include <algorithm>

std::size_t cBATCHPIECE::Size() const
{
    std::size_t size = 0;
    for (const cBYTERANGE& range : Ranges)
        size += range.Length;
    return size;
}

std::vector<cBYTERANGE> FillBufAndLines(std::string_view text, unsigned char separator)
{
    std::vector<cBYTERANGE> lines;
    std::size_t start = 0;
    for (std::size_t i = 0; i < text.size(); ++i) {
        const unsigned char b = static_cast<unsigned char>(text[i]);
        if (b == '\n' || b == separator || b == '\f') {
            // The length counts the terminator: "A\r\nB" gives {0, 3} here, and the rest after the
            // loop gives {3, 1}.
            lines.push_back({start, i + 1 - start});
            start = i + 1;
        }
    }
    if (start < text.size())
        lines.push_back({start, text.size() - start});
    return lines;
}

int FindBatchWords(std::string_view captured, const std::vector<cBATCHDATA>& rules, unsigned char type)
{
    for (std::size_t r = 0; r < rules.size(); ++r) {
        // A copy, because the conversion changes the string in place and the rules must keep their
        // words.
        std::string words = rules[r].Words;
        ConvertFromWindows(words, type);
        // An empty string is found at position 0 of any text, so a rule without words would match
        // every capture.
        if (words.empty())
            continue;
        if (captured.find(words) != std::string_view::npos)
            return static_cast<int>(r);
    }
    return -1;
}

namespace {

// Position (from 1) of what in line, 0 when it does not occur.
std::size_t FindInLine(std::string_view line, std::string_view what)
{
    // Without this test, empty words would count as found at position 1 of every line.
    if (what.empty())
        return 0;
    const std::size_t at = line.find(what);
    return at == std::string_view::npos ? 0 : at + 1;
}

} // namespace

std::vector<cBATCHPIECE> SplitBatch(std::string_view text, const std::vector<cBYTERANGE>& lines,
                                    const std::vector<cBATCHDATA>& rules)
{
    std::vector<cBATCHPIECE> pieces;
    const std::int64_t line_count = static_cast<std::int64_t>(lines.size());
    if (line_count == 0)
        return pieces;

    auto line_text = [&](std::int64_t n) {
        const cBYTERANGE& l = lines[static_cast<std::size_t>(n)];
        return text.substr(l.Offset, l.Length);
    };

    // The text is consumed from its front; lines before s are consumed.
    std::size_t consumed = 0;
    auto left = [&] { return text.size() - consumed; };
    std::int64_t n = 0;
    std::int64_t s = 0;
    std::string previous_words;
    std::string previous_id;

    while (n < line_count && left() > 0) {
        for (const cBATCHDATA& rule : rules) {
            if (left() == 0)
                break;
            if (rule.Row < 1)
                continue; // no row, no page (the settings never give one)
            // Only the first occurrence in the line is held against Column; a Column of 0 or less
            // accepts any position.
            const std::size_t p = FindInLine(line_text(n), rule.Words);
            if (p == 0 || (rule.Column > 0 && static_cast<std::size_t>(rule.Column) != p))
                continue;
            const std::int64_t t = n - rule.Row + 1;
            if (t < s)
                continue; // the page would begin inside text already cut
            if (t > s) {
                // Lines before the page that belong to no document found.
                const std::size_t from = lines[static_cast<std::size_t>(s)].Offset;
                const std::size_t to = lines[static_cast<std::size_t>(t)].Offset;
                pieces.push_back({{{from, to - from}}});
                consumed = to;
                // Forgetting the previous page keeps the coming one from joining the piece of
                // stray lines just added.
                previous_words.clear();
                previous_id.clear();
                s = t;
            }

            // Walk the page: up to its height, up to a form feed.
            const std::int64_t kept_rows =
                (rule.ClearLines > 0 && rule.ClearLines < rule.PageHeight) ? rule.ClearLines : rule.PageHeight;
            std::size_t total = 0;
            std::size_t kept = 0;
            std::int64_t walked = 0;
            for (std::int64_t k = 0; k < rule.PageHeight; ++k) {
                if (t + k >= line_count)
                    break;
                const std::string_view line = line_text(t + k);
                total += line.size();
                if (k < kept_rows)
                    kept = total;
                ++walked;
                if (line.find('\f') != std::string_view::npos)
                    break;
            }
            // A PageHeight below 1 walks no line; going on would set n to t - 1 and move the scan
            // backwards.
            if (total == 0)
                continue;

            // The identifier: from a set column, or after the find bytes.
            std::string id;
            bool id_read = false;
            if (rule.EnumRow > 0 && rule.EnumWidth > 0 && (rule.EnumColumn > 0 || !rule.FindBytes.empty())) {
                const std::int64_t x = t + rule.EnumRow - 1;
                if (x < line_count) {
                    const std::string_view line = line_text(x);
                    std::size_t c = 0;
                    if (rule.EnumColumn > 0) {
                        c = static_cast<std::size_t>(rule.EnumColumn);
                    } else if (const std::size_t at = FindInLine(line, rule.FindBytes)) {
                        // Both are counted from 1: "No:" found at 1 gives column 4, the byte right
                        // after it.
                        c = at + rule.FindBytes.size();
                    }
                    if (c > 0 && line.size() >= c) {
                        // substr shortens the identifier when the line ends before the full width.
                        id = std::string(line.substr(c - 1, static_cast<std::size_t>(rule.EnumWidth)));
                        id_read = true;
                    }
                }
            }

            const std::size_t page_start = lines[static_cast<std::size_t>(t)].Offset;
            // id_read matters because pages without an identifier all have an empty id, and would
            // otherwise join each other.
            if (id_read && rule.Words == previous_words && id == previous_id && !pieces.empty())
                pieces.back().Ranges.push_back({page_start, kept});
            else
                pieces.push_back({{{page_start, kept}}});
            // Advances by total, not kept, so that the dropped rows do not come back in the last
            // piece.
            consumed = page_start + total;

            previous_words = rule.Words;
            previous_id = id;
            n = t + walked - 1;
            s = n + 1;
        }
        ++n;
    }
    // When no rule matched, consumed is still 0 and the whole text becomes one piece.
    if (left() > 0)
        pieces.push_back({{{consumed, left()}}});
    return pieces;
}
