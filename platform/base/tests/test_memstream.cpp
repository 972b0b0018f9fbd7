// A memory stream loaded from a file: the whole file whatever its size,
// and the error of a file that cannot be read.
#include "platform/base/memstream.h"
#include "platform/base/winerror.h"
#include "platform/tests/scratch.h"

#include <gtest/gtest.h>

#include <fstream>
#include <string>

using namespace platform;

TEST(MemoryStream, LoadFromFileReadsTheWholeFileWhateverItsSize)
{
    ScratchFolder folder;
    // Around the first read's buffer and its doublings.
    for (const std::size_t size : {0u, 1u, 4095u, 4096u, 4097u, 8192u, 100000u}) {
        std::string bytes(size, '\0');
        for (std::size_t i = 0; i < size; ++i)
            bytes[i] = static_cast<char>(i * 7 + 3);
        const std::string path = folder.Path() + "/f" + std::to_string(size);
        std::ofstream(path, std::ios::binary) << bytes;
        TMemoryStream stream;
        stream.Write("old", 3);
        ASSERT_TRUE(stream.LoadFromFile(path)) << size;
        EXPECT_EQ(stream.Size(), static_cast<std::int64_t>(size));
        EXPECT_EQ(stream.Position(), 0);
        EXPECT_EQ(std::string(stream.Memory(), static_cast<std::size_t>(stream.Size())), bytes) << size;
    }
}

TEST(MemoryStream, LoadFromFileFailsWithTheErrorAndKeepsWhatItHeld)
{
    ScratchFolder folder;
    TMemoryStream kept;
    kept.Write("kept", 4);
    EXPECT_FALSE(kept.LoadFromFile(folder.Path() + "/missing"));
    EXPECT_EQ(GetLastError(), ERROR_FILE_NOT_FOUND);
    EXPECT_EQ(std::string(kept.Memory(), static_cast<std::size_t>(kept.Size())), "kept");
    // A folder opens but cannot be read.
    TMemoryStream stream;
    EXPECT_FALSE(stream.LoadFromFile(folder.Path()));
    EXPECT_NE(GetLastError(), 0u);
}
