/*
 * Turns what the user does in the drawn view and the raw text view into properties of form
 * objects. Pixel rectangles pass through Tenths and StoreBox, and character positions through
 * TextCellGeometry, so both end as tenths of a millimetre in Out_X, Out_Y, Out_Width and
 * Out_Height. Line and Col are stored counting from 1, though the cell functions take them from 0.
 * Functions that add an object copy what they need from an existing one first and return the new
 * Id.
 */
#include "control/designer/form/layoutops.h"

#include "support/text/strutil.h"

#include <cstring>

namespace {

int Value(const cOBJECT& o, const char* name)
{
    return StrToIntDef(o.GetValue(name), 0);
}

void Store(cOBJECT& o, const char* name, long long value)
{
    o.Properties[name] = std::to_string(value);
}

// An inch has 254 tenths of a millimetre, so 50 pixels at 100 per inch give 127. Fractions are cut
// off, and z must be above 0.
int Tenths(int pixels, double z)
{
    return static_cast<int>(pixels * 254.0 / z);
}

void StoreBox(cOBJECT& o, const platform::TRect& box, double z)
{
    switch (o.Kind) {
    // The line runs 10 pixels inside its band. The offset is added before the conversion because
    // it is a distance on the screen, whatever the scale.
    case OBJ_HORZLINE:
        Store(o, "Out_X", Tenths(box.left, z));
        Store(o, "Out_Y", Tenths(box.top + 10, z));
        Store(o, "Out_Width", Tenths(box.Width(), z));
        o.Properties["Out_Height"] = "0";
        break;
    case OBJ_VERTLINE:
        Store(o, "Out_X", Tenths(box.left + 10, z));
        Store(o, "Out_Y", Tenths(box.top, z));
        o.Properties["Out_Width"] = "0";
        Store(o, "Out_Height", Tenths(box.Height(), z));
        break;
    default:
        Store(o, "Out_X", Tenths(box.left, z));
        Store(o, "Out_Y", Tenths(box.top, z));
        Store(o, "Out_Width", Tenths(box.Width(), z));
        Store(o, "Out_Height", Tenths(box.Height(), z));
    }
}

std::int32_t DuplicateShifted(cXMLPAGEDATA& page, std::int32_t id, int lines, int height)
{
    const cOBJECT* source = page.FindById(id);
    if (!source)
        return -1;
    // This copy is taken before AddObject, so nothing below relies on a pointer obtained before
    // the page grew.
    const cOBJECT original = *source;
    cOBJECT* copy = page.AddObject(original.Kind);
    copy->Properties = original.Properties;
    Store(*copy, "Line", Value(original, "Line") + lines);
    Store(*copy, "Out_Y", Value(original, "Out_Y") + static_cast<long long>(lines) * height);
    return copy->Id;
}

} // namespace

std::uint8_t LineKindOf(const cXMLPAGEDATA& page, std::int32_t id)
{
    const cOBJECT* o = page.FindById(id);
    if (o && (o->Kind == OBJ_HORZLINE || o->Kind == OBJ_VERTLINE))
        return o->Kind;
    return OBJ_OTHER;
}

void StoreBoxOfObject(cXMLPAGEDATA& page, std::int32_t id, const platform::TRect& box, double z)
{
    if (cOBJECT* o = page.FindById(id))
        StoreBox(*o, box, z);
}

std::int32_t AddObjectAtBox(cXMLPAGEDATA& page, const platform::TRect& box, double z, std::uint8_t kind)
{
    cOBJECT* o = page.AddObject(kind);
    StoreBox(*o, box, z);
    if (kind == OBJ_TEXT)
        o->Properties["Text"] = "More text";
    o->Properties["Width"] = "1";
    return o->Id;
}

void SetObjectCell(cXMLPAGEDATA& page, const PageTransform& grid, std::int32_t id, int line, bool keep_geometry,
                   int width, int column)
{
    cOBJECT* o = page.FindById(id);
    if (!o)
        return;
    // Parts given as -1 are raised to 0 just to give the grid usable numbers; their results are
    // not stored, since the same parts are tested again below.
    const cCELLGEOMETRY g = TextCellGeometry(grid, std::max(line, 0), std::max(column, 0), std::max(width, 0));
    if (line >= 0) {
        Store(*o, "Line", line + 1);
        if (!keep_geometry)
            Store(*o, "Out_Y", g.Y);
    }
    if (column >= 0) {
        Store(*o, "Col", column + 1);
        if (!keep_geometry)
            Store(*o, "Out_X", g.X);
    }
    if (width >= 0) {
        Store(*o, "Width", width);
        if (!keep_geometry)
            Store(*o, "Out_Width", g.Width);
    }
}

