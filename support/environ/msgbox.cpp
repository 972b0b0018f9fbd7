/*
 * Puts a text before the operator, or into a log when the application has no presenter to show it,
 * and answers small questions about the machine and file versions. Every ShowMsgBox overload ends
 * in the one that takes an owner, which tries the hook, then the presenter, then the log.
 * ShowMessage goes its own way past the hook.
 */
#include "support/environ/msgbox.h"

#include "platform/proc/eventlog.h"
#include "platform/proc/progname.h"
#include "platform/proc/sysinfo.h"
#include "support/text/charconv.h"
#include "support/environ/environ.h"

#include <cstdio>

MsgBoxHookFn MsgBoxHook = nullptr;

namespace {

// Boxes can be raised while no environment exists, so the event log takes the text then.
void LogUnshown(const std::string& line)
{
    if (TheEnviron)
        LogToEnviron(line);
    else
        WriteEventLog(line);
}

} // namespace

int ShowMsgBox(const std::string& text, unsigned flags)
{
    return ShowMsgBox(nullptr, text, flags);
}

int ShowMsgBox(platform::HWND owner, const std::string& text, unsigned flags)
{
    std::string shown = text;
    // Text of up to 1024 bytes passes whole; a longer one keeps its first 1000 and gains 15 bytes
    // of dots, so 3000 bytes become 1015. The hook, the presenter and the log all get this cut
    // text.
    if (shown.size() > 1024) {
        shown.resize(1000);
        shown += "\r\n...\r\n...\r\n...";
    }
    platform::Application& app = platform::App();
    const std::string& caption = app.Title;
    if (!owner)
        owner = app.MainWindow;
    if (MsgBoxHook)
        return MsgBoxHook(owner, shown.c_str(), caption.c_str(), flags);
    if (app.Presenter)
        return app.Presenter(owner, shown, caption, flags);
    // No desktop: nobody could answer a box, so the text goes to the log
    // rather than blocking the program.
    LogUnshown("MessageBox " + caption + ": " + shown);
    return platform::DefaultButton(flags);
}

void ShowMessage(const std::string& text)
{
    platform::Application& app = platform::App();
    if (app.Presenter) {
        app.Presenter(app.MainWindow, text, app.Title, platform::MB_OK);
        return;
    }
    LogUnshown("Message " + app.Title + ": " + text);
}

int ShowMsgBox(const std::ostringstream& text, unsigned flags)
{
    return ShowMsgBox(text.str(), flags);
}

void WriteEventLog(const std::string& text)
{
    platform::ReportEvent(platform::ProgramFileName(), text);
}

// Decided by a fixed list of machine names; a name outside it, such as "i686", gives false.
bool IsOs64Bit()
{
    const std::string m = platform::GetMachineType();
    return m == "x86_64" || m == "aarch64" || m == "ppc64le" || m == "s390x" || m == "riscv64";
}

void GetFileVersionText(const std::u16string* file, std::string& text)
{
    // Set first, because both error paths build on it: a file without version information leaves
    // it as it is, another error appends its number.
    text = "Undefined";
    std::string name = (file && !file->empty()) ? WideToAnsi(*file) : platform::GetProgramPath();
    platform::FileVersion v;
    platform::DWORD err = platform::ReadFileVersion(name, v);
    if (err == platform::ERROR_RESOURCE_TYPE_NOT_FOUND) // no version information in the file
        return;
    if (err != 0) {
        char buf[32];
        std::snprintf(buf, sizeof buf, ", error %ul", static_cast<unsigned>(err));
        text += buf;
        return;
    }
    text = FileVersionText(v);
}

std::string FileVersionText(const platform::FileVersion& version)
{
    char text[64];
    std::snprintf(text, sizeof text, "%d.%d.%d.%d", version.part[0], version.part[1], version.part[2],
                  version.part[3]);
    return text;
}
