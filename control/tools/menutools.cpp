/*
 * Carries out the menu commands and leaves the showing to the caller: most functions return a
 * text, which is empty when there is nothing to tell. The switches share one registry writer.
 * Commands that open something go through platform::ShellExecute, where a result above 32 is
 * success and lower ones are turned into text, mostly by HandOverText. The login start has no
 * stored flag: the existence of the autostart file is its state. Paths are held in code page 1253
 * and converted where they meet the environment, std::filesystem or the entry's text.
 */
#include "control/tools/menutools.h"

#include "platform/base/text.h"
#include "platform/fs/filefind.h"
#include "platform/fs/fileops.h"
#include "platform/fs/fspath.h"
#include "platform/proc/proclist.h"
#include "platform/proc/shellexec.h"
#include "platform/registry/registry.h"
#include "platform/fs/searchpath.h"
#include "support/documents/pdflib.h"
#include "support/environ/environ.h"
#include "support/text/pathnames.h"

#include <cstdio>
#include <cstdlib>
#include <ctime>
#include <exception>
#include <filesystem>
#include <fstream>

namespace menutools {

namespace {

constexpr const char* kAutostartName = "Tesk Orvik.desktop";

// Writes one value into the settings key (made when missing).
std::string WriteSwitch(const cENVIRON& env, const char* name, bool on)
{
    // A refused open and an exception from the registry both end as a returned text, so callers
    // have one kind of failure to handle.
    try {
        platform::TRegistry reg;
        reg.SetRootKey(platform::HKEY_LOCAL_MACHINE);
        if (!reg.OpenKey("\\" + env.RegBase, true))
            return "Could not open registry!";
        reg.WriteBool(name, on);
    } catch (const std::exception& e) {
        return e.what();
    }
    return {};
}

// Paths in the program are code page 1253 bytes; std::filesystem::u8path and the desktop entry
// need UTF-8.
std::string Sys(const std::string& path)
{
    return platform::Cp1253ToUtf8(path);
}

// A value of the desktop entry's Exec key: quoted, with the characters
// that the quotes do not protect escaped, and "%" doubled (the key's field
// codes start with it).
std::string ExecArgument(const std::string& text)
{
    std::string out = "\"";
    // For example, /opt/50%/a$b becomes "/opt/50%%/a\$b", with the quotes as part of the result.
    for (char c : text) {
        if (c == '"' || c == '`' || c == '$' || c == '\\')
            out += '\\';
        if (c == '%')
            out += '%';
        out += c;
    }
    return out + "\"";
}

// A plain value of the desktop entry: no line breaks; backslashes escaped.
std::string EntryValue(const std::string& text)
{
    std::string out;
    for (char c : text) {
        // A line break would end the value, and the rest would be read as a line of its own in the
        // entry.
        if (c == '\n' || c == '\r')
            continue;
        if (c == '\\')
            out += '\\';
        out += c;
    }
    return out;
}

} // namespace

std::string CaptureFolder(const cENVIRON& env)
{
    return platform::WideTo1253(env.Settings()->TempAscii) + "/Capture";
}

// The flag in memory is switched first and the registry written last. A returned error therefore
// speaks of the registry only; the flag has already changed by then.
std::string SetCapture(cENVIRON& env, bool on)
{
    env.UpdateSettings([on](cSETTINGS& s) { s.Capture = on; });
    const std::string folder = CaptureFolder(env);
    if (on && !platform::DirectoryExists(folder))
        platform::ForceDirectories(folder);
    return WriteSwitch(env, "Capture", on);
}

std::string SetAcceptTcp(const cENVIRON& env, bool on)
{
    return WriteSwitch(env, "AcceptTcp", on);
}

std::string OpenCaptureCatalog(const cENVIRON& env)
{
    const std::string folder = CaptureFolder(env);
    // Tested first so that a missing folder gets its own message and not a shell error number.
    if (!platform::DirectoryExists(folder))
        return "Folder does not exist: " + folder;
    return HandOverText(platform::ShellExecute(folder, "", ""), "", "file manager", folder);
}

std::string AutostartEntry()
{
    std::string base;
    // Only an absolute path is accepted; a relative or empty XDG_CONFIG_HOME is passed over and
    // HOME is tried. With only HOME=/home/op set, the result is /home/op/.config/autostart/Tesk
    // Orvik.desktop.
    if (const char* config = std::getenv("XDG_CONFIG_HOME"); config && *config == '/')
        base = config;
    else if (const char* home = std::getenv("HOME"); home && *home == '/')
        base = std::string(home) + "/.config";
    if (base.empty())
        return {};
    return platform::Utf8ToCp1253(base) + "/autostart/" + kAutostartName;
}

// Only the program path goes inside the quotes of Exec; " /start" stays outside them so that it
// arrives as a separate argument.
std::string AutostartText(const std::string& program_path, const std::string& folder)
{
    return "[Desktop Entry]\n"
           "Type=Application\n"
           "Name=Tesk Orvik\n"
           "Comment=Tesk Orvik\n"
           "Exec=" + Sys(ExecArgument(program_path)) + " /start\n"
           "Path=" + Sys(EntryValue(folder)) + "\n"
           "Terminal=false\n";
}

// A false result has two meanings, told apart by message: empty means that there is no entry,
// filled means that no folder could be named. SetStartOnLogin tests message for this, so it is
// cleared at the start.
bool StartsOnLogin(std::string& message)
{
    message.clear();
    const std::string entry = AutostartEntry();
    if (entry.empty()) {
        message = "SHGetFolderPath() failed!";
        return false;
    }
    return platform::FileExists(entry);
}

// Acts only when the wanted state differs from the present one. An entry that exists already is
// left as it is, even if program_path or folder differ from what it holds.
std::string SetStartOnLogin(bool on, const std::string& program_path, const std::string& folder)
{
    std::string message;
    const bool exists = StartsOnLogin(message);
    if (!message.empty())
        return message;
    const std::string entry = AutostartEntry();
    if (on && !exists) {
        namespace fs = std::filesystem;
        const fs::path path = fs::u8path(Sys(entry));
        std::error_code ec;
        // The error code form does not throw, and its result is not needed here: without the
        // folder the temporary file cannot be opened, and that is told below.
        fs::create_directories(path.parent_path(), ec);
        // The text is written under another name in the same folder and then renamed, so that the
        // desktop never finds a half-written entry under the real name.
        const fs::path temp = path.parent_path() / ".Tesk Orvik.desktop.new";
        {
            std::ofstream out(temp, std::ios::binary | std::ios::trunc);
            out << AutostartText(program_path, folder);
            // Buffered text may fail only when it reaches the disk, so it is flushed before the
            // stream is tested. The end of the block closes the file before the rename.
            out.flush();
            if (!out)
                return "Cannot create file \"" + entry + "\".";
        }
        fs::rename(temp, path, ec);
        if (ec) {
            fs::remove(temp, ec);
            return "Cannot create file \"" + entry + "\".";
        }
    } else if (!on && exists) {
        if (const platform::DWORD error = platform::DeleteFile(entry))
            return platform::ErrorText(error);
    }
    return {};
}

// Formats the up time as days.hours:minutes:seconds. With start 1000 and now 94784 the difference
// is 93784 seconds: one day, and 7384 seconds left, which gives "1.02:03:04".
std::string UpTimeLine(const std::string& name, std::uint32_t pid, std::int64_t start, std::int64_t now)
{
    char started[32] = "?";
    const std::time_t t = static_cast<std::time_t>(start);
    std::tm local{};
    // A start of 0 or less counts as unknown: the "?" stays and the up time is zero.
    if (start > 0 && localtime_r(&t, &local))
        std::strftime(started, sizeof started, "%Y-%m-%d %H:%M:%S", &local);
    // If the clock was set back after the process started, now lies before start; the up time is
    // then zero, not negative.
    std::int64_t up = start > 0 && now >= start ? now - start : 0;
    const std::int64_t days = up / 86400;
    up %= 86400;
    char uptime[48];
    std::snprintf(uptime, sizeof uptime, "%lld.%02lld:%02lld:%02lld", static_cast<long long>(days),
                  static_cast<long long>(up / 3600), static_cast<long long>(up / 60 % 60),
                  static_cast<long long>(up % 60));
    return name + "  pid " + std::to_string(pid) + "  started " + started + "  up " + uptime;
}

std::vector<std::string> UpTimes()
{
    std::vector<std::string> lines;
    std::vector<platform::TProcessEntry> processes;
    if (const platform::DWORD error = platform::ListProcesses(processes)) {
        lines.push_back(std::string("Could not read the process table: ") + platform::ErrorText(error));
        return lines;
    }
    // Taken once, so that all lines are measured against the same moment.
    const std::int64_t now = static_cast<std::int64_t>(std::time(nullptr));
    // The outer loop fixes the order of the lines by program, whatever the order of the process
    // table. A program with several processes gets a line for each.
    for (const char* name : {"orvikex", "orvikdb", "orviklis", "orvikcpy"}) {
        bool found = false;
        for (const platform::TProcessEntry& p : processes) {
            if (p.Name == name) {
                lines.push_back(UpTimeLine(name, p.Pid, p.StartTime, now));
                found = true;
            }
        }
        if (!found)
            lines.push_back(std::string(name) + "  does not run");
    }
    return lines;
}

std::string ShellResultText(int result)
{
    if (result > 32)
        return {};
    if (result == 2)
        return "The specified file was not found.";
    if (result == 3)
        return "The specified path was not found.";
    return "Unknown system error " + std::to_string(result);
}

// The same number means different things with and without a program. Result 2 with a program named
// says that this program was not found; with program empty it concerns the target and becomes "The
// specified file was not found." There a missing opener shows as SE_ERR_NOASSOC instead.
std::string HandOverText(int result, const std::string& program, const char* viewer, const std::string& target)
{
    if (result > 32)
        return {};
    // The program handed to, or the desktop's opener for a document or a
    // folder, is not there.
    const bool missing = program.empty() ? result == platform::SE_ERR_NOASSOC
                                         : result == static_cast<int>(platform::ERROR_FILE_NOT_FOUND);
    if (missing)
        return (program.empty() ? std::string(kOpener) : program) + " is not installed: no " + viewer +
               " can open " + target + ".";
    if (!program.empty())
        return "ShellExecute error " + std::to_string(result);
    return ShellResultText(result);
}

std::string LaunchExplorer()
{
    const char* home = std::getenv("HOME");
    // Without a usable HOME the file manager opens at the root folder.
    const std::string folder = home && *home ? platform::Utf8ToCp1253(home) : std::string("/");
    const int result = platform::ShellExecute(folder, "", "");
    // Only a missing opener takes the shared text; other failures keep this command's own wording.
    if (result == platform::SE_ERR_NOASSOC)
        return HandOverText(result, "", "file manager", folder);
    if (result <= 32)
        return "CreateProcess() failed, error " + std::to_string(result);
    return {};
}

std::string DevicesAndPrinters()
{
    // Looked up before it is started, so that a machine without the program goes on to the web
    // page instead of reporting an error.
    if (!platform::SearchProgramPath("system-config-printer").empty())
        return HandOverText(platform::ShellExecute("system-config-printer", "", ""), "system-config-printer",
                            "printer settings program", "the printers");
    const std::string page = "http://localhost:631/printers/";
    const int result = platform::ShellExecute(kOpener, page, "");
    // Reached only after the settings program was not found either, so the message names both.
    // Other results take the common text, with the opener as the program.
    if (result == static_cast<int>(platform::ERROR_FILE_NOT_FOUND))
        return std::string("Neither system-config-printer nor ") + kOpener +
               " is installed: no printer settings program or web browser can open " + page + ".";
    return HandOverText(result, kOpener, "web browser", page);
}

std::string HelpContents(const std::string& program_folder)
{
    const std::string help = program_folder + "/help.htm";
    return HandOverText(platform::ShellExecute(help, "", ""), "", "help viewer (web browser)", help);
}

std::string LogFilesOpen(const cENVIRON& env)
{
    return HandOverText(platform::ShellExecute(env.DataDir, "", ""), "", "file manager", env.DataDir);
}

bool ReadPdfText(const std::string& file, int option, std::string& text)
{
    return ExtractPdfText(platform::WideFrom1253(file), text, option, 0);
}

std::string PdfTargetOf(const std::string& file)
{
    return ChangeFileExt(file, ".pdf");
}

std::string ConvertPostscript(cENVIRON& env, const std::string& file, bool open_result)
{
    // The target of a ".pdf" file would be the file itself, so the conversion would write over its
    // own source. The comparison ignores case, so "A.PDF" is refused too.
    if (platform::AnsiSameText(ExtractFileExt(file), ".pdf"))
        return "Can not open a PDF file!";
    const std::string target = PdfTargetOf(file);
    if (!env.convert_ps2pdf(file, target))
        return "Convertion to PDF failed!";
    // The conversion has succeeded by now; the steps below only concern opening the result, and an
    // error from them leaves the PDF in place.
    if (!open_result)
        return {};
    const int result = platform::ShellExecute(target, "", "");
    if (result == platform::SE_ERR_NOASSOC)
        return HandOverText(result, "", "PDF viewer", target);
    if (result <= 32)
        return "Unknown system error " + std::to_string(result);
    return {};
}

} // namespace menutools
