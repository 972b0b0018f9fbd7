// Fan-out: one working file per print action, the database copy, and the
// raw companions of a captured file; and the capture copy.
#include "processor/folder/procdirthread.h"

#include "platform/base/text.h"
#include "platform/fs/file.h"
#include "platform/fs/filefind.h"
#include "platform/fs/fileops.h"
#include "support/decode/filebytes.h"
#include "support/environ/logstream.h"
#include "support/environ/profiler.h"
#include "processor/folder/spoolnames.h"

namespace {

// The header word of a copy: the action's substitution word cut or filled
// with blanks to the length of the definition's word; its first
// occurrence, case counting, is overwritten in place.
void SubstituteHeaderWord(std::string& data, const std::string& word, const std::string& substitute)
{
    const std::string::size_type at = data.find(word);
    // A document without the word is copied unchanged.
    if (at == std::string::npos)
        return;
    // The length must stay the same so that every later byte keeps its position: for a 7-letter
    // word, "COPY" becomes "COPY" and three blanks, and "DUPLICATE" becomes "DUPLICA".
    std::string replacement = substitute.substr(0, word.size());
    replacement.resize(word.size(), ' ');
    data.replace(at, word.size(), replacement);
}

platform::DWORD WriteWhole(const std::string& path, const std::string& data)
{
    platform::FileHandle file;
    platform::DWORD error = file.Open(path, platform::GENERIC_WRITE, 0, platform::CREATE_ALWAYS);
    if (error == platform::ERROR_SUCCESS)
        error = file.Write(data.data(), data.size());
    // Closed before the deletion below, since the file was opened without sharing and an open
    // handle would stand in its way.
    file.Close();
    if (error != platform::ERROR_SUCCESS)
        platform::DeleteFile(path);
    return error;
}

} // namespace

// Makes the ".txN" working files, then the ".txx" database copy if one is wanted, and deletes the
// prepared file last. That deletion completes the work: until it succeeds, any failure goes
// through undo and the prepared file remains the one source for another attempt. A single snapshot
// serves the whole run, so action numbers and actions come from the same definition.
void TProcDirThread::ProcessFileT(const std::string& path)
{
    cPROFILER profiler("TProcDirThread::ProcessFileT", 1000);
    const cSNAPSHOT snapshot = Snapshot();
    const cIFKEYMAP& definition = *snapshot.Definition;
    const std::string name = ExtractFileName(path);
    // A ".txt" name is meant for all actions, while ".sc2" is meant for action 2 alone.
    const bool for_all = EndsWithNoCase(name, ".txt");

    // Every file made here, so that a failure can take them back: the
    // prepared file stays and a later pass makes them all again, with none
    // of them handed on twice.
    std::vector<std::string> made;
    auto undo = [&](const std::string& why) {
        LogLine(why);
        for (const std::string& file : made)
            platform::DeleteFile(file);
        LogLine("TProcDirThread::ProcessFileT: " + path + " stays for a later pass" +
                (made.empty() ? std::string() : ", the copies made are removed again"));
    };

    for (std::size_t i = 0; i < definition.Actions.size(); ++i) {
        const std::int32_t number = static_cast<std::int32_t>(i + 1);
        const cPRACTION& action = definition.Actions[i];
        // The number ends the name, so ".sc10" is not taken for action 1.
        if (!for_all && !EndsWithNoCase(name, ".sc" + std::to_string(number)))
            continue;
        // An action with neither server nor printer has no destination; make2bincopies applies the
        // same test, so working files and raw companions are made for the same actions.
        if (action.ServerIp.empty() && action.Printer.empty())
            continue;
        const std::string working = ChangeFileExt(path, ".tx" + std::to_string(number));
        // With nothing to substitute, a plain copy does and the document need not be read into
        // memory. The test also keeps an empty InitialWord away from SubstituteHeaderWord, where
        // it would be found at position 0.
        if (definition.InitialWord.empty() || action.SubstitutionWord.empty() ||
            definition.InitialWord == action.SubstitutionWord) {
            // The false lets the copy replace a file of that name left by an earlier attempt.
            const platform::DWORD error = platform::CopyFile(path, working, false);
            if (error != platform::ERROR_SUCCESS) {
                Log << CLR("TProcDirThread::ProcessFileT") << "Failed to make copy (" << number << ") for " << path
                    << ", error " << error;
                undo(Log.str());
                return;
            }
        } else {
            std::string data;
            if (!ReadFileBytes(path, data, platform::FILE_SHARE_READ)) {
                Log << CLR("TProcDirThread::ProcessFileT") << "LoadFromFile(" << path << ") error: Cannot open file \""
                    << path << "\". " << platform::ErrorText(platform::GetLastError());
                undo(Log.str());
                return;
            }
            SubstituteHeaderWord(data, definition.InitialWord, action.SubstitutionWord);
            const platform::DWORD error = WriteWhole(working, data);
            if (error != platform::ERROR_SUCCESS) {
                Log << CLR("TProcDirThread::ProcessFileT") << "SaveToFile(" << path << ") error: Cannot create file \""
                    << working << "\". " << platform::ErrorText(error);
                undo(Log.str());
                return;
            }
        }
        // Listed only once complete, so undo removes finished files; WriteWhole has already
        // deleted what a failed write left.
        made.push_back(working);
    }

    if (definition.SaveImage) {
        // A ".txt" document is always filed; a ".scN" one only when action N itself names the
        // database as its server, compared without regard to case.
        bool wanted = for_all;
        for (std::size_t i = 0; !wanted && i < definition.Actions.size(); ++i)
            wanted = EndsWithNoCase(name, ".sc" + std::to_string(i + 1)) &&
                     platform::AnsiSameText(definition.Actions[i].ServerIp, "\\\\RDBMS");
        if (wanted) {
            // The database copy is the document's only way into the
            // database: without it the prepared file stays, as it does when
            // a working file cannot be made, rather than go unfiled.
            const std::string copy = ChangeFileExt(path, ".txx");
            const platform::DWORD error = platform::CopyFile(path, copy, false);
            if (error != platform::ERROR_SUCCESS) {
                Log << CLR(nullptr) << "Failed to make TXX copy for " << path << ", error " << error;
                undo(Log.str());
                return;
            }
            made.push_back(copy);
        }
    }

    // If this fails, the copies must go: with both left, the next pass would make and hand on the
    // same document again. When no action applied, made is empty and the prepared file is deleted
    // all the same.
    const platform::DWORD error = platform::DeleteFile(path);
    if (error != platform::ERROR_SUCCESS) {
        Log << CLR(nullptr) << "Error " << error << ", while deleting " << path;
        undo(Log.str());
    }
}

