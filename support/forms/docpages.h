// A captured document cut into pages of lines and brought into the layout
// its document definition describes: the first text line of the first page
// at a given line, following pages aligned with the first, item lines and
// footers moved to given lines, two columns of one line moved, the last
// page padded to a given length.
#pragma once

#include "platform/base/memstream.h"

#include <cstdint>
#include <vector>

class cIFKEYMAP;

// A page is a list of lines; a line is a 0-terminated text inside the
// document's stream, or a shared empty text for lines the layout inserts.
// The stream must outlive the pages; the pages own nothing.
using TDocPage = std::vector<const char*>;
using TDocPages = std::vector<TDocPage>;

// Cuts the stream's text into pages (the list is emptied first). The stream
// changes in place: a 0 byte is appended, line and page ends become 0
// bytes, other control bytes become blanks, and the line that
// FloatFieldReset names is rewritten on every page. Logs "Failed to locate
// firstEmpty" when a line cannot be moved.
// Layout line numbers past the last line any page may have (2^20) are
// taken as that line.
void SplitDocumentPages(const cIFKEYMAP& definition, platform::TMemoryStream& stream, TDocPages& pages);

// The four numbers of FirstFooterPos ("a,b,c,d"): each part's leading
// decimal number, 0 for a part that is missing or not a number.
void ParseFooterPositions(const cIFKEYMAP& definition, std::int32_t numbers[4]);

// The name the print thread knows the splitting by.
inline void SplitPages(const cIFKEYMAP& definition, platform::TMemoryStream& stream, TDocPages& pages)
{
    SplitDocumentPages(definition, stream, pages);
}
