/*
 * Tries the raw text checks on small forms and pages built in memory. Fields turns tuples into a
 * form, whose objects then serve either a whole-form search or a single pair comparison. The
 * expected rows pin down order, one-based positions and the exclusion of objects that are not
 * Source fields.
 */
#include "control/designer/checks/rawchecks.h"

#include <gtest/gtest.h>

namespace {

cXMLPAGEDATA Fields(std::initializer_list<std::tuple<std::uint8_t, const char*, const char*, const char*>> fields)
{
    cXMLPAGEDATA form;
    for (const auto& [kind, line, col, width] : fields)
        form.AddObject(kind)->Properties = {{"Line", line}, {"Col", col}, {"Width", width}};
    return form;
}

} // namespace

TEST(RawChecks, FindsTextNoSourceFieldReads)
{
    const TDocPages pages = {{"Total    123.45", "   ", "\tx"}, {"", "Total    9.00"}};
    const cXMLPAGEDATA form = Fields({{OBJ_SOURCE, "1", "10", "6"}, {OBJ_TEXT, "1", "1", "5"}});
    const auto rows = FindUnprocessedText(form, pages);
    ASSERT_EQ(rows.size(), 3u);
    EXPECT_EQ(rows[0].Page, 1);
    EXPECT_EQ(rows[0].Line, 1);
    EXPECT_EQ(rows[0].Col, 1);
    EXPECT_EQ(rows[0].Rest, "Total    123.45");
    // A tab is text.
    EXPECT_EQ(rows[1].Line, 3);
    EXPECT_EQ(rows[1].Rest, "\tx");
    EXPECT_EQ(rows[2].Page, 2);
    EXPECT_EQ(rows[2].Line, 2);

    const cXMLPAGEDATA all = Fields({{OBJ_SOURCE, "1", "1", "15"}, {OBJ_SOURCE, "3", "1", "2"},
                                     {OBJ_SOURCE, "2", "1", "20"}});
    const TDocPages one = {pages[0]};
    EXPECT_TRUE(FindUnprocessedText(all, one).empty());
    EXPECT_TRUE(FindUnprocessedText(cXMLPAGEDATA{}, pages).empty());
    // The two functions must agree on what counts as covered.
    EXPECT_EQ(FindUnprocessedText(all, one).empty(), AllTextCovered(all, one));
}

TEST(RawChecks, FindsOverlappingFields)
{
    // Columns 10 to 14 and 14 to 16 share 14; one column less and they only touch.
    EXPECT_TRUE(ObjectsOverlap(*Fields({{OBJ_SOURCE, "5", "10", "5"}}).GetAt(0),
                               *Fields({{OBJ_SOURCE, "5", "14", "3"}}).GetAt(0)));
    EXPECT_FALSE(ObjectsOverlap(*Fields({{OBJ_SOURCE, "5", "10", "4"}}).GetAt(0),
                                *Fields({{OBJ_SOURCE, "5", "14", "3"}}).GetAt(0)));
    EXPECT_FALSE(ObjectsOverlap(*Fields({{OBJ_SOURCE, "5", "10", "5"}}).GetAt(0),
                                *Fields({{OBJ_SOURCE, "6", "10", "5"}}).GetAt(0)));

    // Three fields that all overlap the first, the second and third each other too.
    const cXMLPAGEDATA form = Fields({{OBJ_SOURCE, "1", "1", "10"}, {OBJ_SOURCE, "1", "3", "4"},
                                      {OBJ_SOURCE, "1", "5", "2"}, {OBJ_TEXT, "1", "1", "10"}});
    const TDocPage page = {"ABCDEFGHIJKL"};
    const auto rows = FindOverlaps(form, page);
    std::vector<std::int32_t> ids;
    for (const auto& r : rows)
        ids.push_back(r.Id);
    // Field 1 heads 2 and 3, then field 2 (columns 3 to 6) heads 3 (5 to 6).
    EXPECT_EQ(ids, (std::vector<std::int32_t>{1, 2, 3, 2, 3}));
    EXPECT_EQ(rows[0].Text, "ABCDEFGHIJ");
    EXPECT_EQ(rows[1].Text, "CDEF");
    // A page without lines still gives the rows, with empty text.
    EXPECT_TRUE(FindOverlaps(form, TDocPage{})[0].Text.empty());
}
