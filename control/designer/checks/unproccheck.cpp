/*
 * Turns given paths into a sorted list of print files, picks which of two form entries a file
 * belongs to, and checks a file's decoded text against a form. CheckPrintFile is the centre: it
 * loads the file, splits it into pages, asks AllTextCovered about all of them and reads FieldText
 * from the first page only. PCL data takes a detour, where its text runs are joined by PclText and
 * split into pages again. The functions share no state; problems come back in results or go to the
 * log callback, and a file that cannot be read does not stop the others.
 */
#include "control/designer/checks/unproccheck.h"

#include "control/designer/form/sample.h"
#include "platform/base/stringlist.h"
#include "platform/base/text.h"
#include "platform/fs/filefind.h"
#include "support/decode/filebytes.h"

#include <cstdio>
#include <algorithm>
#include <cstring>

namespace {

bool EndsWithNoCase(const std::string& text, const std::string& suffix)
{
    // The size is tested first because the subtraction is unsigned and would wrap for a text
    // shorter than the suffix.
    return text.size() >= suffix.size() &&
           platform::AnsiCompareText(text.substr(text.size() - suffix.size()), suffix) == 0;
}

// Appends to files while it walks the tree depth first. prn_only filters file names alone;
// subfolders are entered whatever they are called.
void AddFolder(const std::string& folder, bool prn_only, std::vector<std::string>& files,
               const std::function<void(const std::string&)>& log)
{
    std::vector<platform::FileInfo> entries;
    const std::string pattern = folder + "/*.*";
    const platform::DWORD err = platform::FindFiles(pattern, entries);
    // A folder that is empty or gone counts as having no files. Another error is logged and ends
    // this folder only, while the caller goes on with the next.
    if (err && err != platform::ERROR_FILE_NOT_FOUND && err != platform::ERROR_PATH_NOT_FOUND) {
        if (log)
            log("TCheckUnprocForm::addMoreFiles FindFirstFile(" + pattern + ") error " + std::to_string(err));
        return;
    }
    for (const auto& e : entries) {
        const std::string path = folder + "/" + e.Name;
        if (e.IsFolder()) {
            if (!e.SymbolicLink)
                AddFolder(path, prn_only, files, log);
        } else if (!prn_only || EndsWithNoCase(e.Name, ".prn")) {
            files.push_back(path);
        }
    }
}

// The text of the PCL pages: the text runs, a form feed at each page eject.
std::string PclText(const std::vector<cPCLCOMMAND>& commands)
{
    std::string text;
    for (const auto& c : commands) {
        if (c.IsCommand()) {
            // Other PCL commands leave no trace in the text.
            if (c.text == "PAGE_EJECT")
                text += '\f';
        } else {
            text += c.text;
        }
    }
    return text;
}

// The cut-out text of a Source object on the page, or false.
bool SourceText(const cOBJECT& o, const TDocPage& page, std::string& text)
{
    const ObjectCell cell = GetObjectCell(o);
    // Line and Col count from 1, so 0 means no place on the page, as does a line past the page's
    // last.
    if (cell.Line <= 0 || cell.Col <= 0 || cell.Width <= 0 || static_cast<std::size_t>(cell.Line) > page.size())
        return false;
    const char* line = page[static_cast<std::size_t>(cell.Line - 1)];
    const std::size_t length = line ? std::strlen(line) : 0;
    if (static_cast<std::size_t>(cell.Col) > length)
        return false;
    // The width is cut at the line's end: Col 3 and Width 10 on a line of 8 characters copy 8 - 3
    // + 1 = 6 characters from offset 2.
    text.assign(line + cell.Col - 1, std::min<std::size_t>(static_cast<std::size_t>(cell.Width), length - cell.Col + 1));
    return true;
}

} // namespace

