// Escape removal: a captured file becomes its prepared file "!name".
#include "processor/folder/procdirthread.h"

#include "platform/base/text.h"
#include "platform/fs/filefind.h"
#include "platform/fs/fileops.h"
#include "platform/fs/folders.h"
#include "support/decode/escstrip.h"
#include "support/decode/filebytes.h"
#include "support/decode/utf8lines.h"
#include "support/environ/logstream.h"
#include "support/environ/profiler.h"
#include "support/forms/fieldlist.h"
#include "processor/folder/spoolnames.h"

#include <algorithm>

namespace {

// Encodings whose print data is PCL: it is kept as it came.
bool IsPclEncoding(std::int32_t encoding)
{
    return encoding == 2001 || encoding == 2002;
}

constexpr std::int32_t ENCODING_UTF8 = 1800;

} // namespace

void TProcDirThread::RemoveEscapes(const std::string& path, bool all_actions)
{
    cPROFILER profiler("TProcDirThread::RemoveEscapes", 1000);
    const cSNAPSHOT snapshot = Snapshot();
    const cIFKEYMAP& definition = *snapshot.Definition;
    const std::string prepared = PreparedPath(path);

    // The captured file goes once its prepared file is complete. When it
    // cannot be deleted, the prepared file goes instead: a later pass makes
    // it again from the captured file, and the document is never handed on
    // twice.
    auto hand_over = [&]() {
        if (DeleteLogged(path) == platform::ERROR_SUCCESS)
            return;
        if (DeleteLogged(prepared) == platform::ERROR_SUCCESS)
            LogLine("Removed " + prepared + " again: " + path + " stays for a later pass");
    };
    // A strip that failed part-way leaves nothing that a later pass could
    // take for a complete document.
    auto drop_partial = [&]() {
        if (platform::FileExists(prepared))
            platform::DeleteFile(prepared);
    };

    make2bincopies(path, prepared, all_actions);

    const bool strip = !IsPclEncoding(definition.Encoding) &&
                       !std::all_of(definition.Actions.begin(), definition.Actions.end(), TakesRawData);
    if (!strip) {
        const platform::DWORD error = TheEnviron->MoveFileVerify(
            path, prepared, platform::MOVEFILE_REPLACE_EXISTING | platform::MOVEFILE_WRITE_THROUGH);
        // A verified move copies, then deletes; a deletion that failed
        // leaves both.
        if (error != platform::ERROR_SUCCESS && platform::FileExists(path) && platform::FileExists(prepared))
            platform::DeleteFile(prepared);
        return;
    }

    const std::string esc_file = platform::WideTo1253(definition.EscFile);
    bool ends_with_ff = false;
    std::string target = prepared;

    if (definition.Encoding == ENCODING_UTF8) {
        std::string data;
        if (!ReadFileBytes(path, data, platform::FILE_SHARE_READ)) {
            LogLine("Cannot open file \"" + path + "\". " + platform::ErrorText(platform::GetLastError()));
            return;
        }
        std::string text;
        if (!DecodeUtf8Lines(data, text))
            LogLine("Invalid UTF-8 in " + path + ": the malformed bytes stand as \"?\"");
        const std::string temp_folder = platform::TempFolder();
        if (!platform::DirectoryExists(temp_folder)) {
            LogLine("GetTempPath() error " + std::to_string(platform::ERROR_PATH_NOT_FOUND));
            return;
        }
        std::string decoded;
        const platform::DWORD made = platform::GetTempFileName(temp_folder, "ifo", decoded);
        if (made != platform::ERROR_SUCCESS) {
            LogLine("GetTemFileName() error " + std::to_string(made));
            return;
        }
        platform::FileHandle out;
        platform::DWORD error =
            out.Open(decoded, platform::GENERIC_WRITE, 0, platform::CREATE_ALWAYS);
        if (error == platform::ERROR_SUCCESS)
            error = out.Write(text.data(), text.size());
        out.Close();
        if (error != platform::ERROR_SUCCESS) {
            LogLine("Cannot write file \"" + decoded + "\". " + platform::ErrorText(error));
            platform::DeleteFile(decoded);
            return;
        }
        LogLine("About to call StripFile() for " + path);
        const bool stripped =
            StripFile(escapes_, decoded, target, esc_file, ends_with_ff, GetEncodingType(0), definition.ProcessCRasNL);
        if (stripped) {
            LogLine("Back from StripFile(): OK, for " + path);
            hand_over();
        } else {
            LogLine("Could not remove escapes from " + path);
            drop_partial();
        }
        DeleteLogged(decoded);
        return;
    }

    LogLine("About to call StripFile() for " + path);
    if (StripFile(escapes_, path, target, esc_file, ends_with_ff, GetEncodingType(definition.Encoding),
                  definition.ProcessCRasNL)) {
        LogLine("Back from StripFile(): OK, for " + path);
        hand_over();
    } else {
        LogLine("Could not remove escapes from " + path);
        drop_partial();
    }
}
