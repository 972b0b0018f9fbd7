// The small tools of the main window's menus: the machine-wide switches
// "Capture" and "Accept TCP/IP requests", the capture folder, the start at
// login, the up times of the worker programs, the shell shortcuts (file
// manager, printer settings, help page, log folder), the PDF text reader
// and the PostScript conversion. Each returns what the operator is told
// (empty: nothing to tell); the window shows it and tells the workers to
// reload where the step asks.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

class cENVIRON;

namespace menutools {

// The capture folder: the spool root and "/Capture".
std::string CaptureFolder(const cENVIRON& env);

// "Capture": the flag takes on; the capture folder is made when the flag
// is on and the folder is missing; "Capture" is written into the settings
// key. Empty when written (the caller tells the workers); "Could not open
// registry!" or the error's text otherwise.
std::string SetCapture(cENVIRON& env, bool on);
// "Accept TCP/IP requests": writes "AcceptTcp"; the control program's own
// settings stay. Errors as SetCapture.
std::string SetAcceptTcp(const cENVIRON& env, bool on);

// "Open capture catalog": opens the folder through the desktop; "Folder
// does not exist: " and the folder when it is missing.
std::string OpenCaptureCatalog(const cENVIRON& env);

// "Start on User Login": the desktop's autostart entry "Tesk Orvik.desktop"
// in the user's autostart folder ($XDG_CONFIG_HOME/autostart, else
// ~/.config/autostart), which starts the control program with "/start".
// AutostartEntry is empty when no such folder can be named.
std::string AutostartEntry();
// The entry's text for the program's path and folder.
std::string AutostartText(const std::string& program_path, const std::string& folder);
// Whether the entry exists; message gets "SHGetFolderPath() failed!" when
// there is no folder to look in.
bool StartsOnLogin(std::string& message);
// Writes (on, and missing) or removes (off, and present) the entry; what
// to tell.
std::string SetStartOnLogin(bool on, const std::string& program_path, const std::string& folder);

// "Up times": one line per running worker program (orvikex, orvikdb,
// orviklis, orvikcpy), read from the process table: its name, process id,
// start time and how long it has run. A program that does not run gets a
// line saying so.
std::vector<std::string> UpTimes();
// One line of it, for a process that started at start (seconds since
// 1970) and now is now.
std::string UpTimeLine(const std::string& name, std::uint32_t pid, std::int64_t start, std::int64_t now);

// A shell result as the menus tell it: 2 "The specified file was not
// found.", 3 "The specified path was not found.", any other of 32 or less
// "Unknown system error " and the number; above 32 nothing.
std::string ShellResultText(int result);

// The program that hands documents, folders and web pages to the desktop's
// programs for them.
inline constexpr const char* kOpener = "xdg-open";

// What the menus tell when target was handed to an outside program: nothing
// when it went. When that program is not installed (program, run by name,
// was not found; for a document or folder, program empty, the desktop's
// opener was not), the missing program and what it would have opened:
// "xdg-open is not installed: no file manager can open /home/op." viewer
// names the kind of program. Any other failure: "ShellExecute error " and
// the number for a program, ShellResultText for a document.
std::string HandOverText(int result, const std::string& program, const char* viewer, const std::string& target);

// "Launch Explorer": the desktop's file manager on the user's home folder.
std::string LaunchExplorer();
// "Devices and Printers": the system's printer settings program when there
// is one, else the scheduler's web page.
std::string DevicesAndPrinters();
// "Contents": help.htm of the program folder. "Log files (open)": the data
// and log folder.
std::string HelpContents(const std::string& program_folder);
std::string LogFilesOpen(const cENVIRON& env);

// "Read PDF": the file's text by the option; false when it cannot be
// extracted (the caller shows "Error for method " and the option).
bool ReadPdfText(const std::string& file, int option, std::string& text);

// "Convert postscript": refuses a ".pdf" file ("Can not open a PDF
// file!"), converts the file into the PDF of the same name beside it and
// opens that; "Convertion to PDF failed!" when Ghostscript did not make it.
std::string ConvertPostscript(cENVIRON& env, const std::string& file, bool open_result = true);
// The target of a conversion: the file with its extension changed to
// ".pdf".
std::string PdfTargetOf(const std::string& file);

} // namespace menutools
