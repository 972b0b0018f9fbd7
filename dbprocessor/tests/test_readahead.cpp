// The read-ahead of a pass: each file given once as it is on disk, what
// the pass passes over dropped, a file that cannot be read left to the
// pass, and the thread held to its budget without standing still.
#include "dbprocessor/scan/readahead.h"
#include "platform/tests/scratch.h"

#include <gtest/gtest.h>

#include <chrono>
#include <fstream>
#include <string>
#include <thread>
#include <vector>

namespace {

class ReadAhead : public ::testing::Test {
protected:
    std::string File(const std::string& name, const std::string& bytes)
    {
        const std::string path = scratch_.Path() + "/" + name;
        std::ofstream(path, std::ios::binary) << bytes;
        return path;
    }
    std::string Path(const std::string& name) const { return scratch_.Path() + "/" + name; }

    // Waits until the thread has read the file (Has asks for its document,
    // dropping those before it).
    static bool Arrives(cREADAHEAD& ahead, const std::string& path)
    {
        for (int i = 0; i < 2000; ++i) {
            if (ahead.Has(path))
                return true;
            std::this_thread::sleep_for(std::chrono::milliseconds(5));
        }
        return false;
    }

    ScratchFolder scratch_;
};

} // namespace

TEST_F(ReadAhead, EachFileComesOnceAsItIsOnDisk)
{
    const std::string text = File("x_1_0.dbt", std::string("INVOICE 1\r\n\0binary\xff", 20));
    const std::string props = File("x_1_0.dbi", "DOCID=A-1\r\n");
    const std::string empty = File("x_2_0.dbt", "");
    cREADAHEAD ahead({{text, props}, {empty, Path("x_2_0.dbi")}}, 1 << 20);

    ASSERT_TRUE(Arrives(ahead, props));
    std::string bytes;
    EXPECT_TRUE(ahead.Take(props, bytes));
    EXPECT_EQ(bytes, "DOCID=A-1\r\n");
    EXPECT_TRUE(ahead.Take(text, bytes));
    EXPECT_EQ(bytes, std::string("INVOICE 1\r\n\0binary\xff", 20));
    EXPECT_FALSE(ahead.Take(text, bytes)) << "given twice";
    EXPECT_FALSE(ahead.Has(props));

    ASSERT_TRUE(Arrives(ahead, empty));
    EXPECT_TRUE(ahead.Take(empty, bytes));
    EXPECT_EQ(bytes, "");
    // Not there when the thread came to it: the pass reads it itself.
    EXPECT_FALSE(ahead.Take(Path("x_2_0.dbi"), bytes));
    // Not of the pass.
    EXPECT_FALSE(ahead.Take(Path("x_3_0.dbt"), bytes));
}

TEST_F(ReadAhead, DocumentsPassedOverAreDroppedAndTheBudgetIsKeptWithoutStandingStill)
{
    // Every file is larger than the budget: the thread holds one document
    // at a time and goes on only when the pass has moved past it.
    std::vector<std::vector<std::string>> documents;
    for (int n = 0; n < 6; ++n)
        documents.push_back({File("x_" + std::to_string(n) + "_0.dbi", "VALUE=" + std::to_string(n) + "\r\n")});
    cREADAHEAD ahead(documents, 4);

    ASSERT_TRUE(Arrives(ahead, documents[0][0]));
    // The pass passes over document 0 and asks for 2: 0 is dropped, and
    // the thread, free again, comes to 2.
    ASSERT_TRUE(Arrives(ahead, documents[2][0]));
    std::string bytes;
    EXPECT_FALSE(ahead.Take(documents[0][0], bytes));
    EXPECT_FALSE(ahead.Has(documents[1][0]));
    EXPECT_TRUE(ahead.Take(documents[2][0], bytes));
    EXPECT_EQ(bytes, "VALUE=2\r\n");
    // Taken, its bytes are free: the thread goes on to the last.
    ASSERT_TRUE(Arrives(ahead, documents[5][0]));
    EXPECT_TRUE(ahead.Take(documents[5][0], bytes));
    EXPECT_EQ(bytes, "VALUE=5\r\n");
}

TEST_F(ReadAhead, EndsWhileItsThreadWaitsForTheBudget)
{
    std::vector<std::vector<std::string>> documents;
    for (int n = 0; n < 50; ++n)
        documents.push_back({File("x_" + std::to_string(n) + "_0.dbt", std::string(100, 'x'))});
    {
        cREADAHEAD ahead(documents, 150);
        ASSERT_TRUE(Arrives(ahead, documents[0][0]));
        std::this_thread::sleep_for(std::chrono::milliseconds(20));
    } // the destructor must not hang on the waiting thread
    SUCCEED();
}
