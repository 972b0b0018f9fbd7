// The service's memory of log lines: numbering, what a query gives, and
// its bounds.
#include "zlogmsg/logstore.h"

#include "platform/base/text.h"

#include <gtest/gtest.h>

#include <string>

TEST(LogStore, NumbersEachProgramsLinesFromOne)
{
    LogStore store;
    EXPECT_EQ(store.Add("Orvikex", "a"), 1);
    EXPECT_EQ(store.Add("Orvikex", "b"), 2);
    // Each program has its own counter, so "x" is number 1 although two lines are already stored
    // for another name.
    EXPECT_EQ(store.Add("Orviklis", "x"), 1);
    EXPECT_EQ(store.Add("ORVIKEX", "c"), 3); // names ignore case
}

TEST(LogStore, QueriesGiveTheNewestNumberAndTheLinesAfterTheOneSeen)
{
    LogStore store;
    for (const char* line : {"one", "two", "three"})
        store.Add("Orvikex", line);
    store.Add("Orviklis", "other");
    struct Case {
        const char* program;
        long long lastseq;
        const char* answer;
    };
    const Case cases[] = {
        {"Orvikex", 0, "3\r\none\r\ntwo\r\nthree\r\n"},
        {"orvikex", 1, "3\r\ntwo\r\nthree\r\n"},
        {"Orvikex", 3, "3\r\n"},
        // Numbers from before a restart of the service: everything kept.
        {"Orvikex", 7, "3\r\none\r\ntwo\r\nthree\r\n"},
        {"Orvikex", -5, "3\r\none\r\ntwo\r\nthree\r\n"},
        {"Orvikdb", 0, "0\r\n"},
        {"Orviklis", 0, "1\r\nother\r\n"},
    };
    // The cases share one store, which works because a query leaves the lines in place.
    for (const auto& c : cases) {
        SCOPED_TRACE(std::string(c.program) + " after " + std::to_string(c.lastseq));
        EXPECT_EQ(store.Query(c.program, c.lastseq), c.answer);
    }
}

TEST(LogStore, GreekProgramNamesIgnoreCaseToo)
{
    LogStore store;
    // G yields single-byte cp1253 text, so the two spellings match only if case folding covers the
    // Greek letters, accented ones included.
    store.Add(platform::G("Πρόγραμμα"), "x");
    EXPECT_EQ(store.Query(platform::G("ΠΡΌΓΡΑΜΜΑ"), 0), "1\r\nx\r\n");
}

TEST(LogStore, KeepsTheLastLinesOfEachProgram)
{
    // The limits are positional: lines per program, programs, bytes per line.
    LogStore store(LogStoreLimits{3, 64, 8192});
    for (int i = 1; i <= 5; ++i)
        store.Add("p", "line " + std::to_string(i));
    EXPECT_EQ(store.Query("p", 0), "5\r\nline 3\r\nline 4\r\nline 5\r\n");
    EXPECT_EQ(store.Query("p", 1), "5\r\nline 3\r\nline 4\r\nline 5\r\n");
    EXPECT_EQ(store.Query("p", 3), "5\r\nline 4\r\nline 5\r\n");
}

TEST(LogStore, ANewProgramPushesOutTheOneThatLoggedLeastRecently)
{
    LogStore store(LogStoreLimits{10, 2, 8192});
    store.Add("a", "1");
    store.Add("b", "1");
    // This second line makes "b" the stalest of the two programs allowed; without it "c" would
    // push out "a".
    store.Add("a", "2");
    store.Add("c", "1"); // b logged least recently
    EXPECT_EQ(store.Query("b", 0), "0\r\n");
    EXPECT_EQ(store.Query("a", 0), "2\r\n1\r\n2\r\n");
    EXPECT_EQ(store.Query("c", 0), "1\r\n1\r\n");
}

TEST(LogStore, CutsLongLinesAtACharacterBoundary)
{
    LogStore store(LogStoreLimits{10, 10, 5});
    store.Add("p", "abcdefgh");
    store.Add("p", "ab\xce\xb1\xce\xb2"); // "ab" and two Greek letters, 6 bytes
    // The limit of 5 bytes falls inside the second Greek letter (bytes 5 and 6), so the cut moves
    // back to 4 bytes.
    EXPECT_EQ(store.Query("p", 0), "2\r\nabcde\r\nab\xce\xb1\r\n");
}
