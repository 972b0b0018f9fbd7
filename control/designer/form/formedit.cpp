/*
 * Edits the objects of a form page: adding, copying, deleting, reordering, sorting, scaling and
 * searching them, and turning one into text lines and back. Editing functions address objects by
 * Id and look them up again, because adding an object may move the page's list and leave pointers
 * stale. Coordinates and sizes are kept as text in Properties, read through IntValue and written
 * through SetInt. Reordering works out the complete new order in a list of its own and hands it to
 * the page in one call, so a refused move changes nothing.
 */
#include "control/designer/form/formedit.h"

#include "platform/base/text.h"
#include "support/text/strutil.h"
#include "support/text/textutil.h"

#include <algorithm>
#include <cmath>
#include <map>

namespace {

// A value that is no number counts as 0, so an edit that adds to it starts from 0.
int IntValue(const cOBJECT& object, const char* name)
{
    return StrToIntDef(object.GetValue(name), 0);
}

void SetInt(cOBJECT& object, const char* name, long long value)
{
    object.Properties[name] = std::to_string(value);
}

// An empty text passes as well, and CompareDigits takes it as 0.
bool DigitsOnly(const std::string& text)
{
    return std::all_of(text.begin(), text.end(), [](char c) { return c >= '0' && c <= '9'; });
}

// Two texts of digits as whole numbers of any length (empty is 0).
int CompareDigits(const std::string& a, const std::string& b)
{
    // Strips leading zeros: "007" becomes "7". For "000" the search finds nothing, min turns that
    // into the size, and the empty text stands for 0.
    const std::string na = a.substr(std::min(a.find_first_not_of('0'), a.size()));
    const std::string nb = b.substr(std::min(b.find_first_not_of('0'), b.size()));
    // Without leading zeros the longer number is the larger, and equal lengths compare digit by
    // digit. Nothing is converted, so long numbers cannot overflow.
    if (na.size() != nb.size())
        return na.size() < nb.size() ? -1 : 1;
    return na.compare(nb);
}

// Ids in Sequence order (ties in list order).
cIDLIST IdsBySequence(const cXMLPAGEDATA& page)
{
    std::vector<const cOBJECT*> order;
    for (const auto& o : page.Objects())
        order.push_back(&o);
    std::stable_sort(order.begin(), order.end(),
                     [](const cOBJECT* a, const cOBJECT* b) { return a->Sequence < b->Sequence; });
    cIDLIST ids;
    for (const cOBJECT* o : order)
        ids.push_back(o->Id);
    return ids;
}

// Only the kind and the properties are taken over; the copy keeps the Id and Sequence that
// AddObject gave it. source must not lie in this page's own list, which AddObject may move before
// the properties are read.
cOBJECT* AppendCopy(cXMLPAGEDATA& page, const cOBJECT& source)
{
    cOBJECT* copy = page.AddObject(source.Kind);
    copy->Properties = source.Properties;
    return copy;
}

} // namespace

std::vector<std::string> ObjectDataLines(const cOBJECT& object)
{
    std::vector<std::string> lines{ObjectKindName(object.Kind)};
    for (const auto& [name, value] : object.Properties)
        lines.push_back(name + "=" + value);
    return lines;
}

// Merges into the object: properties that no line names keep their values.
void ApplyObjectData(cOBJECT& object, const std::vector<std::string>& lines)
{
    if (lines.empty())
        return;
    object.Kind = ObjectKindFromName(lines[0]);
    for (std::size_t i = 1; i < lines.size(); ++i) {
        // The first "=" splits the line, so "Text=a=b" sets Text to "a=b". A line without one is
        // passed over.
        const std::size_t eq = lines[i].find('=');
        if (eq != std::string::npos)
            object.Properties[lines[i].substr(0, eq)] = lines[i].substr(eq + 1);
    }
}

std::int32_t AddTextObject(cXMLPAGEDATA& page)
{
    return page.AddObject(OBJ_TEXT)->Id;
}

void RemoveObjects(cXMLPAGEDATA& page, const cIDLIST& ids)
{
    for (std::int32_t id : ids)
        page.DeleteById(id);
}

void CopyObjects(cXMLPAGEDATA& page, const cIDLIST& ids, int repeat, int distance, bool advance_source)
{
    for (std::int32_t id : ids) {
        for (int k = 1; k <= repeat; ++k) {
            // Looked up anew for each copy, since the copy before may have moved the list. An
            // unknown Id is skipped and the others are still copied.
            const cOBJECT* source = page.FindById(id);
            if (!source)
                break;
            const cOBJECT original = *source; // AddObject may move the list
            cOBJECT* copy = AppendCopy(page, original);
            if (original.Kind == OBJ_SOURCE && advance_source)
                SetInt(*copy, "Line", IntValue(original, "Line") + k);
            else
                SetInt(*copy, "Out_Y", IntValue(original, "Out_Y") + static_cast<long long>(k) * distance);
        }
    }
}

