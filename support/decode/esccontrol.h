// The control bytes of print data in its own code, and which of them the
// escape filter keeps: the removal and the marking mode decide alike.
#pragma once

#include "support/decode/codepage.h"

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
