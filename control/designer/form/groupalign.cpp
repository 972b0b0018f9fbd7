/*
 * Carries out the form editor's group commands on the page's objects, whose geometry is held as
 * decimal text in their property maps. ApplyToObject passes the ticked dialog values for one
 * object on to SetObjectValue, while aligning and arranging read numbers with Value and write them
 * back with Store. Arranging takes two calls: ArrangeRows groups and measures the selection
 * without changing the page, then ArrangeObjects stacks those rows with a height that
 * EachFieldHeight can derive from a total.
 */
#include "control/designer/form/groupalign.h"

#include "support/text/strutil.h"

#include <algorithm>
#include <climits>
#include <cmath>

namespace {

// An absent property, or text that is no number, counts as 0.
int Value(const cOBJECT& o, const char* name)
{
    return StrToIntDef(o.GetValue(name), 0);
}

void Store(cOBJECT& o, const char* name, long long value)
{
    o.Properties[name] = std::to_string(value);
}

// The limits start reversed, so the first Add sets both of them.
struct cEXTENT {
    long long Min = LLONG_MAX, Max = LLONG_MIN;
    void Add(long long v) { Min = std::min(Min, v); Max = std::max(Max, v); }
    long long Target(cALIGNMETHOD method) const
    {
        switch (method) {
        case cALIGNMETHOD::Min: return Min;
        case cALIGNMETHOD::Max: return Max;
        // The average is the midpoint of the two extremes, not the mean of all values: 10, 20 and
        // 60 give 35. Adding 0.5 before floor sends halves up, so 10 and 15 give 13.
        default: return static_cast<long long>(std::floor((Min + Max) / 2.0 + 0.5));
        }
    }
};

} // namespace

void ApplyToObject(cXMLPAGEDATA& page, const cGROUPVALUES& v, std::int32_t id, int k, const std::string& form_font)
{
    auto set = [&](const char* name, const std::string& value) { SetObjectValue(page, id, name, value, form_font); };
    // Typed text goes through an int, so text that is no number is stored as 0, whereas an unset
    // value leaves the property alone.
    auto set_int = [&](const char* name, const std::optional<std::string>& typed) {
        if (typed)
            set(name, std::to_string(StrToIntDef(*typed, 0)));
    };
    set_int("Line", v.Line);
    set_int("Col", v.Col);
    set_int("Width", v.Width);
    set_int("Out_X", v.Out_X);
    set_int("Out_Y", v.Out_Y);
    set_int("Out_Width", v.Out_Width);
    set_int("Out_Height", v.Out_Height);
    if (v.Out_Align)
        set("Out_Align", *v.Out_Align);
    // The property has the opposite sense of the dialog's question: Yes is stored as "0".
    if (v.UseRectangle)
        set("NoRect", *v.UseRectangle ? "0" : "1");
    // Font must come before FontColor: the colour becomes a field inside the font text, and a font
    // stored afterwards would replace it.
    if (v.Font)
        set("Font", *v.Font);
    if (v.FontColor)
        set("FontColor", *v.FontColor);
    if (v.BackColor)
        set("BackColor", *v.BackColor);
    if (v.Out_Cpi) {
        std::string cpi = *v.Out_Cpi;
        std::replace(cpi.begin(), cpi.end(), ',', '.');
        set("Out_Cpi", cpi);
    }
    if (v.Text)
        set("Text", *v.Text);
    if (v.BarSequence)
        set("BarSequence", std::to_string(*v.BarSequence + k));
    if (v.BarAfter)
        set("BarAfter", *v.BarAfter);
}