// Keeps the bytes as captured beside the prepared file, for RejectToTab and others that need the
// raw document. RemoveEscapes calls it before it strips or moves the captured file, because
// afterwards that file is normally gone. A copy that fails is logged and the loop goes on with the
// next action.
void TProcDirThread::make2bincopies(const std::string& captured, const std::string& target, bool all_actions)
{
    cPROFILER profiler("TProcDirThread::make2bincopies", 1000);
    const cSNAPSHOT snapshot = Snapshot();
    const cIFKEYMAP& definition = *snapshot.Definition;
    const std::string name = ExtractFileName(captured);
    for (std::size_t i = 0; i < definition.Actions.size(); ++i) {
        const cPRACTION& action = definition.Actions[i];
        // Unless all actions are asked for, the captured name's ".scN" ending picks the one
        // action.
        if (!all_actions && !EndsWithNoCase(name, ".sc" + std::to_string(i + 1)))
            continue;
        if (action.ServerIp.empty() && action.Printer.empty())
            continue;
        // Named after the target, not the captured file: "!123.txt" gives "!123.bin2" for action
        // 2, which shares its stem with the working file "!123.tx2".
        const std::string companion = ChangeFileExt(target, ".bin" + std::to_string(i + 1));
        const platform::DWORD error = platform::CopyFile(captured, companion, false);
        if (error != platform::ERROR_SUCCESS) {
            Log << CLR("TProcDirThread::make2bincopies") << "CopyFile(" << captured << ", " << companion << ") error "
                << error;
            LogLine(Log.str());
        }
    }
}

// Puts an extra copy into the "Capture" folder under TempAscii, replacing one of the same name.
// Neither result is looked at, so a failure here does not hold up the document, and the captured
// file itself is left as it is.
void TProcDirThread::CopyCapture(const std::string& captured)
{
    cPROFILER profiler("TProcDirThread::CopyCapture", 1000);
    const cSNAPSHOT snapshot = Snapshot();
    const std::string folder = platform::WideTo1253(snapshot.Settings->TempAscii) + "/Capture";
    platform::ForceDirectories(folder);
    platform::CopyFile(captured, folder + "/" + ExtractFileName(captured), false);
}
