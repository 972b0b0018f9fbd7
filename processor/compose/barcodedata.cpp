/*
 * Gathers the barcode texts of a page's fields and draws them as one barcode. CollectBarcodeData
 * is called per field and files its piece by number; DrawDataBarcodes joins the pieces, so it must
 * come after the last field. Prepend and Append apply only to the Code 39 places; the wrapper gets
 * the bare data text.
 */
#include "processor/compose/barcodedata.h"

#include "platform/base/text.h"
#include "processor/compose/code39.h"
#include "support/text/strutil.h"

#include <charconv>

void CollectBarcodeData(TBarcodePieces& data, const cOBJECT& object, const std::string& text)
{
    // A missing or unreadable number becomes 0, which keeps the field out of the barcode.
    const int sequence = StrToIntDef(object.GetValue("BarSequence"), 0);
    if (sequence > 0)
        data.emplace(sequence, cBARDATA(platform::Trim(text), object.GetValue("BarAfter")));
}

std::string BarcodeWrapperKey(const std::string& base_key, std::int32_t definition_number,
                              const std::string& action_name)
{
    return base_key + "\\maps\\" + std::to_string(definition_number) + "\\" + action_name;
}

namespace {

// Data barcode 1 or 2: the text box that a barcode font would write the
// text in, one line from its top-left corner.
void DrawPlacement(cPRINTDC& page, const cBAR39INFO& placement, const std::string& data_text)
{
    // DrawCode39Text reads its settings as an object's text values, so the numbers are written out
    // here and parsed again there.
    cLOCALOBJ box;
    box.SetValue("Out_X", std::to_string(placement.X));
    box.SetValue("Out_Y", std::to_string(placement.Y));
    box.SetValue("Out_Width", "10");
    box.SetValue("Out_Height", "10");
    box.SetValue("HorzDeviation", FixedText(placement.Deviation));
    box.SetValue("Font", placement.Font);
    box.SetValue("NoRect", "1");
    DrawCode39Text(page, box, placement.Prepend + data_text + placement.Append);
}

} // namespace

void DrawDataBarcodes(cPRINTDC& page, const cPRACTION& action, const TBarcodePieces& data, const std::string& key,
                      TDrawBarcodeEx wrapper)
{
    const std::string text = BarcodeDataText(data);
    // Barcode239 counts only together with Barcode39; enabled alone, it leaves the drawing to the
    // wrapper.
    if (action.Barcode39.Enabled) {
        DrawPlacement(page, action.Barcode39, text);
        if (action.Barcode239.Enabled)
            DrawPlacement(page, action.Barcode239, text);
    } else if (wrapper && page.hDC) {
        wrapper(key.c_str(), page.hDC->Handle(), text.c_str());
    }
}
