// The control bytes of print data in its own code, and which of them the
// escape filter keeps: the removal and the marking mode decide alike.
#pragma once

#include "support/decode/codepage.h"

#include <cstddef>

struct EscControlBytes {
    bool ebcdic; // EBCDIC (type 3) has its own line feed, tab, blank and delete
    unsigned char cr, lf, tab, blank, ff, del;

    explicit EscControlBytes(unsigned char type)
        : ebcdic(type == ENC_EBCDIC875), cr(0x0D), lf(ebcdic ? 0x25 : 0x0A), tab(ebcdic ? 0x05 : 0x09),
          blank(ebcdic ? 0x40 : 0x20), ff(0x0C), del(ebcdic ? 0x07 : 0x7F)
    {
    }

    // The bytes from the blank up, tab, line feed, form feed, CR and
    // EBCDIC's NL and RS stay; delete never does, nor CR with drop_cr.
    bool Keeps(unsigned char b, bool drop_cr) const
    {
        if (b == del || (b == cr && drop_cr))
            return false;
        return b >= blank || b == tab || b == lf || b == ff || b == cr || (ebcdic && (b == 0x15 || b == 0x1E));
    }

    // Of the bytes that do not stay, an EBCDIC NUL becomes a blank.
    bool BecomesBlank(unsigned char b) const { return ebcdic && b == 0; }
};

// Whether the data ends with a form feed followed by nothing above the
// blank; fed a byte or a piece at a time.
class FormFeedTail {
public:
    explicit FormFeedTail(unsigned char type) : blank_(EscControlBytes(type).blank) {}

    void Byte(unsigned char b)
    {
        if (b == 0x0C)
            ends_with_ff_ = true;
        else if (b > blank_)
            ends_with_ff_ = false;
    }

    void Feed(const unsigned char* data, std::size_t n)
    {
        for (std::size_t i = n; i > 0; --i) {
            const unsigned char b = data[i - 1];
            if (b == 0x0C) {
                ends_with_ff_ = true;
                return;
            }
            if (b > blank_) {
                ends_with_ff_ = false;
                return;
            }
        }
        // Nothing but blanks and controls: what came before decides.
    }
    void Feed(const char* data, std::size_t n) { Feed(reinterpret_cast<const unsigned char*>(data), n); }

    bool EndsWithFormFeed() const { return ends_with_ff_; }
    void SetEndsWithFormFeed(bool ff) { ends_with_ff_ = ff; }

private:
    unsigned char blank_;
    bool ends_with_ff_ = false;
};
