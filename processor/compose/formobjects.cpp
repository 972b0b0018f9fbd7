/*
 * Makes one pass over a form's objects, which draws them on the page and gathers the text of its
 * barcode fields. Each object's kind picks the drawing call; fields and fixed texts also hand
 * their final text to the caller's barcode pieces. Raw mode suppresses the drawing and the report
 * of boxes, but not the gathering, so the barcode data does not depend on the form being visible.
 */
#include "processor/compose/formobjects.h"

#include "platform/base/text.h"
#include "processor/compose/barcodedata.h"
#include "support/environ/environ.h"
#include "support/environ/logstream.h"

namespace {

// Every occurrence of tag (lower-case ASCII) in text, in any letter case,
// replaced by value.
std::string ReplaceTag(const std::string& text, const std::string& tag, const std::string& value)
{
    // Tags are found in the lower-case copy but the text is cut from the original at the same
    // positions, so lowering must not change the number of bytes.
    const std::string lower = platform::AnsiLowerCase(text);
    std::string out;
    std::size_t from = 0;
    for (std::size_t at = lower.find(tag); at != std::string::npos; at = lower.find(tag, from)) {
        out.append(text, from, at - from);
        out += value;
        // The search goes on behind the tag in the source text, so an inserted value is never
        // searched itself.
        from = at + tag.size();
    }
    out.append(text, from, std::string::npos);
    return out;
}

} // namespace

std::string ReplacePageNumbers(const std::string& text, int page_number, int page_count)
{
    return ReplaceTag(ReplaceTag(text, "<pageno>", std::to_string(page_number)), "<ofpages>",
                      std::to_string(page_count));
}

void DrawFormObjects(cPRINTDC& page, const cFORMPAGE& what, TBarcodePieces& barcode_data)
{
    // Stands in for a page without lines, so that the reference below is valid when Lines is null.
    static const TDocPage no_lines;
    const cXMLPAGEDATA& form = *what.Form;
    const TDocPage& lines = what.Lines ? *what.Lines : no_lines;
    for (int n = 0; n < form.Count(); ++n) {
        const cOBJECT* object = form.GetBySequence(n);
        if (!object || object->Properties.empty())
            continue;
        cDRAW box(object->Id);
        cDRAW* area = what.Drawn ? &box : nullptr;
        // In raw mode this starts false, which keeps the Drawn callback from being told of boxes
        // that were never filled.
        bool drawn = !what.RawMode;
        switch (object->Kind) {
        case OBJ_SOURCE: {
            std::string text;
            // Leaving here also skips the collection: a field without an area adds no empty piece
            // to the barcode data.
            if (!FieldAreaText(lines, *object, text)) {
                drawn = false;
                break;
            }
            const std::string before = text;
            // Filters in place and before both uses, so the page and the barcode carry the same
            // text.
            ApplyRegexFilter(&text, object->Properties);
            if (text != before)
                LogToEnviron("Converted '" + before + "' into: " + text);
            if (!what.RawMode)
                page.DrawTextBox(*object, text, area);
            CollectBarcodeData(barcode_data, *object, text);
            break;
        }
        case OBJ_TEXT: {
            std::string text = object->GetValue("Text");
            if (!what.RawMode) {
                text = ReplacePageNumbers(text, what.PageNumber, what.PageCount);
                page.DrawTextBox(*object, text, area);
            }
            CollectBarcodeData(barcode_data, *object, text);
            break;
        }
        case OBJ_BITMAP:
            if (!what.RawMode)
                page.DrawBitmap(what.FormFile, *object, area);
            break;
        case OBJ_RECTANGLE:
            if (!what.RawMode)
                page.DrawRectangle(*object, area);
            break;
        case OBJ_LINE:
            if (!what.RawMode)
                page.DrawLine(*object, area);
            break;
        case OBJ_HORZLINE:
            if (!what.RawMode)
                page.DrawHorzLine(*object, area);
            break;
        case OBJ_VERTLINE:
            if (!what.RawMode)
                page.DrawVertLine(*object, area);
            break;
        default:
            drawn = false;
            break;
        }
        if (drawn && what.Drawn)
            what.Drawn(*object, box);
    }
}
