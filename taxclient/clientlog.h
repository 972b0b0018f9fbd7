// The spooler client's own day log, its request capture and its settings.
//
// The library keeps a day log of its own, apart from the programs' logs,
// in "Tesk Marlov/ztaxapi" under the machine's common application data
// folder: one file "dll<yyyymmdd>.txt" per day, appended to by every
// process that loaded the library, one line "<program> <thread>
// hh:mm:ss.mmm <text>" each. When the tax-signing spooler's registry key
// asks for it, every request is captured into a pair of files in the same
// folder before it goes out; the capture files are readable by their owner
// alone, as they hold what was sent.
//
// Settings, read anew for every request, under HKEY_LOCAL_MACHINE
// "SOFTWARE\Tesk Marlov\LevySpooler\zTaxDll" (REG_DWORD values; a missing
// value or one of another type keeps the default):
//   NeedCapture     non-zero: capture every request (default 0)
//   MaxReplyLength  the longest reply written to a reply file, in bytes
//                   (default 256 MiB); a reply into a buffer is bounded by
//                   the buffer
//   MaxWaitSeconds  how long a step waits on the peer when the caller gave
//                   no time limit (default 300)
#pragma once

#include "platform/base/time.h"
#include "platform/fs/file.h"

#include <cstdint>
#include <string>

namespace ztax {

// The client log folder: "<common application data>/Tesk Marlov/ztaxapi".
// Set when the library is loaded; an empty folder turns the log off.
void SetLogFolder(const std::string& folder);
std::string LogFolder();
// The folder the library uses when it is loaded.
std::string DefaultLogFolder();

// Appends one line to the day log; loses it silently when the folder, the
// file or its lock cannot be had. Any thread may call it.
void ClientLog(const std::string& text);
// The same at a given local time (whose date picks the day file).
void ClientLogAt(const platform::SYSTEMTIME& now, const std::string& text);
// printf-style form of ClientLog.
void ClientLogF(const char* format, ...) __attribute__((format(printf, 1, 2)));

// The process-wide verbose flag: off at load, switched on by a request
// without a string id, never off again.
void SetVerbose();
bool Verbose();

struct ClientSettings {
    bool NeedCapture = false;
    std::uint32_t MaxReplyLength = 256u * 1024u * 1024u;
    std::uint32_t MaxWaitSeconds = 300;
};
// The settings in the registry now.
ClientSettings ReadClientSettings();
bool ReadNeedCapture();

// Makes the pair "<tick>_<n>.bin" and "<tick>_<n>.txt" in the log folder,
// n the first of 0 to 999 whose ".bin" does not exist yet; both open for
// writing, owner only. False, and none open, when the folder cannot be
// made, all 1000 names are taken or the ".txt" cannot be made (the ".bin"
// then stays, empty).
bool OpenCaptureFiles(platform::FileHandle& bin, platform::FileHandle& txt);

} // namespace ztax