std::vector<std::string> CollectPrintFiles(const std::vector<std::string>& paths, bool prn_only,
                                           const std::function<void(const std::string&)>& log)
{
    std::vector<std::string> files;
    for (const auto& path : paths) {
        platform::FileInfo info;
        // A path whose attributes cannot be read is left out without a log line.
        if (platform::GetFileAttributesEx(path, info) != 0)
            continue;
        if (info.IsFolder())
            AddFolder(path, prn_only, files, log);
        else if (!prn_only || EndsWithNoCase(path, ".prn"))
            files.push_back(path);
    }
    // Sorting the whole list makes the order independent of how folders were listed. Duplicates
    // stay: a file given by itself and again through its folder is checked twice.
    std::sort(files.begin(), files.end());
    return files;
}

int ChooseXmlEntry(const std::string& file, bool second_chosen, int search_mode, const std::string& search_text)
{
    if (!second_chosen || !EndsWithNoCase(file, "_p.prn"))
        return 0;
    // 6 is the length of "_p.prn": "a/x_p.prn" looks for "a/x_i.pri".
    const std::string companion = file.substr(0, file.size() - 6) + "_i.pri";
    if (!platform::FileExists(companion))
        return 0;
    std::string data;
    // No companion, or one that cannot be read, means entry 0 in both modes, even though mode 0
    // otherwise picks entry 1 when the text is not found.
    if (!ReadFileBytes(companion, data, platform::FILE_SHARE_READ))
        return 0;
    platform::TStringList lines;
    lines.SetText(data);
    const std::string todo = lines.Values("ToDoStr");
    const bool holds = platform::AnsiUpperCase(todo).find(platform::AnsiUpperCase(search_text)) != std::string::npos;
    return (search_mode == 0 ? !holds : holds) ? 1 : 0;
}

std::string FieldText(const cXMLPAGEDATA& form, const TDocPage& page, const std::string& field_name)
{
    std::string result;
    for (int n = 0; n < form.Count(); ++n) {
        const cOBJECT* o = form.GetBySequence(n);
        if (!o || o->Properties.empty())
            continue;
        // The name filter applies to Text objects as well, so with a field name given they add
        // their Text only if they carry that FieldName.
        if (!field_name.empty() && o->GetValue("FieldName") != field_name)
            continue;
        std::string text;
        if (o->Kind == OBJ_SOURCE && SourceText(*o, page, text))
            result += platform::Trim(text);
        else if (o->Kind == OBJ_TEXT)
            result += o->GetValue("Text");
    }
    return result;
}

cUNPROCRESULT CheckPrintFile(const std::string& file, cIFKEYMAP definition, const cXMLPAGEDATA& form,
                             const std::string& program_folder, const std::string& field_name)
{
    cUNPROCRESULT result;
    cSAMPLEDOC sample;
    std::string error;
    // A failed load does not return: the message is kept and the check goes on with the pages the
    // sample holds.
    if (!sample.Load(file, definition, program_folder, error))
        result.Error = error;
    TDocPages pages = sample.Pages;
    // PCL data is checked on the text of its own pages.
    platform::TMemoryStream pcl_stream;
    if (sample.IsPcl()) {
        const std::string text = PclText(sample.Pcl);
        pcl_stream.Write(text.data(), static_cast<std::int64_t>(text.size()));
        SplitDocumentPages(WithoutLineRules(definition), pcl_stream, pages);
    }
    // For PCL data this counts the joined text, form feeds included, and not the bytes of the
    // file.
    result.Size = sample.IsPcl() ? pcl_stream.Size() : sample.DecodedSize();
    result.Pages = static_cast<int>(pages.size());
    result.Covered = AllTextCovered(form, pages);
    if (!pages.empty())
        result.Field = FieldText(form, pages.front(), field_name);
    return result;
}

std::string SearchNoText(const cSEARCHNO& kept)
{
    return std::to_string(kept.Mode) + "," + std::to_string(kept.First) + "," + std::to_string(kept.Second);
}

bool ParseSearchNo(const std::string& text, cSEARCHNO& kept)
{
    cSEARCHNO read;
    char end = 0;
    // The extra %c catches anything after the third number: "1,2,3" converts 3 items and is taken,
    // "1,2,3x" converts 4 and is refused. Reading into a local leaves kept untouched on refusal.
    if (std::sscanf(text.c_str(), "%d,%d,%d%c", &read.Mode, &read.First, &read.Second, &end) != 3)
        return false;
    kept = read;
    return true;
}
