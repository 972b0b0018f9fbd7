// The escape filter and the print-file conversion as their steps read:
// every rule and step one pass over the whole data, deleting and replacing
// in place. Slow and plain, to hold the real ones against (the filter's
// tests and its fuzz target).
#pragma once

#include "support/decode/codepage.h"
#include "support/decode/transinfo.h"

#include "platform/base/text.h"

#include <algorithm>
#include <string>

namespace escliteral {

inline std::string ReplaceEvery(const std::string& s, const std::string& old, const std::string& with)
{
    std::string out;
    std::size_t last = 0;
    for (std::size_t p = s.find(old); p != std::string::npos; p = s.find(old, last)) {
        out += s.substr(last, p - last) + with;
        last = p + old.size();
    }
    return out + s.substr(last);
}

// StripEscapes.
inline std::string Literal(std::string d, const cTRANSINFO& t, unsigned char marker, bool drop_cr,
                           bool cr_is_newline, unsigned char type)
{
    const bool ebcdic = type == ENC_EBCDIC875;
    const char cr = 0x0D, lf = ebcdic ? 0x25 : 0x0A, tab = ebcdic ? 0x05 : 0x09, ff = 0x0C;
    const unsigned char blank = ebcdic ? 0x40 : 0x20;
    const char del = ebcdic ? 0x07 : 0x7F;
    std::string ph = "~$~~!!@@";
    if (type == ENC_EBCDIC875 || type == ENC_TRANSLIT)
        ConvertFromWindows(ph, type);
    const std::string line_end{cr, lf}, reversed{lf, cr};

    auto apply = [&](const std::string& seq, auto stretch) {
        if (seq.empty())
            return;
        std::size_t p = d.find(seq);
        while (p != std::string::npos) {
            const std::size_t len = std::min(stretch(p), d.size() - p);
            if (len == 0) {
                p = d.find(seq, p + 1);
            } else if (marker != 0) {
                d.replace(p, len, std::string(len, static_cast<char>(marker)));
                p = d.find(seq, p + len);
            } else {
                d.erase(p, len);
                p = d.find(seq, p);
            }
        }
    };
    for (const EscPrm& r : t.Variable) {
        const std::size_t n = r.Seq.size();
        const char check = static_cast<char>(r.Prm & 0xFF);
        apply(r.Seq, [&](std::size_t p) -> std::size_t {
            if (r.LenByte)
                return p + n + 1 < d.size() && d[p + n + 1] == check ? n + static_cast<unsigned char>(d[p + n]) : 0;
            const std::size_t at = d.find(check, p + n);
            return at == std::string::npos ? 0 : at - p;
        });
    }
    for (const EscPrm& r : t.Fixed)
        apply(r.Seq, [&](std::size_t) { return r.Seq.size() + static_cast<std::size_t>(r.Prm); });
    for (const std::string& seq : t.Plain)
        d = ReplaceEvery(d, seq, marker != 0 ? std::string(seq.size(), static_cast<char>(marker)) : "");

    d = ReplaceEvery(d, line_end, ph);
    if (marker == 0) {
        d = ReplaceEvery(d, reversed, line_end);
        d = ReplaceEvery(d, line_end, ph);
    }
    if (cr_is_newline)
        d = ReplaceEvery(d, std::string(1, cr), ph);
    std::string kept;
    for (char c : d) {
        const auto b = static_cast<unsigned char>(c);
        bool keep = b >= blank || c == tab || c == lf || c == ff || c == cr || (ebcdic && (b == 0x15 || b == 0x1E));
        if (c == del || (c == cr && drop_cr))
            keep = false;
        if (keep)
            kept += c;
        else if (ebcdic && b == 0)
            kept += static_cast<char>(blank);
        else if (marker != 0)
            kept += static_cast<char>(marker);
    }
    d = kept;
    if (marker == 0)
        d = ReplaceEvery(d, std::string(1, lf), line_end);
    return ReplaceEvery(d, ph, line_end);
}

// StripFile after its filter: the data converted to 1253, the bytes that are
// no text deleted (of 0x81 to 0xA0 only those 1253 leaves undefined for
// UTF data), every LF made CR LF, every run of CRs one CR.
inline std::string Finish(std::string d, unsigned char type)
{
    ConvertToWindows(d, type);
    std::string kept;
    for (char c : d) {
        const auto b = static_cast<unsigned char>(c);
        bool gone = b == 0x7F || b == 0xAD || b == 0xD2 || b == 0xFF;
        if (b >= 0x81 && b <= 0xA0) {
            const char16_t u = platform::Cp1253ToUnicode(b);
            gone = (type != ENC_UTF8 && type != ENC_UTF16) || (u >= 0x80 && u <= 0x9F);
        }
        if (!gone)
            kept += c;
    }
    d = ReplaceEvery(kept, "\n", "\r\n");
    std::string out;
    for (char c : d)
        if (!(c == '\r' && !out.empty() && out.back() == '\r'))
            out += c;
    return out;
}

} // namespace escliteral
