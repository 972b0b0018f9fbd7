/*
 * Cuts bytes into a list of strings at separator bytes and joins such a list again. The
 * constructors, Split and SplitStream all pass through SplitBuffer, which replaces the earlier
 * parts, so one object can be used for many texts.
 */
#include "support/text/strsplit.h"

#include <cstring>

cANSISTRSPLIT::cANSISTRSPLIT(const std::string& text, const char* separators, int min_count)
{
    SplitBuffer(text.data(), static_cast<long long>(text.size()), separators, min_count);
}

cANSISTRSPLIT::cANSISTRSPLIT(const platform::TMemoryStream& stream, const char* separators,
                             int min_count)
{
    SplitBuffer(stream.Memory(), stream.Size(), separators, min_count);
}

cANSISTRSPLIT& cANSISTRSPLIT::Split(const std::string& text, const char* separators, int min_count)
{
    return SplitBuffer(text.data(), static_cast<long long>(text.size()), separators, min_count);
}

cANSISTRSPLIT& cANSISTRSPLIT::SplitBuffer(const char* bytes, long long length,
                                          const char* separators, int min_count)
{
    // The old parts go first, so bytes must not point into one of them.
    parts_.clear();
    bool table[256] = {};
    table[0] = true;
    for (const char* s = separators ? separators : ""; *s; ++s)
        table[static_cast<unsigned char>(*s)] = true;
    // The cast keeps bytes from 0x80 up from becoming negative indexes.
    auto is_sep = [&](long long i) { return table[static_cast<unsigned char>(bytes[i])]; };

    // The position just past the data counts as a separator too, so a
    // trailing separator leaves an empty last part.
    long long pos = 0;
    while (pos < length) {
        long long end = pos;
        while (end < length && !is_sep(end))
            ++end;
        parts_.emplace_back(bytes + pos, static_cast<std::size_t>(end - pos));
        long long next = end + 1;
        // The separator at end is already used up; each one directly behind it adds an empty part.
        // "a,,b" gives "a", "" and "b", and "a," gives "a" and "". Without a trailing separator
        // next is already past length, so nothing is added.
        while (next <= length && (next == length || is_sep(next))) {
            parts_.emplace_back();
            ++next;
        }
        pos = next;
    }
    // Empty input yields no parts at all before this padding.
    while (min_count > 0 && static_cast<int>(parts_.size()) < min_count)
        parts_.emplace_back();
    return *this;
}

cANSISTRSPLIT& cANSISTRSPLIT::SplitStream(const platform::TMemoryStream& stream, const char* separators,
                                          int min_count)
{
    return SplitBuffer(stream.Memory(), stream.Size(), separators, min_count);
}

std::string cANSISTRSPLIT::Join(const std::string& separator) const
{
    std::string joined;
    for (const std::string& part : parts_) {
        // The parts "", "a", "" and "b" joined with "," give "a,,b", so a leading separator does
        // not survive a split and a join.
        if (!joined.empty())
            joined += separator;
        joined += part;
    }
    return joined;
}

const std::string& cANSISTRSPLIT::operator[](unsigned index) const
{
    // The reference points into this object and is good only until the next split.
    return index < parts_.size() ? parts_[index] : empty_;
}