bool CopyKindsFromForm(cXMLPAGEDATA& page, const std::string& path, const std::array<bool, 7>& boxes,
                       std::string& error)
{
    // In the order of the caller's boxes: boxes[b] switches box_kinds[b].
    static const std::uint8_t box_kinds[7] = {OBJ_SOURCE, OBJ_TEXT,     OBJ_BITMAP,  OBJ_RECTANGLE,
                                              OBJ_LINE,   OBJ_VERTLINE, OBJ_HORZLINE};
    const std::string trimmed = platform::Trim(path);
    cXMLPAGEDATA other;
    PageTransform ignored;
    // Loaded before anything is deleted, so a file that fails leaves the page as it was. The other
    // form's grid is read but not taken over.
    if (trimmed.empty() || !other.LoadXml(trimmed, &ignored)) {
        error = "Selected file " + trimmed + " empty or does not exist!";
        return false;
    }
    for (int b = 0; b < 7; ++b) {
        if (!boxes[static_cast<std::size_t>(b)])
            continue;
        // The kind is replaced, not added to: if the other form has none of it, the page ends up
        // with none.
        page.DeleteKind(box_kinds[b]);
        for (const auto& o : other.Objects())
            if (o.Kind == box_kinds[b])
                AppendCopy(page, o);
    }
    return true;
}

bool MoveObjects(cXMLPAGEDATA& page, const cIDLIST& selected_ids, cMOVE move, std::string& error)
{
    if (selected_ids.empty()) {
        error = "No records selected!";
        return false;
    }
    cIDLIST all = IdsBySequence(page);
    // The selected Ids by their Sequence.
    cIDLIST selected;
    for (std::int32_t id : all)
        if (std::find(selected_ids.begin(), selected_ids.end(), id) != selected_ids.end())
            selected.push_back(id);
    // An Id that is not on the page refuses the whole move before any order has changed.
    for (std::int32_t id : selected_ids) {
        if (std::find(all.begin(), all.end(), id) == all.end()) {
            error = std::to_string(id) + " not found";
            return false;
        }
    }
    const bool downwards = move == cMOVE::Down || move == cMOVE::Bottom;
    if (downwards) {
        // The mirror image: work on the reversed order.
        std::reverse(all.begin(), all.end());
        std::reverse(selected.begin(), selected.end());
    }
    const bool to_end = move == cMOVE::Top || move == cMOVE::Bottom;
    auto is_selected = [&](std::int32_t id) { return std::find(selected.begin(), selected.end(), id) != selected.end(); };
    for (std::size_t k = 0; k < selected.size(); ++k) {
        const auto at = static_cast<std::size_t>(std::find(all.begin(), all.end(), selected[k]) - all.begin());
        // The first k places already hold the selected objects before this one, so it has nowhere
        // further to go.
        if (at == k)
            continue;
        // Brings the object to place k and shifts those between back by one, keeping their order.
        // Top with C and E selected in A B C D E gives C A B D E, then C E A B D.
        if (to_end)
            std::rotate(all.begin() + static_cast<long>(k), all.begin() + static_cast<long>(at),
                        all.begin() + static_cast<long>(at) + 1);
        else if (!is_selected(all[at - 1]))
            std::swap(all[at - 1], all[at]);
    }
    if (downwards)
        std::reverse(all.begin(), all.end());
    page.SetSequenceOrder(all);
    return true;
}

bool CompareObjectsAsc(const cOBJECT& a, const cOBJECT& b, const std::string& column)
{
    if (column == "Object")
        return a.Kind != b.Kind ? a.Kind < b.Kind : a.Sequence < b.Sequence;
    if (column == "Id")
        return a.Id < b.Id;
    if (column == "Sequence")
        return a.Sequence < b.Sequence;
    const std::string va = a.GetValue(column), vb = b.GetValue(column);
    // Only plain digits compare as numbers, putting "9" before "10". A sign or a decimal point
    // makes both values compare as text.
    if (DigitsOnly(va) && DigitsOnly(vb)) {
        const int c = CompareDigits(va, vb);
        return c != 0 ? c < 0 : a.Sequence < b.Sequence;
    }
    const int c = platform::AnsiCompareText(va, vb);
    return c != 0 ? c < 0 : a.Sequence < b.Sequence;
}

