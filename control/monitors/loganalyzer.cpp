/*
 * Reads day logs into parsed lines, filters them, and keeps the catalogs of folders they come
 * from. The path runs from Tree through FileOfNode, which turns a node's captions back into a file
 * path, to Load, which fills Lines and Types, and Filter, which fills Visible with indexes into
 * Lines. Captions are therefore more than display text: their form is what FileOfNode takes apart.
 * Load empties Visible, so Filter has to run after each load.
 */
#include "control/monitors/loganalyzer.h"

#include "platform/base/text.h"
#include "platform/fs/filefind.h"
#include "platform/fs/file.h"
#include "support/environ/environ.h"
#include "support/environ/logstream.h"
#include "support/text/pathnames.h"
#include "support/text/strsplit.h"

#include <algorithm>
#include <fstream>
#include <sstream>

cLOGINFO::cLOGINFO(const std::string& line)
{
    std::size_t at = 0;
    // Skips blanks, takes the next word, and returns true only when a blank ended it, not the end
    // of the line.
    auto word = [&](std::string& out) {
        while (at < line.size() && line[at] == ' ')
            ++at;
        const std::size_t start = at;
        while (at < line.size() && line[at] != ' ' && line[at] != '\r' && line[at] != '\n')
            ++at;
        out = line.substr(start, at - start);
        return at < line.size() && line[at] == ' ';
    };
    // A line that stops early keeps what was read: "10:20:30.123 D" has a time and a type, but an
    // empty message.
    if (!word(TimeText) || !word(TypeText))
        return;
    ++at; // the blank that ended the type
    while (at < line.size() && (line[at] == '\r' || line[at] == '\n'))
        ++at;
    // Load splits at "\n" in binary mode, so a line ended by "\r\n" still carries its "\r"; the
    // message is cut before it.
    const std::size_t end = line.find_first_of("\r\n", at);
    MessageText = line.substr(at, end == std::string::npos ? std::string::npos : end - at);
}

std::string TypeLabelOf(const std::string& type)
{
    // The first character alone decides, and only in upper case: "d" keeps "d" as its label. An
    // empty type falls to the default and gets an empty label.
    switch (type.empty() ? '\0' : type[0]) {
    case 'D':
        return "D Database process";
    case 'F':
        return "F Orvik UI";
    case 'L':
        return "L tcp/ip Listener";
    case 'X':
        return "X Execution process";
    default:
        return type;
    }
}

std::vector<int> FilterLines(const std::deque<cLOGINFO>& lines, const std::string& letters,
                             const std::string& filter_text, bool include)
{
    std::vector<int> kept;
    // No ticked type means no lines, whatever the words say.
    if (letters.empty())
        return kept;
    std::vector<std::string> words;
    const cANSISTRSPLIT parts(filter_text, ";");
    for (unsigned i = 0; i < parts.Count(); ++i)
        if (!parts[i].empty())
            words.push_back(platform::AnsiUpperCase(parts[i]));
    const std::string upper_letters = platform::AnsiUpperCase(letters);
    for (std::size_t i = 0; i < lines.size(); ++i) {
        const cLOGINFO& line = lines[i];
        // An empty type, or one longer than a character, does not pass, whichever letters are
        // given.
        if (line.TypeText.size() != 1 ||
            upper_letters.find(static_cast<char>(platform::AnsiUpperChar(line.TypeText[0]))) == std::string::npos)
            continue;
        if (!words.empty()) {
            const std::string message = platform::AnsiUpperCase(line.MessageText);
            const bool holds = std::any_of(words.begin(), words.end(),
                                           [&](const std::string& w) { return message.find(w) != std::string::npos; });
            // With the word "error", the message "Disk ERROR 5" holds it: kept when include is
            // true, dropped when it is false.
            if (holds != include)
                continue;
        }
        kept.push_back(static_cast<int>(i));
    }
    return kept;
}

