/*
 * Turns an identifier into a barcode in two independent steps: PackDigits64 shortens a digit
 * string, and MakeCode128Bitmap draws a text as bars. The drawing first joins the width patterns
 * of all symbols into one string of digits, then walks it once, alternating bar and space. The
 * symbols of kAlphabet all lie within the characters the drawing accepts, so packed text can be
 * passed straight to it.
 */
#include "support/forms/code128.h"

#include "platform/gfx/dc.h"

#include <cmath>
#include <exception>

namespace {

// Bar and space widths in modules of the 107 symbol values, starting with
// a bar (ISO/IEC 15417). STOP ends with a space of width 0.
const char* const kPatterns[107] = {
    "212222", "222122", "222221", "121223", "121322", "131222", "122213", "122312", "132212", "221213",
    "221312", "231212", "112232", "122132", "122231", "113222", "123122", "123221", "223211", "221132",
    "221231", "213212", "223112", "312131", "311222", "321122", "321221", "312212", "322112", "322211",
    "212123", "212321", "232121", "111323", "131123", "131321", "112313", "132113", "132311", "211313",
    "231113", "231311", "112133", "112331", "132131", "113123", "113321", "133121", "313121", "211331",
    "231131", "213113", "213311", "213131", "311123", "311321", "331121", "312113", "312311", "332111",
    "314111", "221411", "431111", "111224", "111422", "121124", "121421", "141122", "141221", "112214",
    "112412", "122114", "122411", "142112", "142211", "241211", "221114", "413111", "241112", "134111",
    "111242", "121142", "121241", "114212", "124112", "124211", "411212", "421112", "421211", "212141",
    "214121", "412121", "111143", "111341", "131141", "114113", "114311", "411113", "411311", "113141",
    "114131", "311141", "411131", "211412", "211214", "211232", "23311120",
};
constexpr int kStartB = 104;
constexpr int kStop = 106;

const char kAlphabet[] = "0123456789?@ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz";

} // namespace

cCODE128SIZE Code128BitmapSize(const std::string& text, int pen_width)
{
    cCODE128SIZE size;
    // Start and check symbol take 11 modules each and STOP takes 13, 35 in all; the other 5 are
    // spare width. Six characters with pen width 1 give 66 + 40 = 106 pixels.
    size.Width = (11 * static_cast<int>(text.size()) + 40) * pen_width;
    const double width_inches = size.Width / 72.0;
    // The 0.7 inch minimum holds up to a width of 336 pixels and gives lround(50.4) = 50; a width
    // of 400 gives 60.
    const double height_inches = 0.15 * width_inches > 0.7 ? 0.15 * width_inches : 0.7;
    size.Height = static_cast<int>(std::lround(height_inches * 72.0));
    return size;
}

std::unique_ptr<platform::TBitmap> MakeCode128Bitmap(const std::string& text, int pen_width)
{
    if (text.empty())
        return nullptr;
    std::string widths = kPatterns[kStartB];
    long sum = kStartB;
    for (std::size_t k = 0; k < text.size(); ++k) {
        const int v = static_cast<unsigned char>(text[k]) - 32;
        if (v < 0 || v > 94)
            return nullptr;
        // Each value is weighted by its position counted from 1, and the start symbol is added
        // once. For "A" the value is 33, so the sum is 104 + 33 = 137 and the check symbol is 137
        // % 103 = 34.
        sum += static_cast<long>(k + 1) * v;
        widths += kPatterns[v];
    }
    widths += kPatterns[sum % 103];
    widths += kPatterns[kStop];

    try {
        const cCODE128SIZE size = Code128BitmapSize(text, pen_width);
        auto bitmap = std::make_unique<platform::TBitmap>(size.Width, size.Height);
        if (bitmap->Empty())
            return nullptr;
        platform::TDeviceContext& canvas = bitmap->Canvas();
        canvas.SelectPen(platform::TPen{platform::PS_SOLID, pen_width, platform::clBlack});
        const int module = static_cast<int>(std::floor(pen_width * 100.0 / 72.0 + 0.5));
        int x = 0;
        for (std::size_t j = 0; j < widths.size(); ++j) {
            const int d = widths[j] - '0';
            // Every pattern has an even number of digits and begins with a bar, so even positions
            // are bars across the whole joined string. A pattern of odd length would swap bars and
            // spaces after it.
            if (j % 2 == 0) {
                for (int line = 0; line < d; ++line, x += module) {
                    canvas.MoveTo(x, 0);
                    canvas.LineTo(x, size.Height);
                }
            } else {
                x += d * module;
            }
        }
        return bitmap;
    } catch (const std::exception&) {
        return nullptr;
    }
}

std::string PackDigits64(const std::string& text)
{
    if (text.empty())
        return "0";
    std::string packed;
    std::size_t last = 0;
    for (std::size_t start = 0; start < text.size(); start += 9) {
        const std::string chunk = text.substr(start, 9);
        last = chunk.size();
        long n = 0;
        for (char c : chunk) {
            // Reading stops at the first character that is no digit, but the chunk still counts
            // with its full length in last.
            if (c < '0' || c > '9')
                break;
            n = n * 10 + (c - '0');
        }
        // Five symbols are enough for nine digits, as 999999999 is below 64^5 = 1073741824. The
        // count is fixed, so small numbers get leading "0" symbols.
        for (long divisor : {64L * 64 * 64 * 64, 64L * 64 * 64, 64L * 64, 64L, 1L})
            packed += kAlphabet[(n / divisor) % 64];
    }
    // The length tells apart chunks of equal value: "7" gives "000071" and "007" gives "000073".
    // For "123" the symbols are 0, 0, 0, 1 and 59, which gives "0001v3".
    return packed + std::to_string(last);
}
