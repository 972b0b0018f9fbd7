/*
 * Turns the raw pieces of an e-mail job into checked values: its file name, its time line, its id
 * line and the bytes of the body template. The functions share no state and can be called in any
 * order. TemplateToUtf8 relies on IsValidUtf8 to choose between keeping the bytes and converting
 * them.
 */
#include "dbprocessor/mail/emailjob.h"

#include "platform/base/text.h"
#include "support/text/strsplit.h"
#include "support/text/strutil.h"

bool IsEmailJobName(const std::string& name)
{
    return cANSISTRSPLIT(name, "_.").Count() >= 3;
}

bool ParseJobTime(const std::string& line, platform::TDateTime& when)
{
    // "2026-06-18 11:38:59" gives the six parts 2026, 06, 18, 11, 38 and 59.
    const cANSISTRSPLIT parts(line, "-: ");
    if (parts.Count() != 6)
        return false;
    int fields[6];
    for (unsigned i = 0; i < 6; ++i) {
        // The upper limit keeps the casts to WORD below from wrapping: 65542 would otherwise pass
        // as 6.
        if (!TryStrToInt(parts[i], fields[i]) || fields[i] < 0 || fields[i] > 65535)
            return false;
    }
    platform::SYSTEMTIME st;
    st.wYear = static_cast<platform::WORD>(fields[0]);
    st.wMonth = static_cast<platform::WORD>(fields[1]);
    st.wDay = static_cast<platform::WORD>(fields[2]);
    st.wHour = static_cast<platform::WORD>(fields[3]);
    st.wMinute = static_cast<platform::WORD>(fields[4]);
    st.wSecond = static_cast<platform::WORD>(fields[5]);
    return platform::SystemTimeToDateTime(st, when);
}

bool ParseJobId(const std::string& line, std::int32_t& station, std::int32_t& seq_no)
{
    if (line.compare(0, 3, "ID=") != 0)
        return false;
    const cANSISTRSPLIT parts(line.substr(3, 64), ".", 2);
    station = StrToIntDef(parts[0], 0);
    seq_no = StrToIntDef(parts[1], 0);
    return true;
}

bool IsValidUtf8(const std::string& bytes)
{
    std::size_t i = 0;
    const std::size_t n = bytes.size();
    while (i < n) {
        const unsigned char c = static_cast<unsigned char>(bytes[i]);
        if (c < 0x80) {
            ++i;
            continue;
        }
        std::size_t length;
        std::uint32_t cp;
        // C0 and C1 could only begin overlong forms, and 80 to BF are continuation bytes, so none
        // of them may lead.
        if (c >= 0xC2 && c <= 0xDF) {
            length = 2;
            cp = c & 0x1F;
        } else if (c >= 0xE0 && c <= 0xEF) {
            length = 3;
            cp = c & 0x0F;
        } else if (c >= 0xF0 && c <= 0xF4) {
            length = 4;
            cp = c & 0x07;
        } else {
            return false;
        }
        if (i + length > n)
            return false;
        for (std::size_t k = 1; k < length; ++k) {
            const unsigned char cc = static_cast<unsigned char>(bytes[i + k]);
            if ((cc & 0xC0) != 0x80)
                return false;
            // Each continuation byte adds six bits: CE 91 gives 0x0E, then 0x0E * 64 + 0x11 =
            // 0x391.
            cp = (cp << 6) | (cc & 0x3F);
        }
        // Needs the whole code point: E0 80 80 comes to 0 (overlong), ED A0 80 to D800 (a
        // surrogate), F4 90 80 80 to 110000 (too high).
        if ((length == 3 && cp < 0x800) || (length == 4 && cp < 0x10000) || cp > 0x10FFFF ||
            (cp >= 0xD800 && cp <= 0xDFFF))
            return false;
        i += length;
    }
    return true;
}

std::string TemplateToUtf8(const std::string& bytes)
{
    // The mark is well-formed UTF-8 itself, so checking the bytes with it included does not alter
    // the answer.
    if (bytes.compare(0, 3, "\xEF\xBB\xBF") == 0)
        return IsValidUtf8(bytes) ? bytes.substr(3) : platform::Cp1253ToUtf8(bytes.substr(3));
    return IsValidUtf8(bytes) ? bytes : platform::Cp1253ToUtf8(bytes);
}
