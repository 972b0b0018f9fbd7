/*
 * Reads the output queue into rows and writes changed destinations back to the descriptions.
 * ListOutputQueue works from the disk alone and touches no object, so a worker thread can run it;
 * ApplyPass then merges its result into Rows. The operations on files take names instead of row
 * indexes, because a later pass may move or remove rows. Rows and Countdown have no lock, so the
 * methods that use them belong on one thread.
 */
#include "control/monitors/outprogress.h"

#include "control/monitors/filetimes.h"
#include "platform/base/stringlist.h"
#include "platform/base/text.h"
#include "platform/fs/file.h"
#include "platform/fs/filefind.h"
#include "platform/fs/fileops.h"
#include "platform/fs/privatefile.h"
#include "support/environ/logstream.h"
#include "support/text/pathnames.h"

#include <set>
#include <sstream>

namespace {

// Reads in blocks of 4096 bytes until a read gives none, which marks the end of the file. Other
// programs may have the file open for reading or writing meanwhile. When a read fails part way,
// bytes keeps what came before, so a caller must not use it after false.
bool ReadWhole(const std::string& path, std::string& bytes)
{
    platform::FileHandle file;
    if (file.Open(path, platform::GENERIC_READ, platform::FILE_SHARE_READ | platform::FILE_SHARE_WRITE,
                  platform::OPEN_EXISTING) != platform::ERROR_SUCCESS)
        return false;
    bytes.clear();
    char buffer[4096];
    for (;;) {
        std::size_t read = 0;
        if (file.Read(buffer, sizeof buffer, &read) != platform::ERROR_SUCCESS)
            return false;
        if (read == 0)
            return true;
        bytes.append(buffer, read);
    }
}

} // namespace

std::string OutputQueueFolder(const cSETTINGS& settings)
{
    return IncludeTrailingPathDelimiter(platform::WideTo1253(settings.TempAscii)) + "outdir";
}

std::string ReadOutpath(const std::string& say_path)
{
    std::string bytes;
    if (!ReadWhole(say_path, bytes))
        return std::string();
    platform::TStringList lines;
    lines.SetText(bytes);
    for (const std::string& line : lines.Items()) {
        // The line is split at its first equals sign, so "outpath=a=b" gives "a=b".
        const std::size_t eq = line.find('=');
        if (eq != std::string::npos && platform::AnsiSameText(line.substr(0, eq), "OUTPATH"))
            return line.substr(eq + 1);
    }
    return std::string();
}

std::vector<cOUTROW> ListOutputQueue(const cSETTINGS& settings, const std::atomic<bool>& terminated)
{
    const std::string folder = OutputQueueFolder(settings);
    const std::string pattern = folder + "/*.*";
    std::vector<cOUTROW> rows;
    std::vector<platform::FileInfo> entries;
    const platform::DWORD error = platform::FindFiles(pattern, entries);
    if (error != platform::ERROR_SUCCESS) {
        // A missing folder or an empty match means that nothing is queued, which is no reason for
        // a log entry.
        if (error != platform::ERROR_FILE_NOT_FOUND && error != platform::ERROR_PATH_NOT_FOUND) {
            std::ostringstream os;
            os << CLR("TOutProgressThread::onTimerExec") << "FindFirstFile(" << pattern << ") error " << error;
            LogToEnviron(os.str());
        }
        return rows;
    }
    for (const platform::FileInfo& entry : entries) {
        // Looked at before each entry, since a queued file costs the reading of its description,
        // and a window being closed waits for this loop.
        if (terminated)
            break;
        if (entry.IsFolder() || !IsQueuedName(entry.Name))
            continue;
        rows.push_back({entry.Name, FileDateTimeText(entry.CreationTime),
                        ReadOutpath(folder + "/" + QueueDescriptionOf(entry.Name))});
    }
    return rows;
}

// Only the first OUTPATH line changes, the same one ReadOutpath reads, so the value written is the
// value shown later. With destination "D", "outpath=x" becomes "OUTPATH=D", its name now in
// capitals. A text of just "COPIES=2" gets "OUTPATH=D" as a new line before it.
std::string SetOutpath(const std::string& say_text, const std::string& destination)
{
    platform::TStringList lines;
    lines.SetText(say_text);
    bool set = false;
    for (int i = 0; i < lines.Count() && !set; ++i) {
        const std::size_t eq = lines[i].find('=');
        if (eq != std::string::npos && platform::AnsiSameText(lines[i].substr(0, eq), "OUTPATH")) {
            lines[i] = "OUTPATH=" + destination;
            set = true;
        }
    }
    if (!set)
        lines.Insert(0, "OUTPATH=" + destination);
    return lines.Text();
}