namespace {

void LogListError(const char* label, const std::string& pattern, platform::DWORD error)
{
    if (error == platform::ERROR_FILE_NOT_FOUND || error == platform::ERROR_PATH_NOT_FOUND)
        return;
    std::ostringstream os;
    os << CLR(label) << "FindFirstFile(" << pattern << ") error " << error;
    LogToEnviron(os.str());
}

// The catalog is listed with "*.*" to get its subfolders too, so the log files have to be picked
// out by extension.
bool IsLogName(const std::string& name)
{
    return platform::AnsiSameText(ExtractFileExt(name), ".log");
}

// The log files of a subfolder, newest first.
std::vector<cCATALOGNODE> SubfolderLogs(const std::string& folder)
{
    const std::string pattern = IncludeTrailingPathDelimiter(folder) + "*.log";
    std::vector<platform::FileInfo> entries;
    std::vector<std::string> captions;
    if (const platform::DWORD error = platform::FindFiles(pattern, entries); error != platform::ERROR_SUCCESS)
        LogListError("TLogForm::AddLogFiles", pattern, error);
    for (const platform::FileInfo& entry : entries)
        if (!entry.IsFolder())
            captions.push_back(entry.Name + " (" + std::to_string(entry.Size) + " bytes)");
    // Sorted by caption, not by file time: newest first depends on names that ascend with the
    // date.
    std::sort(captions.begin(), captions.end(),
              [](const std::string& a, const std::string& b) { return platform::AnsiCompareText(a, b) > 0; });
    std::vector<cCATALOGNODE> nodes;
    for (const std::string& caption : captions)
        nodes.push_back({caption, ICON_LOGFILE, {}});
    return nodes;
}

cCATALOGNODE CatalogNode(const std::string& folder, bool official)
{
    cCATALOGNODE root{official ? "Orvik (official)" : folder, ICON_CATALOG, {}};
    const std::string dir = IncludeTrailingPathDelimiter(folder);
    const std::string pattern = dir + "*.*";
    std::vector<platform::FileInfo> entries;
    if (const platform::DWORD error = platform::FindFiles(pattern, entries); error != platform::ERROR_SUCCESS)
        LogListError("TLogForm::add_tree_data", pattern, error);
    std::vector<std::string> files;
    for (const platform::FileInfo& entry : entries) {
        if (entry.IsFolder()) {
            // Only external catalogs show subfolders. They are added at once while the files are
            // collected, which puts them ahead of the files in the tree.
            if (!official)
                root.Children.push_back({entry.Name, ICON_SUBFOLDER, SubfolderLogs(dir + entry.Name)});
        } else if (IsLogName(entry.Name)) {
            files.push_back(entry.Name + " (" + std::to_string(entry.Size) + ")");
        }
    }
    std::sort(files.begin(), files.end(),
              [](const std::string& a, const std::string& b) { return platform::AnsiCompareText(a, b) < 0; });
    for (const std::string& file : files)
        root.Children.push_back({file, ICON_LOGFILE, {}});
    return root;
}

} // namespace

// The path is built from official_, not from the parameter, which has been moved from by then.
// This needs official_ to be declared before list_path_ in the class.
cLOGANALYZER::cLOGANALYZER(std::string log_folder)
    : official_(std::move(log_folder)), list_path_(IncludeTrailingPathDelimiter(official_) + "exloglist.txt")
{
    // Set before the first load or add, so that folders differing only in case count as one.
    Catalogs.SetCaseSensitive(false);
    Catalogs.SetSorted(true);
    Catalogs.SetDuplicates(platform::TStringList::dupIgnore);
}

std::string cLOGANALYZER::LoadCatalogList()
{
    // No list file yet is a normal state, not an error: there are no external catalogs.
    if (!platform::FileExists(list_path_))
        return std::string();
    if (!Catalogs.LoadFromFile(list_path_)) {
        Catalogs.Clear();
        return "Cannot open file \"" + list_path_ + "\". " + platform::ErrorText(platform::GetLastError());
    }
    return std::string();
}

std::string cLOGANALYZER::AddCatalog(const std::string& folder)
{
    Catalogs.Add(folder);
    if (!Catalogs.SaveToFile(list_path_))
        return "Cannot create file \"" + list_path_ + "\". " + platform::ErrorText(platform::GetLastError());
    return std::string();
}

