// Error texts: the system's text of the thread's last error, or "System
// error N", and the message box of the owner form.
#include "package/function/teskfunction.h"

#include "platform/fs/fileops.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace {

TEST(TeskErrorText, SilentFormAfterAFailedCallGivesThatCallsText)
{
    ASSERT_NE(platform::DeleteFile("/nonexistent-folder-of-the-test/x"), 0u);
    EXPECT_EQ(TTeskFunction::GetErrorMessage(12345), "The system cannot find the path specified.\r\n");
    ASSERT_NE(platform::CreateDirectory("/nonexistent-folder-of-the-test/a/b"), 0u);
    EXPECT_EQ(TTeskFunction::GetErrorMessage(-1), "The system cannot find the path specified.\r\n");
}

TEST(TeskErrorText, TextsByNumber)
{
    struct Case {
        platform::DWORD error;
        std::string text;
    };
    const std::vector<Case> cases = {
        {2, "The system cannot find the file specified.\r\n"},
        {5, "Access is denied.\r\n"},
        {0, "The operation completed successfully.\r\n"},
        {99999, "System error 99999"},
        {0xFFFFFFFFu, "System error -1"},
    };
    for (const auto& c : cases) {
        platform::SetLastError(c.error);
        EXPECT_EQ(TTeskFunction::GetErrorMessage(0), c.text) << c.error;
    }
}

struct ShownBox {
    platform::HWND owner = nullptr;
    std::string text;
    std::string caption;
    unsigned flags = 0;
    int count = 0;
};
ShownBox shown;

int RecordBox(platform::HWND owner, const std::string& text, const std::string& caption, unsigned flags)
{
    shown = {owner, text, caption, flags, shown.count + 1};
    return platform::IDOK;
}

TEST(TeskErrorText, MessageBoxFormShowsTheTextAsAnError)
{
    const platform::MessageBoxPresenter saved = platform::App().Presenter;
    platform::App().Presenter = RecordBox;
    shown = {};
    auto* owner = reinterpret_cast<platform::HWND>(0x1234);

    platform::SetLastError(5);
    EXPECT_EQ(TTeskFunction::GetErrorMessage(owner, "", 7), "Access is denied.\r\n");
    EXPECT_EQ(shown.count, 1);
    EXPECT_EQ(shown.owner, owner);
    EXPECT_EQ(shown.text, "Access is denied.\r\n");
    EXPECT_EQ(shown.caption, "Error");
    EXPECT_TRUE(shown.flags & platform::MB_ICONERROR);
    EXPECT_TRUE(shown.flags & platform::MB_SERVICE_NOTIFICATION);

    const std::string long_caption(1500, 'c');
    platform::SetLastError(99999);
    EXPECT_EQ(TTeskFunction::GetErrorMessage(owner, long_caption, 0), "System error 99999");
    EXPECT_EQ(shown.caption, std::string(1023, 'c'));

    // Without a message box of the application nothing is shown.
    platform::App().Presenter = nullptr;
    platform::SetLastError(2);
    EXPECT_EQ(TTeskFunction::GetErrorMessage(owner, "x", 0), "The system cannot find the file specified.\r\n");
    EXPECT_EQ(shown.count, 2);
    platform::App().Presenter = saved;
}

} // namespace
