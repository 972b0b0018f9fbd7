// Batch splitting: a captured job that holds many documents becomes one
// prepared file per document.
#include "processor/folder/procdirthread.h"

#include "platform/base/text.h"
#include "platform/fs/file.h"
#include "platform/fs/filefind.h"
#include "platform/fs/fileops.h"
#include "support/decode/codepage.h"
#include "support/decode/escstrip.h"
#include "support/decode/filebytes.h"
#include "support/environ/logstream.h"
#include "support/environ/profiler.h"
#include "support/forms/fieldlist.h"
#include "processor/folder/batchsplit.h"
#include "processor/folder/spoolnames.h"

#include <stdexcept>

namespace {

// Writes the parts into a new file (replacing one of that name), sharing
// nothing while it writes. 0 or the Windows error; a file that could not
// be written whole is removed.
platform::DWORD WriteParts(const std::string& path, std::initializer_list<std::string_view> parts)
{
    platform::FileHandle file;
    platform::DWORD error = file.Open(path, platform::GENERIC_WRITE, 0, platform::CREATE_ALWAYS);
    for (auto it = parts.begin(); error == platform::ERROR_SUCCESS && it != parts.end(); ++it)
        if (!it->empty())
            error = file.Write(it->data(), it->size());
    file.Close();
    if (error != platform::ERROR_SUCCESS)
        platform::DeleteFile(path);
    return error;
}

} // namespace

std::string TProcDirThread::BatchPieceName(const std::string& path, int index)
{
    const std::string ext = ExtractFileExt(path);
    const std::string name = ExtractFileName(path);
    return ExtractFilePath(path) + "!" + name.substr(0, name.size() - ext.size()) + "_" + std::to_string(index) + ext;
}

void TProcDirThread::preprocForBatch(const std::string& path, platform::TStringList& list)
{
    cPROFILER profiler("TProcDirThread::preprocForBatch", 1000);
    const cSNAPSHOT snapshot = Snapshot();
    if (!snapshot.Settings->BatchType) {
        if (snapshot.Settings->Capture)
            CopyCapture(path);
        RemoveEscapes(path, true);
        return;
    }

    if (!platform::FileExists(path)) {
        LogLine("File not found " + path);
        return;
    }
    platform::FileHandle file;
    if (file.Open(path, platform::GENERIC_READ, 0, platform::OPEN_EXISTING) != platform::ERROR_SUCCESS) {
        LogLine("Could not OPEN " + path);
        return;
    }
    std::uint64_t size = 0;
    std::string bytes;
    if (file.GetSize(size) != platform::ERROR_SUCCESS || size == 0 || !ReadOpenFile(file, bytes)) {
        LogLine("Illegal size of " + path);
        file.Close();
        DeleteLogged(path);
        return;
    }
    file.Close();

    std::vector<std::string> pieces;
    LogLine("About to check for batch...");
    CheckForBatch(path, bytes, pieces);
    LogLine("Returned from CheckForBatch()");
    if (pieces.empty()) {
        RemoveEscapes(path, true);
        return;
    }
    for (const std::string& piece : pieces)
        list.Add(ExtractFileName(piece));
}

bool TProcDirThread::CheckForBatch(const std::string& path, const std::string& bytes, std::vector<std::string>& pieces)
{
    cPROFILER profiler("TProcDirThread::CheckForBatch", 1000);
    const cSNAPSHOT snapshot = Snapshot();
    const std::vector<cBATCHDATA>& rules = snapshot.Settings->BatchVar.Rules;
    if (rules.empty())
        return false;
    if (FindBatchWords(bytes, rules, GetEncodingType(snapshot.Definition->Encoding)) < 0)
        return false;
    LoadBatchFiles(path, bytes, pieces);
    if (pieces.empty())
        return true;

    // The job goes once its pieces are all written. When it cannot be
    // deleted the pieces go instead, so that a later pass splits it again
    // rather than the documents being handed on twice.
    if (DeleteLogged(path) != platform::ERROR_SUCCESS) {
        for (const std::string& piece : pieces)
            DeleteWithBinCopies(piece);
        pieces.clear();
        // Nor does it go to escape removal now: a later pass splits it.
        throw std::runtime_error("the batch pieces of " + path +
                                 " are removed again, as the job could not be deleted; it stays for a later pass");
    }
    return true;
}

