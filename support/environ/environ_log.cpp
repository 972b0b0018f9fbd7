// The day log, its queue for the log service, the fiscal-forwarding file
// and the purge of old day logs.
#include "support/environ/environ.h"

#include "platform/fs/file.h"
#include "platform/fs/filefind.h"
#include "platform/fs/fileops.h"
#include "platform/proc/progname.h"
#include "platform/base/text.h"
#include "support/text/autolock.h"
#include "support/environ/fileex.h"
#include "support/environ/logforward.h"
#include "support/environ/logstream.h"
#include "support/environ/msgbox.h"
#include "support/environ/profiler.h"

#include <cstdio>
#include <vector>

// Writes stamped lines to one log file per day, puts them in a queue, keeps a separate log for
// fiscal forwarding and deletes old day logs. The LogMessage overloads end in LogMessageAt, which
// appends to the file through AppendDayLogLine and then queues the finished line; LogMessages does
// the same for a batch. A line whose file could not be opened or locked is not queued. Queueing
// begins once StartLogForwarder has created LogLock, and LogEafdssFwd needs LogEafdssLock to be
// set before it writes to its own file.
platform::TCriticalSection* LogEafdssLock = nullptr;

namespace {

bool BeginsWithNoCase(const std::string& text, const char* prefix)
{
    // Just the text is lowered, so a prefix with a capital letter would not match; the table in
    // ProgramLetterOf has to stay in lower case.
    std::string lower = platform::AnsiLowerCase(text);
    return lower.compare(0, std::char_traits<char>::length(prefix), prefix) == 0;
}

// "hh:mm:ss.mmm L " of a log line.
std::string LinePrefix(const platform::SYSTEMTIME& now)
{
    char prefix[32];
    std::snprintf(prefix, sizeof prefix, "%02d:%02d:%02d.%03d %c ", now.wHour, now.wMinute,
                  now.wSecond, now.wMilliseconds, ProgramLetter());
    return prefix;
}

// Line breaks and tabs become blanks, runs of blanks one blank.
std::string FilterLogText(const char* text)
{
    std::string out;
    for (const char* p = text; *p; ++p) {
        char c = (*p == '\r' || *p == '\n' || *p == '\t') ? ' ' : *p;
        // A blank is dropped when the output already ends in one, so "a", a line break, a tab and
        // "b" give "a b". One leading blank survives, because out is still empty when it arrives.
        if (c == ' ' && !out.empty() && out.back() == ' ')
            continue;
        out += c;
    }
    return out;
}

bool IsDayLogName(const std::string& name, const std::string& ext)
{
    // The length test comes first so that the loop can index eight characters without running past
    // the end. With ".log", "20240131.log" passes (12 = 8 + 4); whether the digits form a real
    // date is not tested.
    if (name.size() != 8 + ext.size())
        return false;
    for (int i = 0; i < 8; ++i) {
        if (name[i] < '0' || name[i] > '9')
            return false;
    }
    return platform::AnsiSameText(name.substr(8), ext);
}

} // namespace

char ProgramLetterOf(const std::string& program_file_name)
{
    // The dot ends each prefix, so "orviklis.exe" does not match "orvik." and the order of the
    // rows does not matter.
    static const struct {
        const char* prefix;
        char letter;
    } table[] = {
        {"orvik.", 'F'}, {"orviklis.", 'L'}, {"orvikex.", 'X'}, {"orvikdb.", 'D'}, {"orvikcpy.", 'C'},
    };
    for (const auto& row : table) {
        if (BeginsWithNoCase(program_file_name, row.prefix))
            return row.letter;
    }
    return 'U';
}

char ProgramLetter()
{
    static const char letter = ProgramLetterOf(platform::ProgramFileName());
    return letter;
}

void cENVIRON::LogMessage(const std::string& text)
{
    LogMessage(text.c_str());
}

void cENVIRON::LogMessage(const std::ostringstream& stream)
{
    LogMessage(stream.str());
}

