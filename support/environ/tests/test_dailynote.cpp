// The once-a-day note of lasting conditions: each key once a day, again
// the next day, and a bounded memory.
#include "support/environ/dailynote.h"

#include <gtest/gtest.h>

#include <string>

TEST(DailyNote, EachKeyOnceADayAndAgainTheNextDay)
{
    int day = 20260518;
    cDAILYNOTE note;
    note.Today = [&] { return day; };
    struct Step {
        int day;
        const char* key;
        bool due;
    };
    const Step steps[] = {
        {20260518, "a", true},  {20260518, "a", false}, {20260518, "b", true},
        {20260518, "a", false}, {20260519, "a", true},  {20260519, "b", true},
        {20260519, "b", false}, {20260518, "b", true}, // a clock set back is another day too
    };
    for (const Step& s : steps) {
        day = s.day;
        EXPECT_EQ(note.Due(s.key), s.due) << s.day << " " << s.key;
    }
}

TEST(DailyNote, AFloodOfKeysStartsAfreshInsteadOfGrowing)
{
    cDAILYNOTE note;
    note.Today = [] { return 20260518; };
    for (std::size_t i = 0; i < cDAILYNOTE::kMaxKeys; ++i)
        ASSERT_TRUE(note.Due("file " + std::to_string(i)));
    EXPECT_FALSE(note.Due("file 7"));
    // The memory is full: the next new key starts it afresh.
    EXPECT_TRUE(note.Due("one more"));
    EXPECT_TRUE(note.Due("file 7"));
}

TEST(DailyNote, WithoutAClockTheLocalDayCounts)
{
    cDAILYNOTE note;
    EXPECT_TRUE(note.Due("x"));
    EXPECT_FALSE(note.Due("x"));
}
