/*
 * Converts between what the designer's small dialogs show as text and the values or ";"-separated
 * settings behind them. The grid and the two barcode placements come in pairs, one function
 * filling the texts and one reading them back. Grid texts that cannot be read fall back to
 * defaults, while DensityRefusal and Bar39Setting report input that must not be taken. Nothing is
 * kept between calls.
 */
#include "control/designer/form/dialogvalues.h"

#include "control/widgets/mvresize.h"
#include "platform/base/text.h"
#include "support/forms/xmlsave.h"
#include "support/settings/records.h"
#include "support/text/strutil.h"


namespace {

double Density(const std::string& text, double fallback)
{
    double value = 0;
    // Written as !(value > 0) so that a value that is not a number falls back too.
    if (!ReadResizeFactor(text, value) || !(value > 0))
        return fallback;
    return value;
}

} // namespace

cGRIDTEXTS GridTexts(const PageTransform& grid)
{
    return {FixedText(grid.cpi), FixedText(grid.lpi), std::to_string(grid.marginLeft), std::to_string(grid.marginTop)};
}

PageTransform ReadGridTexts(const cGRIDTEXTS& texts)
{
    PageTransform grid;
    grid.cpi = Density(texts.Cpi, 10);
    grid.lpi = Density(texts.Lpi, 6);
    grid.marginLeft = StrToIntDef(texts.Left, 0);
    grid.marginTop = StrToIntDef(texts.Top, 0);
    return grid;
}

std::string DensityRefusal(const std::string& text, const std::string& row)
{
    double value = 0;
    // Text that is no number above 0 is not refused here, because ReadGridTexts replaces it with
    // the default.
    if (ReadResizeFactor(text, value) && value > 0 && !Fixed6(value))
        return row + ": " + text + " is more than a form file can hold";
    return {};
}

int LastOfRange(int first, int count)
{
    // From 5 with count 3 the last number is 7; with count 0 it is 5.
    return first + (count > 0 ? count : 1) - 1;
}

std::string JoinColumnTexts(const std::vector<std::string>& values)
{
    std::string text;
    for (const std::string& v : values)
        text += v + ";";
    return text;
}

std::vector<int> ColumnWidthsToApply(const std::string& kept, int columns)
{
    std::vector<std::string> parts;
    std::size_t start = 0;
    for (std::size_t semi; (semi = kept.find(';', start)) != std::string::npos; start = semi + 1)
        parts.push_back(kept.substr(start, semi - start));
    // Adds a last part that has no closing ";". After "120;80;" start equals the size, so no empty
    // part is added.
    if (start < kept.size())
        parts.push_back(kept.substr(start));
    std::vector<int> widths;
    for (std::size_t k = 1; k < parts.size() && static_cast<int>(k) < columns; ++k) {
        int width = 0;
        // Stops instead of skipping, so that later widths cannot slide onto the wrong column:
        // "50;80;x;90" gives 80 alone.
        if (!TryStrToInt(parts[k], width) || width <= 0)
            break;
        widths.push_back(width);
    }
    return widths;
}

cBAR39TEXTS Bar39Texts(const std::string& setting)
{
    const cBAR39INFO info(setting);
    return {info.Enabled,         std::to_string(info.X), std::to_string(info.Y), FixedText(info.Deviation),
            info.Prepend,         info.Append,            info.Font};
}

bool Bar39Setting(const cBAR39TEXTS& t, std::string& setting, std::string& error)
{
    // On refusal setting keeps its old value.
    if (t.Prepend.find(';') != std::string::npos || t.Append.find(';') != std::string::npos) {
        error = "Prepend and append strings cannot contain \";\"!";
        return false;
    }
    setting = std::string(t.On ? "1" : "0") + ";" + t.X + ";" + t.Y + ";" + t.Deviation + ";" + t.Prepend + ";" +
              t.Append + ";" + t.Font;
    return true;
}

cBAR128TEXTS Bar128Texts(const std::string& setting)
{
    const cBAR128INFO info(setting);
    return {info.Enabled, std::to_string(info.X), std::to_string(info.Y), std::to_string(info.MinWidth), info.Font};
}

std::string Bar128Setting(const cBAR128TEXTS& t)
{
    return std::string(t.On ? "1" : "0") + ";" + platform::Trim(t.X) + ";" + platform::Trim(t.Y) + ";" +
           platform::Trim(t.MinWidth) + ";" + platform::Trim(t.Font);
}

bool IsForeignInvoiceDestination(const std::string& destination)
{
    static const std::string prefix = "\\\\EINVFOREIGN";
    // The size test spares shorter texts the comparison. The text ForwardDestination gives for a
    // foreign invoice passes too, as its colon comes after the prefix.
    return destination.size() >= prefix.size() && platform::AnsiSameText(destination.substr(0, prefix.size()), prefix);
}

std::string ForwardDestination(bool foreign_invoice)
{
    return foreign_invoice ? "\\\\EINVFOREIGN:" : std::string();
}
