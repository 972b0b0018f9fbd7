// Cutting a text or a memory buffer into numbered parts at separators.
#pragma once

#include "platform/base/memstream.h"

#include <string>
#include <vector>

class cANSISTRSPLIT {
public:
    cANSISTRSPLIT() = default;
    cANSISTRSPLIT(const std::string& text, const char* separators, int min_count = 0);
    cANSISTRSPLIT(const platform::TMemoryStream& stream, const char* separators, int min_count = 0);

    cANSISTRSPLIT& Split(const std::string& text, const char* separators, int min_count = 0);
    // A byte is a separator when the separator text holds it or it is a NUL;
    // the end of the data separates too. Every separator after the first of
    // a run adds an empty part; parts are padded with empty ones up to
    // min_count.
    cANSISTRSPLIT& SplitBuffer(const char* bytes, long long length, const char* separators,
                               int min_count = 0);
    // The whole content of the stream (from its start, whatever its
    // position), split as Split splits a text.
    cANSISTRSPLIT& SplitStream(const platform::TMemoryStream& stream, const char* separators, int min_count = 0);

    // The parts in order, the separator put in front of a part only once
    // the text built so far is not empty: empty leading parts add nothing.
    std::string Join(const std::string& separator) const;

    unsigned Count() const { return static_cast<unsigned>(parts_.size()); }
    bool IsEmpty() const { return parts_.empty(); }
    // The part, or an empty text for an index past the last one.
    const std::string& operator[](unsigned index) const;

private:
    const std::string empty_;
    std::vector<std::string> parts_;
};
