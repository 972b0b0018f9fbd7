/*
 * Turns the pages of a captured document and a form's objects into sorted "name=value" lines, and
 * also joins barcode pieces and maps encoding codes. The stream is first split into pages, then
 * each page is searched for the names still without a value, and the neglected names are dropped
 * last.
 */
#include "support/forms/fieldlist.h"

#include "platform/base/text.h"
#include "support/environ/environ.h"
#include "support/forms/xmlpage.h"

#include <algorithm>
#include <cstring>

bool FieldAreaText(const TDocPage& page, const cOBJECT& object, std::string& text)
{
    const ObjectCell cell = GetObjectCell(object);
    if (cell.Line <= 0 || static_cast<std::size_t>(cell.Line) > page.size() || cell.Col <= 0 || cell.Width <= 0)
        return false;
    const char* line = page[static_cast<std::size_t>(cell.Line) - 1];
    const std::size_t length = line ? std::strlen(line) : 0;
    // A line of exactly Col characters still yields its last one. For "INV-20417" with Col 5 and
    // Width 10, from is 4 and the five characters left, "20417", are taken.
    if (length < static_cast<std::size_t>(cell.Col))
        return false;
    const std::size_t from = static_cast<std::size_t>(cell.Col) - 1;
    text.assign(line + from, std::min(length - from, static_cast<std::size_t>(cell.Width)));
    return true;
}

void ExtractFieldValues(platform::TMemoryStream& stream, const cIFKEYMAP& definition, const cXMLPAGEDATA& form,
                        platform::TStringList& list)
{
    TDocPages pages;
    // The pages point into the stream, which this call rewrites in place; list receives strings of
    // its own, so it does not depend on either afterwards.
    SplitDocumentPages(definition, stream, pages);
    CollectFieldValues(pages, definition, form, list);
}

void CollectFieldValues(const TDocPages& pages, const cIFKEYMAP&, const cXMLPAGEDATA& form,
                        platform::TStringList& list)
{
    // Without an environment no name is neglected.
    if (!TheEnviron) {
        CollectFieldValues(pages, form, TNeglectedNames{}, list);
        return;
    }
    // The snapshot stays alive for the whole collection.
    const auto settings = TheEnviron->Settings();
    CollectFieldValues(pages, form, settings->Neglected, list);
}

void CollectFieldValues(const TDocPages& pages, const cXMLPAGEDATA& form, const TNeglectedNames& neglected,
                        platform::TStringList& list)
{
    // Ordered by the names' bytes; the first value of a name wins, also
    // when it is empty.
    std::map<std::string, std::string> values;
    for (const TDocPage& page : pages) {
        for (const cOBJECT& object : form.Objects()) {
            const std::string name = object.GetValue("FieldName");
            // A name whose area is absent on this page stays open, so a later page can still
            // supply it.
            if (name.empty() || values.count(name))
                continue;
            if (object.Kind == OBJ_SOURCE) {
                std::string value;
                if (FieldAreaText(page, object, value))
                    values.emplace(name, platform::Trim(value));
            } else if (object.Kind == OBJ_TEXT) {
                values.emplace(name, platform::Trim(object.GetValue("Text")));
            }
        }
    }
    // The map tells "Total" from "TOTAL", but one neglected entry drops both, as that set ignores
    // case.
    for (const auto& [name, value] : values)
        if (!neglected.count(name))
            list.Add(name + "=" + value);
}

std::string BarcodeDataText(const TBarcodePieces& pieces)
{
    std::string text;
    for (const auto& [order, piece] : pieces)
        text += piece.Text + piece.Separator;
    // Every piece adds its separator, the last one too: "12" and "34" with blank separators become
    // "12 34", while a final "-" would stay.
    return platform::Trim(text);
}

std::uint8_t GetEncodingType(std::int32_t code)
{
    switch (code) {
    case 437:
        return 0;
    case 869:
        return 2;
    case 875:
        return 3;
    case 1001:
        return 4;
    case 1002:
        return 5;
    case 2000:
        return 6;
    case 1800:
        return 8;
    default:
        return 1;
    }
}
