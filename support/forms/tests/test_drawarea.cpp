/*
 * Checks the rectangles recorded for drawn objects and the two searches over them, by point and by
 * dragged rectangle. The searches return indexes into the record list, not object ids, so an
 * expected 0 means the record with id 1.
 */
#include "support/forms/drawarea.h"

#include <gtest/gtest.h>

namespace {

cDRAW Box(int id, int l, int t, int r, int b)
{
    cDRAW d(id);
    d.Rect = {l, t, r, b};
    return d;
}

} // namespace

TEST(DrawArea, TextFieldCoversItsCells)
{
    struct Case {
        int line, column, width, cw, ch;
        cDRAWRECT want;
    };
    const Case cases[] = {
        {1, 1, 10, 8, 16, {0, 0, 79, 15}},
        {3, 5, 2, 8, 16, {32, 32, 47, 47}},
    };
    for (const auto& c : cases) {
        cDRAW d(7, c.line, c.column, c.width, c.cw, c.ch);
        EXPECT_EQ(d.ObjectId, 7);
        EXPECT_EQ(d.Rect.left, c.want.left);
        EXPECT_EQ(d.Rect.top, c.want.top);
        EXPECT_EQ(d.Rect.right, c.want.right);
        EXPECT_EQ(d.Rect.bottom, c.want.bottom);
    }
    cDRAW empty(3);
    EXPECT_EQ(empty.Rect.left + empty.Rect.top + empty.Rect.right + empty.Rect.bottom, 0);
}

TEST(DrawArea, PointOnTheEdgesIsInside)
{
    const std::vector<cDRAW> records = {Box(1, 0, 0, 79, 15), Box(2, 100, 0, 120, 15), Box(3, 0, 0, 200, 200)};
    // The old entry must be gone after the search.
    std::vector<int> found = {42};

    // Edges count as inside; the list is cleared first.
    FindDrawAtPoint(found, records, 79, 15, 0);
    EXPECT_EQ(found, (std::vector<int>{0, 2}));
}

TEST(DrawArea, ToleranceOnlyWhenNothingContainsThePoint)
{
    // The point x 80 lies in the gap, 1 pixel from the first box and 2 from the second, so
    // tolerances 0, 1 and 2 find none, one and both.
    const std::vector<cDRAW> two = {Box(1, 0, 0, 79, 15), Box(2, 82, 0, 120, 15)};
    std::vector<int> found;
    FindDrawAtPoint(found, two, 80, 5, 0);
    EXPECT_TRUE(found.empty());
    FindDrawAtPoint(found, two, 80, 5, 1);
    EXPECT_EQ(found, (std::vector<int>{0}));
    FindDrawAtPoint(found, two, 80, 5, 2);
    EXPECT_EQ(found, (std::vector<int>{0, 1}));

    // A record that contains the point hides the ones near it.
    const std::vector<cDRAW> three = {Box(1, 0, 0, 79, 15), Box(2, 80, 0, 120, 15)};
    // A tolerance of 10 would reach the first box as well.
    FindDrawAtPoint(found, three, 80, 5, 10);
    EXPECT_EQ(found, (std::vector<int>{1}));
}

TEST(DrawArea, RectangleFindsTheSameRecordsWhicheverWayItIsDragged)
{
    const std::vector<cDRAW> records = {Box(1, 0, 0, 10, 10), Box(2, 20, 20, 30, 30), Box(3, 50, 50, 60, 60),
                                        Box(4, 31, 0, 40, 10)};
    std::vector<int> forward, backward = {9};
    FindDrawInRect(forward, records, {5, 5, 25, 25});
    FindDrawInRect(backward, records, {25, 25, 5, 5});
    EXPECT_EQ(forward, (std::vector<int>{0, 1}));
    // Not cleared first.
    EXPECT_EQ(backward, (std::vector<int>{9, 0, 1}));

    // Touching an edge only is no intersection.
    std::vector<int> touching;
    // This rectangle meets the first two boxes only at their corners.
    FindDrawInRect(touching, records, {10, 10, 20, 20});
    EXPECT_TRUE(touching.empty());
}