std::int32_t AddSourceAtCell(cXMLPAGEDATA& page, const PageTransform& grid, int line, int column,
                             const cOBJECT* template_object, int width)
{
    // The template may be an object of this same page, so its properties are copied before the
    // page grows. The position and size written below then replace the template's.
    const auto properties = template_object ? template_object->Properties : std::map<std::string, std::string>{};
    cOBJECT* o = page.AddObject(OBJ_SOURCE);
    o->Properties = properties;
    const cCELLGEOMETRY g = TextCellGeometry(grid, line, column, width);
    Store(*o, "Line", line + 1);
    Store(*o, "Col", column + 1);
    Store(*o, "Width", width);
    Store(*o, "Out_X", g.X);
    Store(*o, "Out_Y", g.Y);
    Store(*o, "Out_Width", g.Width);
    Store(*o, "Out_Height", g.Height);
    return o->Id;
}

std::int32_t DuplicateObjectDown(cXMLPAGEDATA& page, std::int32_t id, int height)
{
    return DuplicateShifted(page, id, 1, height);
}

std::int32_t DuplicateObjectUp(cXMLPAGEDATA& page, std::int32_t id, int height)
{
    const cOBJECT* o = page.FindById(id);
    if (!o || Value(*o, "Line") <= 0)
        return -1;
    return DuplicateShifted(page, id, -1, height);
}

// The object keeps the characters before the column and the new field takes the rest. With Col 5,
// Width 10, Out_X 100 and Out_Width 200, column 8 leaves Width 3 and Out_Width 60, and the new
// field gets Col 8, Width 7, Out_X 160 and Out_Width 140.
std::int32_t SplitObjectAtColumn(cXMLPAGEDATA& page, std::int32_t id, int column)
{
    cOBJECT* o = page.FindById(id);
    if (!o)
        return -1;
    const int a = Value(*o, "Col"), w = Value(*o, "Width"), x = Value(*o, "Out_X"), ow = Value(*o, "Out_Width");
    const int d = column - a;
    // Only a column strictly inside the field splits it (no empty part, no
    // division by a width of 0).
    if (w <= 0 || d <= 0 || d >= w)
        return -1;
    // Taken before the object is shortened; the new field starts from all the old properties, such
    // as the font.
    const cOBJECT original = *o;
    Store(*o, "Width", d);
    // The product is formed in 64 bits and divided last, so neither overflow nor early rounding
    // spoils the share.
    Store(*o, "Out_Width", static_cast<long long>(ow) * d / w);
    cOBJECT* part = page.AddObject(OBJ_SOURCE);
    part->Properties = original.Properties;
    Store(*part, "Col", column);
    Store(*part, "Width", w - d);
    Store(*part, "Out_X", x + static_cast<long long>(ow) * d / w);
    Store(*part, "Out_Width", static_cast<long long>(ow) * (w - d) / w);
    return part->Id;
}

void AutoParseFields(cXMLPAGEDATA& page, const PageTransform& grid, const TDocPage& lines)
{
    page.DeleteKind(OBJ_SOURCE);
    for (std::size_t l = 0; l < lines.size(); ++l) {
        // A null entry is treated as an empty line, yet it still counts, so later lines keep their
        // numbers.
        const char* line = lines[l] ? lines[l] : "";
        const int length = static_cast<int>(std::strlen(line));
        int c = 0;
        while (c < length) {
            if (line[c] == ' ' || line[c] == '\r') {
                ++c;
                continue;
            }
            // The character at c is no separator, so end moves at least one further and the outer
            // loop always advances. "AB  CD" gives fields at Col 1 and Col 5, both of Width 2.
            int end = c;
            while (end < length && line[end] != ' ' && line[end] != '\r')
                ++end;
            AddSourceAtCell(page, grid, static_cast<int>(l), c, nullptr, end - c);
            c = end;
        }
    }
}

namespace {

// The margin is taken off before scaling and the new one added after, because it does not stretch
// with the characters. Position 300 with the margin going from 100 to 50 and the density from 10
// to 12 gives 166 + 50 = 216. A size has no margin in it and is just scaled.
void Rescale(cOBJECT& o, const char* position, const char* size, double old_density, double new_density,
             int old_margin, int new_margin)
{
    const double ratio = old_density / new_density;
    if (!o.GetValue(position).empty())
        Store(o, position,
              static_cast<long long>((Value(o, position) - old_margin) * ratio) + static_cast<long long>(new_margin));
    if (!o.GetValue(size).empty())
        Store(o, size, static_cast<long long>(Value(o, size) * ratio));
}

} // namespace

void RepositionObjects(cXMLPAGEDATA& page, const PageTransform& before, const PageTransform& after)
{
    // A grid without density cannot be divided by; the dialog gives 10 and 6.
    const bool across = (before.marginLeft != after.marginLeft || before.cpi != after.cpi) && after.cpi > 0 &&
                        before.cpi > 0;
    // The two directions are judged separately, so values along an unchanged one are not rewritten
    // or rounded.
    const bool down = (before.marginTop != after.marginTop || before.lpi != after.lpi) && after.lpi > 0 &&
                      before.lpi > 0;
    for (int i = 0; i < page.Count(); ++i) {
        cOBJECT& o = *page.GetAt(i);
        if (across)
            Rescale(o, "Out_X", "Out_Width", before.cpi, after.cpi, before.marginLeft, after.marginLeft);
        if (down)
            Rescale(o, "Out_Y", "Out_Height", before.lpi, after.lpi, before.marginTop, after.marginTop);
    }
}