void cENVIRON::LogMessage(const char* text)
{
    if (!text)
        return;
    LogMessageAt(platform::GetLocalTime(), text);
}

bool AppendDayLogLine(const std::string& folder, const platform::SYSTEMTIME& now, const char* text,
                      std::string* written)
{
    std::vector<std::string> lines;
    // A null text becomes an empty one, so a line with just the stamp is still written. One text
    // in gives one line out, which makes front() valid below.
    if (!AppendDayLogLines(folder, now, {text ? text : ""}, &lines))
        return false;
    if (written)
        *written = lines.front();
    return true;
}

// Builds the lines before opening the file and writes them as one block under one lock, so a batch
// stays together and shares one time. False means that the file could not be opened or locked;
// written may already hold the lines by then, so callers test the result before using them.
bool AppendDayLogLines(const std::string& folder, const platform::SYSTEMTIME& now,
                       const std::vector<std::string>& texts, std::vector<std::string>* written)
{
    const std::string prefix = LinePrefix(now);
    std::string block;
    for (const std::string& text : texts) {
        const std::string line = prefix + FilterLogText(text.c_str());
        block += line + "\r\n";
        if (written)
            written->push_back(line);
    }

    char day[32];
    // The day is taken from now, not from the clock, so a line stamped just before midnight still
    // goes to the file of its own day.
    std::snprintf(day, sizeof day, "/%04d%02d%02d.log", now.wYear, now.wMonth, now.wDay);
    cFILEEX file(folder + day, platform::GENERIC_READ | platform::GENERIC_WRITE,
                 platform::FILE_SHARE_READ | platform::FILE_SHARE_WRITE, platform::OPEN_ALWAYS,
                 platform::FILE_FLAG_SEQUENTIAL_SCAN | platform::FILE_FLAG_GROUP_SHARED);
    if (file.IsInvalid()) {
        // Errors in here go to the event log, because LogMessage would lead back into this
        // function and the same file.
        WriteEventLog("Failed to open Logbook, error " + UIntToStr(file.LastError));
        return false;
    }
    // The first 10 bytes are the day file's lock between all writers.
    if (!file.Lock(10, 3000)) {
        WriteEventLog("Failed to lock Logbook, error " + UIntToStr(file.LastError));
        return false;
    }
    // The seek has to follow the lock: another writer may have lengthened the file while this one
    // waited.
    if (!file.Seek(0, platform::FILE_END))
        WriteEventLog("Failed to move inside Logbook, error " + UIntToStr(file.LastError));
    else if (!file.Write(block))
        WriteEventLog("Failed to update Logbook, error " + UIntToStr(file.LastError));
    return true;
}

void cENVIRON::LogMessages(const std::vector<std::string>& texts)
{
    if (texts.empty())
        return;
    const platform::SYSTEMTIME now = platform::GetLocalTime();
    std::vector<std::string> lines;
    if (AppendDayLogLines(DataDir, now, texts, &lines))
        for (const std::string& line : lines)
            QueueLogLine(now, line);
}

void cENVIRON::LogMessageAt(const platform::SYSTEMTIME& now, const char* text)
{
    // Tested here because AppendDayLogLine would turn a null text into an empty line.
    if (!text)
        return;
    std::string line;
    if (AppendDayLogLine(DataDir, now, text, &line))
        QueueLogLine(now, line);
}

void cENVIRON::QueueLogLine(const platform::SYSTEMTIME& now, const std::string& line)
{
    // Before StartLogForwarder has run there is no lock, and lines go to the day log without being
    // queued.
    if (!LogLock)
        return;
    cAUTOLOCK hold(LogLock.get(), "cENVIRON::LogMessage");
    LogQueue.Push(LinePrefix(now), line, LogQueueLimit);
}

// The text in what brings its own blanks: 5, " while opening file " and "/d/a.dat" give "Error 5
// while opening file /d/a.dat".
void cENVIRON::LogFileError(platform::DWORD error, const char* what, const std::string& path)
{
    LogMessage("Error " + std::to_string(error) + what + path);
}

