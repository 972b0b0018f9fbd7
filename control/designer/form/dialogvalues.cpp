#include "control/designer/form/dialogvalues.h"

#include "control/widgets/mvresize.h"
#include "support/forms/xmlsave.h"
#include "support/text/strutil.h"


namespace {

double Density(const std::string& text, double fallback)
{
    double value = 0;
    if (!ReadResizeFactor(text, value) || !(value > 0))
        return fallback;
    return value;
}

} // namespace

cGRIDTEXTS GridTexts(const PageTransform& grid)
{
    return {Fixed6(grid.cpi), Fixed6(grid.lpi), std::to_string(grid.marginLeft), std::to_string(grid.marginTop)};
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

int LastOfRange(int first, int count)
{
    return first + (count > 0 ? count : 1) - 1;
}
