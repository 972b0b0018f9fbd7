/*
 * Checks the sequence counter that cENVIRON::GetCounter keeps as four little-endian bytes in
 * counter.dat. The tests put chosen bytes in the file, draw or read through an environment, and
 * compare both the returned number and the bytes left behind. The last test instead lets several
 * worker processes draw from one file at once. TheEnviron points at a local environment in each
 * test, so it is cleared before that object goes out of scope.
 */
#include "support/environ/environ.h"

#include "support/tests/worker_testutil.h"

#include <set>

namespace {

class Counter : public WorkerTest {
protected:
    std::string CounterFile() const { return DataDir() + "/counter.dat"; }

    std::string FileBytes() const { return ReadFileText(CounterFile()); }

    void WriteFile(const std::string& bytes) const
    {
        // Some tests write the file before they create an environment, so the folder may not exist
        // yet.
        std::filesystem::create_directories(DataDir());
        WriteFileText(CounterFile(), bytes);
    }
};

} // namespace

TEST_F(Counter, DrawsAndReadsTheLittleEndianNumber)
{
    struct Case {
        const char* what;
        bool exists;
        std::string before;
        bool increment;
        std::int32_t result;
        std::string after;
    };
    // Bytes containing NUL need an explicit length, or the string would end at the first one. The
    // short file 05 01 reads as 0x0105 (261), so the draw gives 0x0106 and writes back all four
    // bytes.
    const Case cases[] = {
        {"missing file", false, "", true, 1, std::string("\x01\0\0\0", 4)},
        {"empty file", true, "", true, 1, std::string("\x01\0\0\0", 4)},
        {"read only", true, std::string("\x29\0\0\0", 4), false, 41, std::string("\x29\0\0\0", 4)},
        {"short file fills the low bytes", true, "\x05\x01", true, 0x106, std::string("\x06\x01\0\0", 4)},
        {"carry into the high bytes", true, std::string("\xFF\xFF\xFF\x00", 4), true, 0x1000000,
         std::string("\0\0\0\x01", 4)},
    };
    for (const auto& c : cases) {
        std::filesystem::remove(CounterFile());
        if (c.exists)
            WriteFile(c.before);
        cENVIRON env;
        TheEnviron = &env;
        EXPECT_EQ(env.GetCounter(c.increment), c.result) << c.what;
        EXPECT_EQ(FileBytes(), c.after) << c.what;
        TheEnviron = nullptr;
    }
}

// A counter at its largest value once stored the next number as a negative
// one, and every draw after it failed.
TEST_F(Counter, ACounterAtItsLargestValueRefusesTheDraw)
{
    // This is 2147483646, so exactly one draw is left before the 32-bit limit.
    WriteFile(std::string("\xFE\xFF\xFF\x7F", 4));
    cENVIRON env;
    TheEnviron = &env;
    EXPECT_EQ(env.GetCounter(true), 2147483647);
    EXPECT_EQ(env.GetCounter(true), -1);
    EXPECT_EQ(env.GetCounter(true), -1);
    EXPECT_EQ(FileBytes(), std::string("\xFF\xFF\xFF\x7F", 4));
    // Reading still works at the limit; only drawing is refused.
    EXPECT_EQ(env.GetCounter(false), 2147483647);
    EXPECT_TRUE(LogHasInOrder({"Counter 2147483647 of file " + CounterFile() + " cannot grow past 2147483647, no number drawn",
                               "Counter 2147483647 of file " + CounterFile() + " cannot grow past 2147483647, no number drawn"}));

    // A negative number left by an older version is not counted on from.
    WriteFile(std::string("\x00\x00\x00\x80", 4));
    // The bytes 00 00 00 80 are -2147483648 as a signed number; the refused draw leaves them
    // untouched.
    EXPECT_EQ(env.GetCounter(true), -1);
    EXPECT_EQ(FileBytes(), std::string("\x00\x00\x00\x80", 4));
    TheEnviron = nullptr;
}

TEST_F(Counter, FileThatCannotBeOpenedGivesMinusOneAndTheLine)
{
    std::filesystem::create_directories(CounterFile()); // a folder in its place
    cENVIRON env;
    TheEnviron = &env;
    EXPECT_EQ(env.GetCounter(true), -1);
    EXPECT_EQ(env.GetCounter(false), -1);
    EXPECT_TRUE(LogHasInOrder({"Error 5 while opening file " + CounterFile()}));
    TheEnviron = nullptr;
}

TEST_F(Counter, FourProgramsDrawTwoThousandDistinctConsecutiveNumbers)
{
    constexpr int programs = 4, each = 500;
    std::vector<std::unique_ptr<ChildLines>> children;
    // All children start before any output is read, so that their draws can overlap. Each splits
    // its 500 numbers between two threads.
    for (int i = 0; i < programs; ++i) {
        children.push_back(std::make_unique<ChildLines>());
        ASSERT_EQ(children.back()->Start({Worker(), "count", std::to_string(each), "2"}), 0u);
    }
    // Sorts numbers that arrive in any order and keeps duplicates, so 1, 2, 2 fails where 3 is
    // expected.
    std::multiset<long> drawn;
    for (auto& child : children) {
        for (;;) {
            std::string line = child->WaitLine("");
            ASSERT_FALSE(line.empty()) << "a program ended before it drew all its numbers";
            if (line == "done")
                break;
            drawn.insert(std::stol(line));
        }
        EXPECT_EQ(child->WaitExit(), 0);
    }
    // The loop below cannot notice numbers missing at the end, so the total is checked first.
    ASSERT_EQ(drawn.size(), static_cast<std::size_t>(programs * each));
    long expected = 1;
    for (long n : drawn)
        ASSERT_EQ(n, expected++) << "numbers are missing or drawn twice";

    cENVIRON env;
    TheEnviron = &env;
    EXPECT_EQ(env.GetCounter(false), programs * each);
    TheEnviron = nullptr;
}
