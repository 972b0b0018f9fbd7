/*
 * Draws a text as Code 39 bars in the size a barcode font would give it. DrawCode39Text takes the
 * em from the object's font or, without one, from the page's current font, lets zint encode the
 * text into rectangles, and scales these to page pixels. All checks come before the first bar, so
 * a false result leaves the page unmarked.
 */
#include "processor/compose/code39.h"

#include "platform/gfx/dc_c.h"
#include "support/environ/environ.h"
#include "support/settings/records.h"
#include "support/text/strutil.h"
#include "support/text/textutil.h"

#include <zint.h>

#include <cmath>
#include <memory>

namespace {

struct cZINTFREE {
    void operator()(zint_symbol* symbol) const { ZBarcode_Delete(symbol); }
};

// The text without the font's start and stop characters.
std::string WithoutStartStop(std::string text)
{
    // zint adds the start and stop characters itself. "*A*" becomes "A", and a lone "*" becomes
    // empty, which is why the second test checks for that again.
    if (!text.empty() && text.front() == '*')
        text.erase(0, 1);
    if (!text.empty() && text.back() == '*')
        text.pop_back();
    return text;
}

} // namespace

double Code39ModuleWidth(double em)
{
    return em / 13.0;
}

bool DrawCode39Text(cPRINTDC& page, const cOBJECT& object, const std::string& text)
{
    if (!page.hDC)
        return false;
    platform::TDeviceContext& dc = *page.hDC;

    double em = 0;
    platform::COLORREF color = platform::ColorToRGB(dc.GetTextColor());
    const std::string font_text = object.GetValue("Font");
    // A font text of nothing but semicolons has no field filled in and counts as no font.
    if (font_text.find_first_not_of(';') != std::string::npos) {
        platform::TFont font;
        StrToFont(font, font_text);
        if (font.Name.size() >= static_cast<std::size_t>(platform::LF_FACESIZE)) {
            LogToEnviron("Too long font name, exceeds " + std::to_string(platform::LF_FACESIZE) + " chars.");
            return false;
        }
        // Points to whole pixels: 12 points at 600 dots per inch give 100.
        em = std::lround(font.Size * static_cast<double>(page.ResY) / 72.0);
        if (font.Color != 0)
            color = platform::ColorToRGB(font.Color);
    } else {
        const platform::TEXTMETRIC metrics = dc.GetTextMetrics();
        em = metrics.tmHeight - metrics.tmInternalLeading;
    }
    if (em <= 0)
        return false;

    const std::string data = WithoutStartStop(text);
    std::unique_ptr<zint_symbol, cZINTFREE> symbol(ZBarcode_Create());
    if (!symbol) {
        LogToEnviron("Code 39 barcode not drawn: not enough memory");
        return false;
    }
    symbol->symbology = BARCODE_CODE39;
    symbol->show_hrt = 0;
    symbol->whitespace_width = 0;
    // Empty data skips the encoder and is reported as "no data" below.
    int result = data.empty() ? ZINT_ERROR_INVALID_DATA
                              : ZBarcode_Encode(symbol.get(), reinterpret_cast<const unsigned char*>(data.data()),
                                                static_cast<int>(data.size()));
    // Codes below ZINT_ERROR are warnings, and the symbol is still drawn.
    if (result < ZINT_ERROR)
        result = ZBarcode_Buffer_Vector(symbol.get(), 0);
    if (result >= ZINT_ERROR || !symbol->vector || symbol->vector->width <= 0 || symbol->vector->height <= 0) {
        LogToEnviron(std::string("Code 39 barcode not drawn: ") +
                     (data.empty() ? "no data" : symbol->errtxt[0] ? symbol->errtxt : "zint could not draw it"));
        return false;
    }

    // zint's units to page pixels: its width is symbol->width modules.
    const zint_vector* vector = symbol->vector;
    // With an em of 130 a module is 10 pixels; 100 modules across a vector 200 units wide make 5
    // pixels per unit. The full height becomes one em.
    const double per_unit_x = symbol->width * Code39ModuleWidth(em) / vector->width;
    const double per_unit_y = em / vector->height;
    const double angle = StrToDouble(object.GetValue("HorzDeviation"));
    orvik_dc* handle = dc.Handle();
    // Moves the origin to the object's corner and turns it, so the bars are placed from 0,0. The
    // pop below must follow on every path.
    orvik_dc_push_transform(handle, page.PosX(StrToIntDef(object.GetValue("Out_X"), 0)),
                            page.PosY(StrToIntDef(object.GetValue("Out_Y"), 0)), angle);
    for (const zint_vector_rect* bar = vector->rectangles; bar; bar = bar->next)
        orvik_dc_fill_rect(handle, bar->x * per_unit_x, bar->y * per_unit_y, (bar->x + bar->width) * per_unit_x,
                           (bar->y + bar->height) * per_unit_y, color);
    orvik_dc_pop_transform(handle);
    return true;
}