void cENVIRON::LogEafdssFwd(const std::ostringstream& stream)
{
    LogEafdssFwd(stream.str());
}

void cENVIRON::LogEafdssFwd(const std::string& text)
{
    platform::SYSTEMTIME now = platform::GetLocalTime();
    char stamp[48];
    // The stamp carries the date because this file is not split by day. Unlike in the day log,
    // line breaks inside the text are kept.
    std::snprintf(stamp, sizeof stamp, "%04d-%02d-%02d %02d:%02d:%02d.%03d ", now.wYear, now.wMonth,
                  now.wDay, now.wHour, now.wMinute, now.wSecond, now.wMilliseconds);
    std::string entry = stamp + std::string(text.c_str()) + "\r\n";

    // Without the lock the entry is dropped and the day log gets a note instead.
    if (!LogEafdssLock) {
        LogMessage("csL2 found NULL");
        return;
    }
    cAUTOLOCK hold(LogEafdssLock, "cENVIRON::LogEafdssFwd");
    cFILEEX file(DataDir + "/EafdssFwd.log", platform::GENERIC_WRITE, platform::FILE_SHARE_READ,
                 platform::OPEN_ALWAYS, platform::FILE_FLAG_SEQUENTIAL_SCAN | platform::FILE_FLAG_GROUP_SHARED);
    if (file.IsInvalid() || !file.Seek(0, platform::FILE_END))
        return;
    file.Write(entry);
}

// Judges age by the last write time, not by the date in the name; a file written exactly at
// cut_off is deleted too. A null folder means DataDir, and a null or empty ext means ".log".
void cENVIRON::ClearOldLogs(const char* folder, const char* ext, platform::TDateTime cut_off)
{
    cPROFILER profiler(std::string("cENVIRON::ClearOldLogs for ") + (folder ? folder : "NULL"), 1000);

    // Only day logs directly in the log folder: never a walk through the
    // folders around it.
    std::string dir = folder ? folder : DataDir;
    if (dir.empty() || dir.back() != '/')
        dir += '/';
    const std::string extension = (ext && *ext) ? ext : ".log";
    const std::string pattern = dir + "*.*";

    std::vector<platform::FileInfo> entries;
    platform::DWORD err = platform::FindFiles(pattern, entries);
    if (err != 0) {
        // Finding nothing to delete is normal and is not logged.
        if (err != platform::ERROR_FILE_NOT_FOUND && err != platform::ERROR_PATH_NOT_FOUND) {
            std::ostringstream os;
            os << CLR("cENVIRON::ClearOldLogs") << "FindFirstFile(" << pattern << ") error " << err;
            LogMessage(os);
        }
        return;
    }
    for (const platform::FileInfo& entry : entries) {
        if (entry.IsFolder() || !IsDayLogName(entry.Name, extension))
            continue;
        platform::FILETIME local;
        platform::SYSTEMTIME st;
        platform::TDateTime written;
        // The file time is turned into local time before it is compared with cut_off. A file whose
        // time cannot be converted is kept.
        if (!platform::FileTimeToLocalFileTime(entry.LastWriteTime, local) ||
            !platform::FileTimeToSystemTime(local, st) || !platform::SystemTimeToDateTime(st, written))
            continue;
        if (written <= cut_off)
            platform::DeleteFile(dir + entry.Name);
    }
}

void cENVIRON::StartLogForwarder()
{
    // The lock is made before the thread, so the queue has its guard when the forwarder starts.
    // Each is created just when missing, so a second call changes nothing.
    if (!LogLock)
        LogLock = std::make_unique<platform::TCriticalSection>();
    if (!LogThread) {
        LogThread = std::make_unique<cLOGFORWARDER>(*this);
        LogThread->Resume();
    }
}

void LogToEnviron(const std::string& text)
{
    if (TheEnviron)
        TheEnviron->LogMessage(text);
}
