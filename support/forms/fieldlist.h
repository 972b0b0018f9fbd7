// What the processor takes from a captured document besides its pages: the
// field list of a form (the lines "name=value" of the hand-off files), the
// text one barcode carries, and the conversion type of a definition's
// encoding.
#pragma once

#include "platform/base/memstream.h"
#include "platform/base/stringlist.h"
#include "support/forms/docpages.h"
#include "support/settings/records.h"
#include "support/text/strutil.h"

#include <cstdint>
#include <map>
#include <set>
#include <string>

class cIFKEYMAP;
class cOBJECT;
class cXMLPAGEDATA;

// Property names that are never written, compared without regard to case.
using TNeglectedNames = std::set<std::string, NoCaseCompare>;

// The text of the field area that a form object's Line, Col and Width
// (each from 1; 0 when missing or not a number) select on a page: line Line
// from character Col on, cut to Width characters. False, with text left as
// it was, when the page has no such area: Line, Col or Width below 1, fewer
// than Line lines, or a line shorter than Col characters.
bool FieldAreaText(const TDocPage& page, const cOBJECT& object, std::string& text);

// Splits the stream into pages (SplitDocumentPages) and appends the field
// list of the form to list.
void ExtractFieldValues(platform::TMemoryStream& stream, const cIFKEYMAP& definition, const cXMLPAGEDATA& form,
                        platform::TStringList& list);
// Appends one line "name=value" per field name of the form, in name order:
// the first value each name has on the pages (Source objects by their line,
// column and width; Text objects by their Text), trimmed. Names among the
// environment's neglected names are left out.
void CollectFieldValues(const TDocPages& pages, const cIFKEYMAP& definition, const cXMLPAGEDATA& form,
                        platform::TStringList& list);
// The same with the neglected names given.
void CollectFieldValues(const TDocPages& pages, const cXMLPAGEDATA& form, const TNeglectedNames& neglected,
                        platform::TStringList& list);
// The name the print thread knows the collection by.
inline void ExtractPageFieldValues(const TDocPages& pages, const cIFKEYMAP& definition, const cXMLPAGEDATA& form,
                                   platform::TStringList& list)
{
    CollectFieldValues(pages, definition, form, list);
}

// Barcode pieces by their order number; pieces of equal numbers keep the
// order in which they were added.
using TBarcodePieces = std::multimap<std::int32_t, cBARDATA>;
// Every piece's text followed by its separator, the whole trimmed.
std::string BarcodeDataText(const TBarcodePieces& pieces);

// The conversion type of a definition's Encoding value: 437 -> 0, 869 -> 2,
// 875 -> 3, 1001 -> 4, 1002 -> 5, 2000 -> 6, 1800 -> 8, anything else 1
// (no conversion).
std::uint8_t GetEncodingType(std::int32_t code);
