/*
 * Checks that SafeFileNameComponent turns any of a table of hostile or odd names into one bounded,
 * non-empty file name, and leaves ordinary names alone.
 */
#include "platform/fs/safename.h"
#include "platform/base/text.h"

#include <gtest/gtest.h>

using platform::SafeFileNameComponent;

TEST(SafeFileNameComponent, NeverLeavesItsFolder)
{
    // "../../etc/passwd" shows the rules together: separators become "_", leading dots go and dot
    // runs shrink to one, giving "_._etc_passwd". A name with nothing left becomes "_".
    struct Case {
        std::string in;
        std::string out;
    } cases[] = {
        {"ABC123", "ABC123"},
        {"invoice 7.pdf", "invoice 7.pdf"},
        {"../../etc/passwd", "_._etc_passwd"},
        {"..\\..\\boot.ini", "_._boot.ini"},
        {"/abs/path.pdf", "_abs_path.pdf"},
        {".hidden", "hidden"},
        {" . .x", "x"},
        {"a..b...c", "a.b.c"},
        {"..", "_"},
        {".", "_"},
        {"", "_"},
        {std::string("tab\there\nnl\x7f", 12), "tab_here_nl_"},
    };
    for (const Case& c : cases)
        EXPECT_EQ(SafeFileNameComponent(c.in), c.out) << c.in;

    // Greek names pass unchanged (1253 bytes).
    const std::string greek = platform::G("Τιμολόγιο 12.pdf");
    EXPECT_EQ(SafeFileNameComponent(greek), greek);
    // Bounded length.
    EXPECT_EQ(SafeFileNameComponent(std::string(500, 'n')).size(), platform::SAFE_NAME_MAX);
    EXPECT_EQ(SafeFileNameComponent("abcdef", 3), "abc");
}