bool TProcDirThread::LoadBatchFiles(const std::string& path, const std::string& bytes, std::vector<std::string>& pieces)
{
    cPROFILER profiler("TProcDirThread::LoadBatchFiles", 1000);
    const cSNAPSHOT snapshot = Snapshot();
    const cIFKEYMAP& definition = *snapshot.Definition;
    const cBATCHVAR& batch = snapshot.Settings->BatchVar;
    const unsigned char type = GetEncodingType(definition.Encoding);
    if (bytes.empty())
        return false;

    // Header and footer: the raw bytes repeated in front of and after every
    // piece. A footer only with a header; sizes of 0 or less are none.
    std::string_view body(bytes);
    std::string_view header, footer;
    if (batch.HeaderBytes > 0 && static_cast<std::uint64_t>(batch.HeaderBytes) < body.size()) {
        header = body.substr(0, static_cast<std::size_t>(batch.HeaderBytes));
        body.remove_prefix(header.size());
        if (batch.FooterBytes > 0 && static_cast<std::uint64_t>(batch.FooterBytes) <= body.size()) {
            footer = body.substr(body.size() - static_cast<std::size_t>(batch.FooterBytes));
            body.remove_suffix(footer.size());
        }
    }

    // The body is always escape-removed, through a file as the filter works.
    const std::string body_file = platform::WideTo1253(MakeTempFile("sm1"));
    {
        platform::FileHandle out;
        platform::DWORD error = out.Open(body_file, platform::GENERIC_WRITE, 0, platform::CREATE_ALWAYS);
        if (error != platform::ERROR_SUCCESS) {
            LogLine("Could not open for write " + body_file);
            if (platform::FileExists(body_file))
                DeleteLogged(body_file);
            return false;
        }
        error = out.Write(body.data(), body.size());
        out.Close();
        if (error != platform::ERROR_SUCCESS) {
            DeleteLogged(body_file);
            return false;
        }
    }
    std::string stripped_file;
    bool ends_with_ff = false;
    const bool stripped = StripFile(escapes_, body_file, stripped_file, platform::WideTo1253(definition.EscFile),
                                    ends_with_ff, type, definition.ProcessCRasNL);
    DeleteLogged(body_file);
    if (!stripped) {
        LogLine("Could not remove escapes from " + body_file);
        if (!stripped_file.empty() && platform::FileExists(stripped_file))
            DeleteLogged(stripped_file);
        return false;
    }
    std::string text;
    {
        platform::FileHandle in;
        if (in.Open(stripped_file, platform::GENERIC_READ, platform::FILE_SHARE_READ, platform::OPEN_EXISTING) !=
            platform::ERROR_SUCCESS) {
            LogLine("Could not open for read " + stripped_file);
            DeleteLogged(stripped_file);
            return false;
        }
        const bool read = ReadOpenFile(in, text);
        in.Close();
        DeleteLogged(stripped_file);
        if (!read)
            return false;
    }

    const std::vector<cBYTERANGE> lines = FillBufAndLines(text, definition.PageSeparator ? definition.PageSeparator : 12);
    if (lines.empty())
        return false;
    const std::vector<cBATCHPIECE> split = SplitBatch(text, lines, batch.Rules);

    // The pieces are written all or none: one that cannot be written takes
    // the ones before it away again, so that no page ends up in another
    // document's piece and the job stays whole.
    std::vector<std::string> written;
    for (std::size_t i = 0; i < split.size(); ++i) {
        const std::string piece = BatchPieceName(path, static_cast<int>(i));
        std::string document;
        document.reserve(split[i].Size());
        for (const cBYTERANGE& range : split[i].Ranges)
            document.append(text, range.Offset, range.Length);
        const platform::DWORD error = WriteParts(piece, {header, document, footer});
        if (error != platform::ERROR_SUCCESS) {
            Log << CLR("TProcDirThread::LoadBatchFiles") << "Could not write " << piece << ", error " << error
                << "; " << path << " is taken whole";
            LogLine(Log.str());
            for (const std::string& done : written)
                DeleteWithBinCopies(done);
            return false;
        }
        written.push_back(piece);

        // Raw companions of the piece, for the actions that send or print
        // its raw data: the repeated raw bytes around the document's text,
        // the text back in the print data's own code page.
        std::string raw = document;
        ConvertFromWindows(raw, type);
        for (std::size_t a = 0; a < definition.Actions.size(); ++a) {
            const cPRACTION& action = definition.Actions[a];
            if (action.ServerIp.empty() && action.Printer.empty())
                continue;
            const std::string companion = ChangeFileExt(piece, ".bin" + std::to_string(a + 1));
            const platform::DWORD failed = WriteParts(companion, {header, raw, footer});
            if (failed != platform::ERROR_SUCCESS) {
                Log << CLR("TProcDirThread::LoadBatchFiles") << "Could not write " << companion << ", error "
                    << failed;
                LogLine(Log.str());
            }
        }
    }
    pieces.insert(pieces.end(), written.begin(), written.end());
    return true;
}
