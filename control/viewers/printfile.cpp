/*
 * Turns a captured print file into three byte strings of equal length (as read, marked, converted)
 * and a table of line spans, so one offset names the same byte in all three. ReadPrintFile picks
 * the line-break bytes, then reads, marks and converts, and calls SplitLines last because it needs
 * Breaks and Filtered filled in. Lines are split on the marked bytes, not the converted ones,
 * since the break bytes belong to the source code page.
 */
#include "control/viewers/printfile.h"

#include "platform/fs/fileops.h"
#include "support/decode/codepage.h"
#include "support/decode/escstrip.h"
#include "support/decode/filebytes.h"
#include "support/forms/fieldlist.h"
#include "support/text/charconv.h"

#include <algorithm>

cLINEBREAKS LineBreaksFor(int codepage)
{
    cLINEBREAKS b;
    if (codepage == 875) {
        b.Lf = 37;
        b.Tab = 5;
        b.Nl = 21;
        b.Le2 = 30;
    }
    return b;
}

void SplitLines(cFINFO& info, bool cr_rule)
{
    info.Lines.clear();
    info.MaxLine = 0;
    const cLINEBREAKS& b = info.Breaks;
    const std::string& f = info.Filtered;
    const int n = static_cast<int>(f.size());
    int start = 0;
    for (int i = 0; i < n; ++i) {
        const auto c = static_cast<unsigned char>(f[i]);
        bool end = c == b.Lf || c == b.Ff || c == b.Nl || c == b.Le2;
        // With the CR rule "ab\rcd\r\nef\r" gives spans {0,3}, {3,4} and {7,3}: the CR at 5 is
        // followed by byte 10, so its line runs on through offset 6.
        if (!end && cr_rule && c == b.Cr)
            end = i + 1 >= n || static_cast<unsigned char>(f[i + 1]) != 10;
        if (end) {
            info.Lines.push_back({start, i + 1 - start});
            info.MaxLine = std::max(info.MaxLine, i + 1 - start);
            start = i + 1;
        }
    }
    if (n > start) {
        info.Lines.push_back({start, n - start});
        info.MaxLine = std::max(info.MaxLine, n - start);
    }
}

bool ReadPrintFile(const cPRINTREAD& how, cFINFO& info)
{
    info = cFINFO{};
    info.Breaks = LineBreaksFor(how.CodePage);
    const unsigned char type = GetEncodingType(how.CodePage);
    if (!ReadFileBytes(how.Path, info.Raw) || info.Raw.empty()) {
        info.Raw.clear();
        return false;
    }
    info.Size = static_cast<int>(info.Raw.size());

    cTRANSINFO tables;
    std::u16string marked_name;
    unsigned char marker = 0;
    const std::string copy = StripFileToTemp(tables, WideFromAnsi(how.Path), marked_name, WideFromAnsi(how.EscFile),
                                             marker, type);
    bool whole = true;
    info.Filtered = info.Raw;
    if (!copy.empty()) {
        if (marker != 0) {
            std::string marked;
            // A marked copy of another length would put its offsets out of step with Raw, so it is
            // dropped and the unmarked bytes stay in Filtered.
            if (ReadFileBytes(copy, marked) && marked.size() == info.Raw.size()) {
                info.Filtered = std::move(marked);
                info.Substitute = marker;
            } else {
                whole = false;
            }
        }
        platform::DeleteFile(copy);
    }
    info.Converted = info.Filtered;
    ConvertBufToWindows(info.Converted.data(), static_cast<int>(info.Converted.size()), type);
    SplitLines(info, how.CrRule);
    return whole;
}