std::vector<cCATALOGNODE> cLOGANALYZER::Tree() const
{
    std::vector<cCATALOGNODE> tree;
    // The official catalog must stay first and the others in list order, because FileOfNode takes
    // root 0 for it and root n for Catalogs[n - 1].
    tree.push_back(CatalogNode(official_, true));
    for (const std::string& catalog : Catalogs.Items())
        tree.push_back(CatalogNode(catalog, false));
    return tree;
}

std::string cLOGANALYZER::FileOfNode(int root, const std::string& subfolder, const std::string& caption) const
{
    // Count() itself is a valid root, as external catalogs start at 1: with 2 of them the roots
    // run from 0 to 2.
    if (root < 0 || root > Catalogs.Count())
        return std::string();
    const std::string catalog = root == 0 ? official_ : Catalogs[root - 1];
    // Drops the size from the caption: "a.log (812)" and "a.log (812 bytes)" both give "a.log". A
    // caption without a blank is taken whole.
    std::string name = caption.substr(0, caption.find(' '));
    if (!subfolder.empty())
        name = subfolder + "/" + name;
    return IncludeTrailingPathDelimiter(catalog) + name;
}

bool cLOGANALYZER::Load(const std::string& path)
{
    // The old state goes before the file is opened, so after a failure OpenPath names the new file
    // and the lists are empty.
    OpenPath = path;
    Types.clear();
    Lines.clear();
    Visible.clear();
    std::ifstream in(path, std::ios::binary);
    if (!in)
        return false;
    std::string line;
    while (std::getline(in, line)) {
        Lines.emplace_back(line);
        const std::string label = TypeLabelOf(Lines.back().TypeText);
        // Labels are compared, not raw types, so each label is listed once, in order of first
        // appearance. New entries start ticked, so a reload forgets the operator's ticks.
        const bool known = std::any_of(Types.begin(), Types.end(),
                                       [&](const cLOGTYPE& type) { return platform::AnsiSameText(type.Label, label); });
        if (!known)
            Types.push_back({label, true});
    }
    return true;
}

std::string cLOGANALYZER::CheckedTypesText() const
{
    std::string text;
    for (const cLOGTYPE& type : Types) {
        // Lines without a type give an empty label, which has no first letter to take.
        if (!type.Checked || type.Label.empty())
            continue;
        if (!text.empty())
            text += ' ';
        text += type.Label[0];
    }
    return text;
}

void cLOGANALYZER::Filter(const std::string& filter_text, bool include)
{
    // The same letters as in CheckedTypesText but without blanks, since FilterLines looks types up
    // in this string: ticked D and X give "DX".
    std::string letters;
    for (const cLOGTYPE& type : Types)
        if (type.Checked && !type.Label.empty())
            letters += type.Label[0];
    Visible = FilterLines(Lines, letters, filter_text, include);
}

void cLOGANALYZER::Purge(const platform::SYSTEMTIME& day) const
{
    if (!TheEnviron)
        return;
    // The whole chosen day: up to its last millisecond.
    platform::SYSTEMTIME end = day;
    end.wHour = 23;
    end.wMinute = 59;
    end.wSecond = 59;
    end.wMilliseconds = 999;
    platform::TDateTime cut_off = 0;
    // Without a valid cut-off nothing is deleted.
    if (!platform::SystemTimeToDateTime(end, cut_off))
        return;
    TheEnviron->ClearOldLogs(official_.c_str(), ".log", cut_off);
    for (const std::string& catalog : Catalogs.Items()) {
        TheEnviron->ClearOldLogs(catalog.c_str(), ".log", cut_off);
        std::vector<platform::FileInfo> entries;
        // The catalog's own logs have been handled by now; a failed listing skips only its
        // subfolders.
        if (platform::FindFiles(IncludeTrailingPathDelimiter(catalog) + "*", entries) != platform::ERROR_SUCCESS)
            continue;
        for (const platform::FileInfo& entry : entries)
            if (entry.IsFolder() && !entry.SymbolicLink)
                TheEnviron->ClearOldLogs((IncludeTrailingPathDelimiter(catalog) + entry.Name).c_str(), ".log", cut_off);
    }
}
