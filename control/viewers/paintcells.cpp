/*
 * Turns the byte arrays of a cFINFO into what a grid of cells shows, and answers questions about
 * positions in it. Filtered, Converted and Raw are read at the same offset: the first tells
 * breaks, tabs and substituted bytes, the second gives the character shown and searched, the third
 * the value reported for substituted bytes and under the pointer. Lines turns a line and column
 * into that offset. No state is kept here; FindNext leaves its position with the caller.
 */
#include "control/viewers/paintcells.h"

#include <cstdio>

namespace {

std::string Format(const char* format, int value)
{
    char buf[32];
    std::snprintf(buf, sizeof buf, format, value);
    return buf;
}

// The cell of a line-break or tab byte: dot style, other styles.
struct cBREAKCELL {
    const char* Dot;
    const char* Other;
};

} // namespace

bool IsPrintable(unsigned char b)
{
    return (b >= 33 && b <= 126) || b == 145 || b == 146 || b == 162 || b == 163 || (b >= 165 && b <= 169) ||
           b == 171 || b == 174 || (b >= 178 && b <= 180) || (b >= 184 && b <= 254);
}

cCELL CellOf(const cFINFO& info, int offset, int style)
{
    const auto f = static_cast<unsigned char>(info.Filtered[offset]);
    const auto c = static_cast<unsigned char>(info.Converted[offset]);
    const auto raw = static_cast<unsigned char>(info.Raw[offset]);
    const cLINEBREAKS& b = info.Breaks;
    auto brk = [&](cBREAKCELL t) { return cCELL{style == ESC_DOT ? t.Dot : t.Other, cINK::Blue, true}; };
    // The break tests come before the test for control bytes, or a line feed would show as a red
    // code instead of its own mark.
    if (f == b.Lf)
        return brk({"n", "\\n"});
    if (f == b.Nl || f == b.Le2)
        return brk({"N", "NL"});
    if (f == b.Cr)
        return brk({"r", "\\r"});
    if (f == b.Ff)
        return brk({"f", "\\f"});
    if (f == b.Tab)
        return brk({"t", "\\t"});
    // Substitute 0 means there is none; without that test a zero byte would match it. A raw byte
    // 27 shows as "#", "1b" or "27" by style.
    if (info.Substitute != 0 && f == info.Substitute)
        return {style == ESC_DOT ? "#" : Format(style == ESC_HEX ? "%02x" : "%d", raw), cINK::Blue, true};
    auto code = [&](cINK ink, bool alternate) {
        return cCELL{style == ESC_DOT ? "*" : Format(style == ESC_HEX ? "%02x" : "%d", c), ink, alternate};
    };
    if (c < 32)
        return code(cINK::Red, true);
    if (c == 32)
        return {" ", cINK::Black, false};
    if (IsPrintable(c))
        return {std::string(1, static_cast<char>(c)), cINK::Black, false};
    return code(cINK::Blue, false);
}

std::string PointerReadout(const cFINFO& info, int line, int col)
{
    char buf[96];
    std::snprintf(buf, sizeof buf, "Li=%d, Co=%d", line + 1, col + 1);
    std::string out = buf;
    // A line with Start 80 and col 4 gives offset 84, shown as N=85. Past the line's end only line
    // and column are reported.
    if (line >= 0 && col >= 0 && line < static_cast<int>(info.Lines.size()) && col < info.Lines[line].Len) {
        const int offset = info.Lines[line].Start + col;
        std::snprintf(buf, sizeof buf, ", N=%d, Asc=%d", offset + 1, static_cast<unsigned char>(info.Raw[offset]));
        out += buf;
    }
    return out;
}

std::string SizeHint(long long file_size, const cFINFO& info)
{
    char buf[96];
    std::snprintf(buf, sizeof buf, "%lld bytes, %d lines \u00D7 %d max", file_size,
                  static_cast<int>(info.Lines.size()), info.MaxLine);
    return buf;
}

std::vector<std::string> ExtractText(const cFINFO& info)
{
    std::vector<std::string> out;
    const cLINEBREAKS& b = info.Breaks;
    for (const cLINEDES& l : info.Lines) {
        std::string text;
        for (int i = l.Start; i < l.Start + l.Len; ++i) {
            const auto f = static_cast<unsigned char>(info.Filtered[i]);
            const auto c = static_cast<unsigned char>(info.Converted[i]);
            if (f == b.Lf || f == b.Nl || f == b.Le2 || f == b.Cr || f == b.Ff || f == b.Tab ||
                (info.Substitute != 0 && f == info.Substitute))
                text += ' ';
            else if (c < 32)
                text += '*';
            else if (c == 32 || IsPrintable(c))
                text += static_cast<char>(c);
            else
                text += '*';
        }
        // For a line of blanks find_last_not_of gives npos; adding 1 wraps to 0 and the whole text
        // is erased.
        text.erase(text.find_last_not_of(' ') + 1);
        out.push_back(std::move(text));
    }
    return out;
}

bool FindNext(const cFINFO& info, const std::string& word, int& line, int& col, int& found_line, int& found_col)
{
    if (word.empty())
        return false;
    const int w = static_cast<int>(word.size());
    for (int li = line < 0 ? 0 : line; li < static_cast<int>(info.Lines.size()); ++li) {
        const cLINEDES& l = info.Lines[li];
        // The start column holds for the first line searched only; later lines begin at 0. The
        // bound on co + w keeps a match from running into the next line.
        for (int co = li == line && col > 0 ? col : 0; co + w <= l.Len; ++co) {
            if (info.Converted.compare(l.Start + co, w, word) == 0) {
                found_line = li;
                found_col = co;
                line = li;
                // Going on after the match skips overlapping ones: "aa" in "aaaa" is found at
                // columns 0 and 2. Without a match line and col stay as they were.
                col = co + w;
                return true;
            }
        }
    }
    return false;
}

int EditOffset(const cFINFO& info, int line, int row, int text_len)
{
    if (line < 1 || row < 1 || line > static_cast<int>(info.Lines.size()))
        return -1;
    // Start 160 and row 5 give offset 164; three bytes there need a Size of at least 167. The sum
    // is made in long long so that a huge row cannot overflow.
    const long long offset = static_cast<long long>(info.Lines[line - 1].Start) + row - 1;
    // The last byte of the file may be written too.
    if (offset + text_len > info.Size)
        return -1;
    return static_cast<int>(offset);
}