std::string ReplaceAll(const std::string& text, const std::string& what, const std::string& with,
                       bool case_sensitive)
{
    // An empty needle is found at every position and would never move from forward, so the loop
    // below would not end.
    if (what.empty())
        return text;
    // One byte per character: positions in the upper-cased copy are those of
    // the text.
    const std::string haystack = case_sensitive ? text : platform::AnsiUpperCase(text);
    const std::string needle = case_sensitive ? what : platform::AnsiUpperCase(what);
    std::string result;
    std::size_t from = 0;
    // Matches are sought in haystack, but the parts between them are copied from text and keep
    // their case. Replacing "bc" with "X" in "abcABC", case ignored, finds 1 and 4 and gives
    // "aXAX". The search goes on behind the match in the source, so the inserted text is never
    // searched and replacing "a" with "aa" ends.
    for (std::size_t at = haystack.find(needle); at != std::string::npos; at = haystack.find(needle, from)) {
        result.append(text, from, at - from);
        result += with;
        from = at + needle.size();
    }
    result.append(text, from, std::string::npos);
    return result;
}

// Rows that stay keep their order, so the list does not jump between passes: rows A, B and a pass
// that saw B, C give B, C. The pass must cover the whole queue, because a name missing from seen
// loses its row; an empty one clears the list.
void cOUTPROGRESS::ApplyPass(const std::vector<cOUTROW>& seen)
{
    std::set<std::string> names;
    for (const cOUTROW& file : seen) {
        const std::string key = platform::AnsiUpperCase(file.Filename);
        names.insert(key);
        bool found = false;
        for (cOUTROW& row : Rows)
            if (platform::AnsiUpperCase(row.Filename) == key) {
                row.Created = file.Created;
                row.Output = file.Output;
                found = true;
                break;
            }
        if (!found)
            Rows.push_back(file);
    }
    std::erase_if(Rows, [&](const cOUTROW& row) { return !names.count(platform::AnsiUpperCase(row.Filename)); });
}

std::vector<std::string> cOUTPROGRESS::Chosen(const std::vector<int>& selected) const
{
    std::vector<std::string> names;
    // An index outside Rows is passed over, so a selection that no longer fits the rows gives
    // fewer names, not a bad access.
    for (int index : selected)
        if (index >= 0 && index < static_cast<int>(Rows.size()))
            names.push_back(Rows[index].Filename);
    return names;
}

std::vector<std::string> cOUTPROGRESS::AllNames() const
{
    std::vector<std::string> names;
    for (const cOUTROW& row : Rows)
        names.push_back(row.Filename);
    return names;
}

void cOUTPROGRESS::Delete(const std::string& queue, const std::vector<std::string>& names)
{
    // The results are not looked at, so a file that has already gone does not keep the rest from
    // being deleted.
    for (const std::string& name : names) {
        platform::DeleteFile(queue + "/" + name);
        platform::DeleteFile(queue + "/" + QueueDescriptionOf(name));
    }
}

bool cOUTPROGRESS::Edit(const std::string& queue, const std::string& name, const std::string& destination)
{
    // Delivered meanwhile: a description written now would stay behind.
    if (!platform::FileExists(queue + "/" + name))
        return false;
    const std::string path = queue + "/" + QueueDescriptionOf(name);
    std::string text;
    // A description that does not exist yet counts as empty text, and the new one then holds just
    // the OUTPATH line. The clearing drops whatever a failed read left behind.
    if (!ReadWhole(path, text))
        text.clear();
    if (platform::ReplaceFileBytes(path, SetOutpath(text, destination)) != platform::ERROR_SUCCESS)
        return false;
    // The row is sought by name after the writing succeeded, so the list shows the new destination
    // only once it is on disk. Finding no row is no failure.
    const std::string key = platform::AnsiUpperCase(name);
    for (cOUTROW& row : Rows)
        if (platform::AnsiUpperCase(row.Filename) == key)
            row.Output = destination;
    return true;
}

// The replacement covers the whole text of a description, not just its OUTPATH line. The count is
// of descriptions written back, including those in which the text did not occur. Rows is left
// alone, as the method is static; the next pass brings in the new destinations.
int cOUTPROGRESS::Replace(const std::string& queue, const std::vector<std::string>& names, const std::string& what,
                          const std::string& with, bool case_sensitive)
{
    int count = 0;
    for (const std::string& name : names) {
        const std::string path = queue + "/" + QueueDescriptionOf(name);
        std::string text;
        if (!ReadWhole(path, text))
            continue;
        if (platform::ReplaceFileBytes(path, ReplaceAll(text, what, with, case_sensitive)) == platform::ERROR_SUCCESS)
            ++count;
    }
    return count;
}

std::string cOUTPROGRESS::TickLabel()
{
    std::string label = std::to_string(Rows.size()) + " files left";
    // With 5 rows and Countdown at 1 the label is "5 files left, 1 sec. remaining for refresh";
    // the next one is "5 files left" unless the countdown was set anew.
    if (Countdown > 0) {
        label += ", " + std::to_string(Countdown) + " sec. remaining for refresh";
        --Countdown;
    }
    return label;
}
