/*
 * Places text fields on a character grid as pixel boxes and finds the recorded boxes at a point or
 * across a rectangle. Both searches report positions in records, which hold only while that vector
 * keeps its order.
 */
#include "support/forms/drawarea.h"

#include <algorithm>
#include <utility>

cDRAW::cDRAW(int object_id, int line, int column, int width, int cell_width, int cell_height)
    : ObjectId(object_id)
{
    Rect.left = (column - 1) * cell_width;
    Rect.right = Rect.left + width * cell_width - 1;
    Rect.top = (line - 1) * cell_height;
    Rect.bottom = Rect.top + cell_height - 1;
}

void FindDrawAtPoint(std::vector<int>& list, const std::vector<cDRAW>& records, int x, int y, int tolerance)
{
    list.clear();
    auto collect = [&](int t) {
        for (std::size_t i = 0; i < records.size(); ++i) {
            const cDRAWRECT& r = records[i].Rect;
            if (r.left - t <= x && x <= r.right + t && r.top - t <= y && y <= r.bottom + t)
                list.push_back(static_cast<int>(i));
        }
    };
    collect(0);
    // Runs only on an empty list, so exact hits beat near ones and no index is added twice.
    if (list.empty() && tolerance > 0)
        collect(tolerance);
}

void FindDrawInRect(std::vector<int>& list, const std::vector<cDRAW>& records, cDRAWRECT rect)
{
    // Corners in reverse order would make the overlap below come out empty for every record.
    if (rect.right < rect.left)
        std::swap(rect.left, rect.right);
    if (rect.bottom < rect.top)
        std::swap(rect.top, rect.bottom);
    for (std::size_t i = 0; i < records.size(); ++i) {
        const cDRAWRECT& r = records[i].Rect;
        // The class library's intersection: right and bottom are exclusive,
        // and an empty result counts as no intersection.
        const int left = std::max(r.left, rect.left);
        const int right = std::min(r.right, rect.right);
        const int top = std::max(r.top, rect.top);
        const int bottom = std::min(r.bottom, rect.bottom);
        if (left < right && top < bottom)
            list.push_back(static_cast<int>(i));
    }
}
