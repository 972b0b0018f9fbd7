// The hand-off files of a fiscal or e-invoice document: the index (".idx")
// and the recipient list (".snd") beside the job for the tax-signing
// spooler, and the signature with the recipients (".dbe") beside the
// document for the database processor.
#include "processor/fiscal/handoff.h"

#include "platform/base/stringlist.h"
#include "processor/document/filedata.h"
#include "processor/folder/spoolnames.h"
#include "support/environ/environ.h"
#include "support/forms/fieldlist.h"
#include "support/text/strsplit.h"

#include <algorithm>

namespace {

// A hand-off file made anew and held sharing nothing while it is written;
// a file that cannot be made is logged with message and the error.
class cHANDOFFFILE {
public:
    cHANDOFFFILE(const std::string& path, const char* message)
    {
        const platform::DWORD error =
            file_.Open(path, platform::GENERIC_WRITE, 0, platform::CREATE_ALWAYS);
        if (error != platform::ERROR_SUCCESS)
            TheEnviron->LogMessage(message + std::to_string(error));
    }
    bool IsOpen() const { return file_.IsOpen(); }
    platform::FileHandle& File() { return file_; }
    // One line with its CR LF (or without, for the last line of ".snd").
    bool Write(const std::string& text, bool line_end = true)
    {
        const std::string bytes = line_end ? text + "\r\n" : text;
        return file_.Write(bytes.data(), bytes.size()) == platform::ERROR_SUCCESS;
    }

private:
    platform::FileHandle file_;
};

} // namespace

bool WriteRecipientLines(platform::FileHandle& file, const std::string& recipient)
{
    const cANSISTRSPLIT parts(recipient, ",;");
    for (unsigned i = 0; i < parts.Count(); ++i) {
        const std::string& part = parts[i];
        const std::string::size_type at = part.find('@');
        if (at == std::string::npos || at < 1)
            continue;
        const std::string line = part + "\r\n";
        if (file.Write(line.data(), line.size()) != platform::ERROR_SUCCESS)
            return false;
    }
    return true;
}

void cFILEDATA::WriteIdxFile(const std::string& output_path, const cXMLPAGEDATA& form)
{
    cHANDOFFFILE idx(ChangeFileExt(output_path, ".idx"), "Could not open .DBE file, error ");
    if (!idx.IsOpen())
        return;
    platform::TStringList fields;
    ExtractPageFieldValues(Pages, Definition, form, fields);
    for (int i = 0; i < fields.Count(); ++i)
        if (!idx.Write(fields[i]))
            return;
    if (!idx.Write("SIGNATURE=" + Signature))
        return;
    int ordinal = 0;
    for (const auto& [recipient, level] : Recipients) {
        ++ordinal;
        const std::string key = ordinal == 1 ? "EMAIL=" : "EMAIL" + std::to_string(ordinal) + "=";
        if (!idx.Write(key + recipient))
            return;
    }
}

void cFILEDATA::WriteSndFile(const std::string& output_path)
{
    cHANDOFFFILE snd(ChangeFileExt(output_path, ".snd"), "Could not open .SND file, error ");
    if (!snd.IsOpen())
        return;
    std::int32_t highest = -1;
    for (const auto& [recipient, level] : Recipients) {
        highest = std::max(highest, level);
        if (!WriteRecipientLines(snd.File(), recipient))
            break;
    }
    snd.Write("SecurityLevel=" + std::to_string(highest), false);
}

void cFILEDATA::WriteDbeFile()
{
    cHANDOFFFILE dbe(ChangeFileExt(FileName, ".dbe"), "Could not open .DBE file, error ");
    if (!dbe.IsOpen())
        return;
    if (!dbe.Write("SIGNATURE=" + Signature))
        return;
    for (const auto& [recipient, level] : Recipients)
        if (!dbe.Write("EMAIL=" + recipient))
            return;
}