void SortObjects(cXMLPAGEDATA& page, const std::string& column, bool ascending)
{
    // Digits compare as numbers and other texts as text, so the comparison
    // is not transitive over mixed columns; the library's sort must never
    // see such a comparison. A bounded insertion sort gives each object its
    // rank, and the page is sorted by the ranks.
    std::vector<const cOBJECT*> order;
    // An example of such a circle: "9" is before "10" as numbers, "10" before "1a" as text, and
    // "1a" before "9" as text. The loop below ends whatever the comparison answers, because each
    // step moves towards the beginning of the list.
    for (const auto& o : page.Objects()) {
        auto at = order.end();
        while (at != order.begin()) {
            const cOBJECT* before = *(at - 1);
            // Descending swaps the arguments, so objects equal in the column come out with the
            // higher Sequence first.
            const bool goes_before = ascending ? CompareObjectsAsc(o, *before, column)
                                               : CompareObjectsAsc(*before, o, column);
            if (!goes_before)
                break;
            --at;
        }
        order.insert(at, &o);
    }
    std::map<std::int32_t, std::size_t> rank;
    for (std::size_t i = 0; i < order.size(); ++i)
        rank.emplace(order[i]->Id, i);
    // Ranks are plain distinct numbers, which gives the page's sort the consistent order it needs.
    page.Sort([&rank](const cOBJECT& a, const cOBJECT& b) { return rank[a.Id] < rank[b.Id]; });
}

void MoveAndResize(cXMLPAGEDATA& page, double factor, int dx, int dy)
{
    // Rounds to the nearest whole number, halves upwards: 3 times 1.5 is 4.5 and becomes 5, while
    // -4.5 becomes -4.
    auto scale = [factor](int v) { return static_cast<long long>(std::floor(factor * v + 0.5)); };
    // Every object, the one drawn first included.
    for (std::int32_t id : IdsBySequence(page)) {
        cOBJECT* o = page.FindById(id);
        long long x = IntValue(*o, "Out_X"), y = IntValue(*o, "Out_Y");
        const int w = IntValue(*o, "Out_Width"), h = IntValue(*o, "Out_Height");
        if (factor != 1) {
            x = scale(static_cast<int>(x));
            y = scale(static_cast<int>(y));
        }
        // The shift is added after scaling and is not scaled itself: Out_X 100 with factor 2 and
        // dx 5 gives 205.
        SetInt(*o, "Out_X", x + dx);
        SetInt(*o, "Out_Y", y + dy);
        // With factor 1 the sizes are not written at all, so a pure move leaves their texts alone.
        // When scaling, a vertical line keeps its width and a horizontal line its height.
        if (factor != 1) {
            if (o->Kind != OBJ_VERTLINE)
                SetInt(*o, "Out_Width", scale(w));
            if (o->Kind != OBJ_HORZLINE)
                SetInt(*o, "Out_Height", scale(h));
        }
    }
}

void SetObjectValue(cXMLPAGEDATA& page, std::int32_t id, const std::string& name, const std::string& value,
                    const std::string& form_font)
{
    cOBJECT* o = page.FindById(id);
    if (!o)
        return;
    if (name != "FontColor") {
        o->Properties[name] = value;
        return;
    }
    std::string font = o->GetValue("Font");
    // An object without a font of its own starts from the form's, so setting a colour gives it a
    // complete Font value.
    if (font.empty())
        font = form_font;
    // The colour is the second ";"-separated field.
    const std::size_t first = font.find(';');
    if (first == std::string::npos) {
        font += ";" + value + ";";
    } else {
        const std::size_t second = font.find(';', first + 1);
        // "F;blue;10" becomes "F;red;10". With no second ";" everything after the first is
        // replaced, so "F;blue" becomes "F;red".
        font.replace(first + 1, second == std::string::npos ? std::string::npos : second - first - 1, value);
    }
    o->Properties["Font"] = font;
}

// Searches property values, not their names, ignoring case. It begins at the row next to the
// selection, so repeating it moves on from the last hit, and it does not wrap round: past either
// end the answer is -1.
int FindObjectRow(const cXMLPAGEDATA& page, const std::string& text, int first_selected, bool down)
{
    const std::string needle = platform::AnsiUpperCase(text);
    auto matches = [&](const cOBJECT& o) {
        return std::any_of(o.Properties.begin(), o.Properties.end(), [&](const auto& p) {
            return platform::AnsiUpperCase(p.second).find(needle) != std::string::npos;
        });
    };
    const int step = down ? 1 : -1;
    int row = first_selected < 0 ? 0 : first_selected + step;
    for (; row >= 0 && row < page.Count(); row += step)
        if (matches(*page.GetAt(row)))
            return row;
    return -1;
}

cCELLGEOMETRY TextCellGeometry(const PageTransform& transform, int line, int column, int length)
{
    // A grid read as 0 or less would divide by zero: the editor's start
    // values stand in for it.
    const double cpi = transform.cpi > 0 ? transform.cpi : 10.0;
    const double lpi = transform.lpi > 0 ? transform.lpi : 6.0;
    cCELLGEOMETRY g;
    // An inch is 254 units: at 10 cpi column 12 gives 304.8, cut to 304, plus the margin. Column 0
    // lies on the margin itself.
    g.X = static_cast<int>(column * 254.0 / cpi) + transform.marginLeft;
    g.Y = static_cast<int>(line * 254.0 / lpi) + transform.marginTop;
    g.Width = static_cast<int>(length * 254.0 / cpi);
    g.Height = static_cast<int>(254.0 / lpi);
    return g;
}
