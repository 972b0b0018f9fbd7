/*
 * Turns a captured print file into the pages a form is designed over. Load takes one of two paths
 * by the definition's Encoding: PCL data becomes tokens in Pcl, other data goes through StripFile
 * into a temporary file that LoadClean reads into text_ and hands to Split. text_ stays as the
 * master copy, so Split can run again with or without the line rules and without the file. Pages
 * point into stream_, so the two are refilled together.
 */
#include "control/designer/form/sample.h"

#include "platform/base/text.h"
#include "platform/fs/filefind.h"
#include "platform/fs/fileops.h"
#include "platform/fs/folders.h"
#include "platform/fs/tempfile.h"
#include "support/decode/escstrip.h"
#include "support/decode/filebytes.h"
#include "support/decode/transinfo.h"
#include "support/decode/utf8lines.h"
#include "support/forms/fieldlist.h"

#include <cstring>

namespace {

constexpr std::int32_t ENCODING_UTF8 = 1800;

bool IsPclEncoding(std::int32_t encoding)
{
    return encoding == 2001 || encoding == 2002;
}


} // namespace

// Works on a copy, so the caller's definition keeps its rules and Split can switch back to them
// later.
cIFKEYMAP WithoutLineRules(const cIFKEYMAP& definition)
{
    cIFKEYMAP copy = definition;
    copy.FirstPageLine = 0;
    copy.FirstLinePos = 0;
    copy.LastLinePos = 0;
    copy.LastLinePos2 = 0;
    copy.FirstItemPos = 0;
    copy.FirstFooterPos.clear();
    for (auto& n : copy.FloatFieldReset)
        n = 0;
    return copy;
}

void cSAMPLEDOC::Clear()
{
    File.clear();
    Pages.clear();
    Pcl.clear();
    text_.clear();
    stream_.Clear();
}

// An empty Pcl marks a sample as text, so with nothing loaded the count comes from Pages and is 0.
int cSAMPLEDOC::PageCount() const
{
    return IsPcl() ? CountPageEjects(Pcl) : static_cast<int>(Pages.size());
}

bool cSAMPLEDOC::Load(const std::string& path, cIFKEYMAP& definition, const std::string& program_folder,
                      std::string& error)
{
    // The old sample is dropped before anything can fail: after a false return File names the new
    // path and there are no pages.
    File = path;
    definition_ = &definition;
    if (definition.EscFile.empty())
        definition.EscFile = platform::WideFrom1253(program_folder + "/generic.esc");
    Pcl.clear();
    Pages.clear();
    text_.clear();
    const std::string esc_file = platform::WideTo1253(definition.EscFile);

    if (IsPclEncoding(definition.Encoding)) {
        platform::TMemoryStream data;
        if (!data.LoadFromFile(path)) {
            error = std::string("Could not read PCL file: ") + platform::ErrorText(platform::GetLastError());
            return false;
        }
        ParsePclStream(data, Pcl, definition.Encoding);
        // Without tokens IsPcl() would report a text sample, so an empty result counts as a
        // failure.
        if (Pcl.empty()) {
            error = "No PCL data!";
            return false;
        }
        return true;
    }

    cTRANSINFO tables;
    platform::TTempFile decoded;
    bool ends_with_ff = false;
    // StripFile works on files by name, so the decoded lines pass through a second temporary file;
    // it is given encoding type 0 because the UTF-8 is already decoded.
    if (definition.Encoding == ENCODING_UTF8) {
        std::string data, text;
        if (!ReadFileBytes(path, data, platform::FILE_SHARE_READ)) {
            error = std::string("Could not read ") + path + ": " + platform::ErrorText(platform::GetLastError());
            return false;
        }
        DecodeUtf8Lines(data, text);
        const std::string temp_folder = platform::TempFolder();
        if (!platform::DirectoryExists(temp_folder)) {
            error = "GetTempPath() error " + std::to_string(platform::ERROR_PATH_NOT_FOUND);
            return false;
        }
        platform::TTempFile lines;
        if (const platform::DWORD err = platform::GetTempFileName(temp_folder, "ifo", lines.Name)) {
            lines.Name.clear();
            error = "GetTemFileName() error " + std::to_string(err);
            return false;
        }
        platform::TMemoryStream out;
        out.Write(text.data(), static_cast<std::int64_t>(text.size()));
        if (!out.SaveToFile(lines.Name) ||
            !StripFile(tables, lines.Name, decoded.Name, esc_file, ends_with_ff, GetEncodingType(0),
                       definition.ProcessCRasNL)) {
            error = "Could not remove escapes!";
            return false;
        }
    } else if (!StripFile(tables, path, decoded.Name, esc_file, ends_with_ff, GetEncodingType(definition.Encoding),
                          definition.ProcessCRasNL)) {
        error = "Could not remove escapes!";
        return false;
    }
    return LoadClean(decoded.Name, error);
}

bool cSAMPLEDOC::LoadClean(const std::string& decoded, std::string& error)
{
    std::string data;
    if (!ReadFileBytes(decoded, data, platform::FILE_SHARE_READ)) {
        error = platform::ErrorText(platform::GetLastError());
        return false;
    }
    // The limit counts decoded bytes: 2000000 still loads, 2000001 is refused, and text_ then
    // stays empty as Load left it.
    if (static_cast<std::int64_t>(data.size()) > kMaxSampleSize) {
        error = "File size too big (exceeds limit). Can not process!";
        return false;
    }
    text_ = std::move(data);
    // The choice made in the last Split carries over to a newly loaded sample.
    Split(*definition_, apply_rules_);
    return true;
}

void cSAMPLEDOC::Split(const cIFKEYMAP& definition, bool apply_rules)
{
    apply_rules_ = apply_rules;
    // Pages go first because they point into the stream that is rewritten next.
    Pages.clear();
    stream_.Clear();
    stream_.Write(text_.data(), static_cast<std::int64_t>(text_.size()));
    if (apply_rules)
        SplitDocumentPages(definition, stream_, Pages);
    else
        SplitDocumentPages(WithoutLineRules(definition), stream_, Pages);
}
