/*
 * Checks how Library resolves a library's name and its exports, using a sample library whose two
 * functions add 1 and 2 to their argument, so the result tells which one was called. The first
 * test loads, looks up and frees; the second tries names that Load must refuse.
 */
#include "platform/proc/library.h"
#include "platform/proc/sysinfo.h"

#include <gtest/gtest.h>

#include <filesystem>

using namespace platform;

TEST(Library, LoadsFromTheProgramFolderAndFindsExactNames)
{
    Library lib;
    ASSERT_EQ(lib.Load("platform_dlsample.so"), 0u) << lib.LoadError();
    auto init = lib.GetProc<int (*)(int)>("_dll_initialize");
    ASSERT_NE(init, nullptr);
    EXPECT_EQ(init(1), 2);
    auto std_init = lib.GetProc<int (*)(int)>("std_dll_initialize");
    ASSERT_NE(std_init, nullptr);
    EXPECT_EQ(std_init(1), 3);

    // The lookup neither adds the leading underscore nor ignores case.
    EXPECT_EQ(lib.GetProcAddress("dll_initialize"), nullptr);
    EXPECT_EQ(GetLastError(), ERROR_PROC_NOT_FOUND);
    EXPECT_EQ(lib.GetProcAddress("_DLL_INITIALIZE"), nullptr);

    Library by_path;
    EXPECT_EQ(by_path.Load(GetProgramFolder() + "/platform_dlsample.so"), 0u);
    lib.Free();
    EXPECT_FALSE(lib.Loaded());
    EXPECT_EQ(lib.GetProcAddress("_dll_initialize"), nullptr);
}

TEST(Library, NeverSearchesTheLoadersPaths)
{
    Library lib;
    // A system library by its bare name is not looked up along the loader's
    // paths: only the program folder counts.
    EXPECT_EQ(lib.Load("libm.so.6"), ERROR_MOD_NOT_FOUND);
    EXPECT_FALSE(lib.LoadError().empty());
    // An absolute path may name folders; a relative name containing one is already invalid as a
    // name.
    EXPECT_EQ(lib.Load("sub/platform_dlsample.so"), ERROR_INVALID_NAME);
    EXPECT_EQ(lib.Load("../testbin/platform_dlsample.so"), ERROR_INVALID_NAME);
    EXPECT_EQ(lib.Load(""), ERROR_INVALID_NAME);
    EXPECT_EQ(lib.Load("/nonexistent/platform_dlsample.so"), ERROR_MOD_NOT_FOUND);
    EXPECT_FALSE(lib.Loaded());
}
