/*
 * Checks the message box wrapper and the version text of program files. A hook stands in for the
 * real box and records what it was given, so length limits and captions can be compared. Without
 * the hook, and with no desktop, the wrapper must answer by itself with the default button. The
 * hook and its record are globals, so each use is wrapped in a guard.
 */
#include "platform/fs/fileversion.h"
#include "support/environ/msgbox.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <filesystem>
#include <fstream>

namespace {

struct Seen {
    std::string text, caption;
    unsigned flags = 0;
    int calls = 0;
} seen;

// Answers IDNO, which is not the default button of MB_YESNO, so the test can tell the hook's
// answer from the built-in one.
int hook(platform::HWND, const char* text, const char* caption, unsigned flags)
{
    seen.text = text;
    seen.caption = caption;
    seen.flags = flags;
    ++seen.calls;
    return platform::IDNO;
}

// Clears the record on entry and removes the hook on exit, also when the test returns early.
struct HookGuard {
    HookGuard() { MsgBoxHook = hook; seen = Seen(); }
    ~HookGuard() { MsgBoxHook = nullptr; }
};

} // namespace

TEST(MsgBox, LongTextsAreCutAtTheLimit)
{
    HookGuard guard;
    platform::App().Title = "Orvik";
    EXPECT_EQ(ShowMsgBox(std::string(1024, 'a'), platform::MB_YESNO), platform::IDNO);
    EXPECT_EQ(seen.text, std::string(1024, 'a'));
    EXPECT_EQ(seen.caption, "Orvik");
    EXPECT_EQ(seen.flags, static_cast<unsigned>(platform::MB_YESNO));

    // One character over 1024 cuts the text back to 1000 before the three dotted lines are added.
    ShowMsgBox(std::string(1025, 'b'), platform::MB_OK);
    EXPECT_EQ(seen.text, std::string(1000, 'b') + "\r\n...\r\n...\r\n...");
    std::ostringstream os;
    os << "from a stream " << 42;
    ShowMsgBox(os, platform::MB_OK);
    EXPECT_EQ(seen.text, "from a stream 42");
    EXPECT_EQ(seen.calls, 3);
}

TEST(MsgBox, WithoutADesktopTheDefaultButtonAnswers)
{
    struct Case { unsigned flags; int answer; };
    const Case cases[] = {
        {platform::MB_OK, platform::IDOK},
        {platform::MB_YESNO, platform::IDYES},
        {platform::MB_YESNO | platform::MB_DEFBUTTON2, platform::IDNO},
        {platform::MB_YESNOCANCEL | platform::MB_DEFBUTTON3, platform::IDCANCEL},
        {platform::MB_OKCANCEL | platform::MB_ICONWARNING, platform::IDOK},
        {platform::MB_RETRYCANCEL, platform::IDRETRY},
    };
    for (const auto& c : cases)
        EXPECT_EQ(ShowMsgBox("no desktop here", c.flags), c.answer) << c.flags;
}

TEST(FileVersion, ProgramFilesCarryTheirVersion)
{
    std::string text;
    // A null name asks for the running program's own version.
    GetFileVersionText(nullptr, text);
    platform::FileVersion v = platform::BuildVersion();
    char want[64];
    std::snprintf(want, sizeof want, "%d.%d.%d.%d", v.part[0], v.part[1], v.part[2], v.part[3]);
    EXPECT_EQ(text, want);

    auto dir = std::filesystem::temp_directory_path() / "orvik_fileversion_test";
    std::filesystem::create_directories(dir);
    auto plain = (dir / "plain.bin").string();
    std::ofstream(plain) << "no version in here";
    std::u16string wplain(plain.begin(), plain.end());
    GetFileVersionText(&wplain, text);
    EXPECT_EQ(text, "Undefined");

    std::u16string missing = u"/nonexistent/orvik.bin";
    GetFileVersionText(&missing, text);
    // 2 is the system's error number for a file that does not exist; a file without a version
    // gives plain "Undefined".
    EXPECT_EQ(text, "Undefined, error 2l");
    std::filesystem::remove_all(dir);
}
