/*
 * Compares the cells of a form's Source objects with raw page text, character by character.
 * FindUnprocessedText gathers the cells once and tests every page against them, while FindOverlaps
 * tests pairs of objects and quotes the characters under them on a single page. Cells count lines
 * and columns from 1 and the page arrays from 0, so lookups shift by one. Columns are bytes, since
 * lengths come from strlen.
 */
#include "control/designer/checks/rawchecks.h"

#include <cstring>

namespace {

bool Covered(const std::vector<ObjectCell>& cells, std::size_t line, std::size_t column)
{
    for (const ObjectCell& c : cells) {
        // Signed arithmetic keeps a Col of 0 as -1 instead of wrapping. Col 10 with Width 6 covers
        // indexes 9 to 14.
        const long col = static_cast<long>(c.Col) - 1;
        if (static_cast<long>(c.Line) - 1 == static_cast<long>(line) && col <= static_cast<long>(column) &&
            static_cast<long>(column) < col + c.Width)
            return true;
    }
    return false;
}

std::string TextUnder(const cOBJECT& o, const TDocPage& page)
{
    const ObjectCell cell = GetObjectCell(o);
    if (cell.Line <= 0 || cell.Col <= 0 || static_cast<std::size_t>(cell.Line) > page.size())
        return {};
    const char* line = page[static_cast<std::size_t>(cell.Line - 1)];
    const std::size_t length = line ? std::strlen(line) : 0;
    if (static_cast<std::size_t>(cell.Col) > length || cell.Width <= 0)
        return {};
    // The width is clipped at the line's end: Col 10, Width 6 on 12 characters yields 3.
    return std::string(line + cell.Col - 1,
                       std::min<std::size_t>(static_cast<std::size_t>(cell.Width), length - cell.Col + 1));
}

} // namespace

std::vector<cUNPROCESSED> FindUnprocessedText(const cXMLPAGEDATA& form, const TDocPages& pages)
{
    std::vector<cUNPROCESSED> rows;
    if (form.Count() == 0)
        return rows;
    std::vector<ObjectCell> cells;
    for (const auto& o : form.Objects())
        if (o.Kind == OBJ_SOURCE)
            cells.push_back(GetObjectCell(o));
    for (std::size_t p = 0; p < pages.size(); ++p) {
        for (std::size_t l = 0; l < pages[p].size(); ++l) {
            const char* line = pages[p][l] ? pages[p][l] : "";
            const std::size_t length = std::strlen(line);
            for (std::size_t c = 0; c < length; ++c) {
                if (line[c] != ' ' && !Covered(cells, l, c)) {
                    // Rest runs to the line's end, including characters that a later field covers.
                    rows.push_back({static_cast<int>(p) + 1, static_cast<int>(l) + 1, static_cast<int>(c) + 1,
                                    std::string(line + c)});
                    break;
                }
            }
        }
    }
    return rows;
}

bool ObjectsOverlap(const cOBJECT& a, const cOBJECT& b)
{
    const ObjectCell ca = GetObjectCell(a), cb = GetObjectCell(b);
    if (ca.Line != cb.Line)
        return false;
    // Touching is not overlapping: Col 10, Width 4 ends at 13, so a field at 14 is clear.
    return (cb.Col >= ca.Col && cb.Col < ca.Col + ca.Width) || (ca.Col >= cb.Col && ca.Col < cb.Col + cb.Width);
}

std::vector<cOVERLAPROW> FindOverlaps(const cXMLPAGEDATA& form, const TDocPage& current_page)
{
    std::vector<cOVERLAPROW> rows;
    for (int i = 0; i < form.Count(); ++i) {
        const cOBJECT& a = *form.GetAt(i);
        if (a.Kind != OBJ_SOURCE)
            continue;
        bool first = true;
        // Starting after i visits each pair once, yet a field listed as B can later head its own
        // group.
        for (int j = i + 1; j < form.Count(); ++j) {
            const cOBJECT& b = *form.GetAt(j);
            if (b.Kind != OBJ_SOURCE || !ObjectsOverlap(a, b))
                continue;
            if (first)
                rows.push_back({a.Id, TextUnder(a, current_page)});
            first = false;
            rows.push_back({b.Id, TextUnder(b, current_page)});
        }
    }
    return rows;
}