bool AlignObjects(cXMLPAGEDATA& page, const cIDLIST& selected, cALIGNKIND kind, cALIGNMETHOD method)
{
    std::vector<cOBJECT*> objects;
    for (std::int32_t id : selected)
        if (cOBJECT* o = page.FindById(id))
            objects.push_back(o);
    if (selected.size() < 2 || objects.size() < 2)
        return false;

    // The reference is the first selected object that still exists, and it stays unchanged because
    // the loop starts at 1.
    if (method == cALIGNMETHOD::FirstSelected) {
        const cOBJECT& ref = *objects[0];
        for (std::size_t i = 1; i < objects.size(); ++i) {
            cOBJECT& o = *objects[i];
            switch (kind) {
            case cALIGNKIND::Left: Store(o, "Out_X", Value(ref, "Out_X")); break;
            case cALIGNKIND::Right:
                // The right edges meet while the object keeps its own width: a reference at 100
                // with width 50 puts an object of width 30 at 120.
                Store(o, "Out_X", 0LL + Value(ref, "Out_X") + Value(ref, "Out_Width") - Value(o, "Out_Width"));
                break;
            case cALIGNKIND::Top: Store(o, "Out_Y", Value(ref, "Out_Y")); break;
            case cALIGNKIND::Bottom:
                Store(o, "Out_Y", 0LL + Value(ref, "Out_Y") + Value(ref, "Out_Height") - Value(o, "Out_Height"));
                break;
            case cALIGNKIND::Width: Store(o, "Out_Width", Value(ref, "Out_Width")); break;
            case cALIGNKIND::Height: Store(o, "Out_Height", Value(ref, "Out_Height")); break;
            }
        }
        return true;
    }

    // The extents are complete before the first write, so the targets come from the old geometry
    // and do not depend on the selection order.
    cEXTENT x, y, w, h, right, bottom;
    for (const cOBJECT* o : objects) {
        x.Add(Value(*o, "Out_X"));
        y.Add(Value(*o, "Out_Y"));
        w.Add(Value(*o, "Out_Width"));
        h.Add(Value(*o, "Out_Height"));
        right.Add(0LL + Value(*o, "Out_X") + Value(*o, "Out_Width"));
        bottom.Add(0LL + Value(*o, "Out_Y") + Value(*o, "Out_Height"));
    }
    for (cOBJECT* o : objects) {
        switch (kind) {
        case cALIGNKIND::Left: Store(*o, "Out_X", x.Target(method)); break;
        case cALIGNKIND::Right: Store(*o, "Out_X", right.Target(method) - Value(*o, "Out_Width")); break;
        case cALIGNKIND::Top: Store(*o, "Out_Y", y.Target(method)); break;
        case cALIGNKIND::Bottom: Store(*o, "Out_Y", bottom.Target(method) - Value(*o, "Out_Height")); break;
        case cALIGNKIND::Width: Store(*o, "Out_Width", w.Target(method)); break;
        case cALIGNKIND::Height: Store(*o, "Out_Height", h.Target(method)); break;
        }
    }
    return true;
}

cARRANGEROWS ArrangeRows(const cXMLPAGEDATA& page, const cIDLIST& selected)
{
    cARRANGEROWS result;
    bool any = false;
    for (std::int32_t id : selected) {
        const cOBJECT* o = page.FindById(id);
        if (!o)
            continue;
        const int top = Value(*o, "Out_Y");
        const int bottom = top + Value(*o, "Out_Height");
        result.Top = any ? std::min(result.Top, top) : top;
        result.Bottom = any ? std::max(result.Bottom, bottom) : bottom;
        any = true;
        bool placed = false;
        for (auto& row : result.Rows) {
            // Rows hold just Ids that were found above, and the page is const here, so this lookup
            // cannot fail.
            const cOBJECT* first = page.FindById(row.front());
            const int first_top = Value(*first, "Out_Y");
            // The first member stays the yardstick as a row grows, so rows do not drift. With
            // Out_Y 100 and Out_Height 40, tops from 80 to 120 join.
            const int half = Value(*first, "Out_Height") / 2;
            if (top >= first_top - half && top <= first_top + half) {
                row.push_back(id);
                placed = true;
                break;
            }
        }
        if (!placed)
            result.Rows.push_back({id});
    }
    std::stable_sort(result.Rows.begin(), result.Rows.end(), [&page](const cIDLIST& a, const cIDLIST& b) {
        return Value(*page.FindById(a.front()), "Out_Y") < Value(*page.FindById(b.front()), "Out_Y");
    });
    return result;
}

bool ArrangeObjects(cXMLPAGEDATA& page, const cARRANGEROWS& rows, int each_height)
{
    if (each_height <= 0 || rows.Rows.size() < 2)
        return false;
    for (std::size_t k = 0; k < rows.Rows.size(); ++k) {
        for (std::int32_t id : rows.Rows[k]) {
            if (cOBJECT* o = page.FindById(id)) {
                // Rows follow each other without gaps: with Top 100 and height 50, row 2 starts at
                // 200. An Id that is gone is passed over, but its row keeps its place.
                Store(*o, "Out_Y", static_cast<long long>(k) * each_height + rows.Top);
                Store(*o, "Out_Height", each_height);
            }
        }
    }
    return true;
}

int EachFieldHeight(int total, int fields)
{
    // The 0 for no fields is a height that ArrangeObjects refuses.
    if (fields <= 0)
        return 0;
    return static_cast<int>(std::floor(static_cast<double>(total) / fields + 0.5));
}
