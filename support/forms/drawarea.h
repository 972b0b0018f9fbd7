// Where form objects were drawn on a preview, for selecting them with the
// mouse: one record per drawn object, in drawing order, and two hit tests.
#pragma once

#include <cstdint>
#include <vector>

// A rectangle in pixels; the hit tests count the right and bottom edges as
// inside.
struct cDRAWRECT {
    int left = 0;
    int top = 0;
    int right = 0;
    int bottom = 0;
};

struct cDRAW {
    // Rectangle all 0: the drawing code fills it in.
    explicit cDRAW(int object_id) : ObjectId(object_id) {}
    // The box of a text field on a character grid: line and column count
    // from 1, width in characters, cell in pixels.
    cDRAW(int object_id, int line, int column, int width, int cell_width, int cell_height);

    int ObjectId;
    cDRAWRECT Rect;
};

// Clears list, then appends the index of every record that contains (x, y);
// only when none does and tolerance > 0, every record that contains it once
// widened by tolerance on each side.
void FindDrawAtPoint(std::vector<int>& list, const std::vector<cDRAW>& records, int x, int y, int tolerance);
// Appends (without clearing) the index of every record whose rectangle
// intersects rect; rect's corners may come in any order.
void FindDrawInRect(std::vector<int>& list, const std::vector<cDRAW>& records, cDRAWRECT rect);

// The names the designer views use for the same tests.
inline void FindBoxesAtPoint(std::vector<int>& list, const std::vector<cDRAW>& records, int x, int y,
                             int tolerance)
{
    FindDrawAtPoint(list, records, x, y, tolerance);
}
inline void FindBoxesInRect(std::vector<int>& list, const std::vector<cDRAW>& records, cDRAWRECT rect)
{
    FindDrawInRect(list, records, rect);
}
