// The database hand-off of a document: its database copy "!{name}.txx"
// becomes "!{name}.dbt" (the document's text) and "!{name}.dbi" (the
// form's field values, "name=value" lines) beside it, which the database
// processor files; a PCL document gives its text runs as the ".dbt" only.
//
// The database processor takes every ".dbt" and ".dbi" it finds, so both
// are written under temporary names and put into place together, the
// ".dbi" first: a ".dbt", which starts the filing, never shows before its
// properties, nor half-written. They go together or not at all: a ".dbi"
// without its ".dbt" is never filed, so a text that cannot be written
// keeps the database copy for the next pass.
//
// Putting them into place waits for the disk (each file flushed, each
// rename written through), which the folder thread leaves to its hand-off
// queue while it goes on with the next document: the sets are committed
// there in the order the thread made them, each once the one before is in
// place, and only then is the database copy deleted. Until that, the
// thread passes the copy over; a set that could not be committed leaves
// the copy for the next pass, as before.
#include "processor/folder/procdirthread.h"

#include "platform/base/text.h"
#include "platform/fs/filefind.h"
#include "platform/fs/fileops.h"
#include "support/decode/filebytes.h"
#include "support/environ/logstream.h"
#include "support/environ/profiler.h"
#include "support/forms/fieldlist.h"
#include "support/parse/handoff.h"
#include "processor/folder/spoolnames.h"

#include <algorithm>
#include <vector>

namespace {

// The whole file into stream, read as the other readers of the spool folder
// read (others may read meanwhile, none may write); false with the last
// error set.
bool LoadShared(const std::string& path, platform::TMemoryStream& stream)
{
    std::string bytes;
    if (!ReadFileBytes(path, bytes, platform::FILE_SHARE_READ))
        return false;
    stream.Clear();
    stream.Write(bytes.data(), static_cast<std::int64_t>(bytes.size()));
    return true;
}

std::string LoadErrorText(const std::string& path)
{
    return "Cannot open file \"" + path + "\". " + platform::ErrorText(platform::GetLastError());
}

// Lines ended by CR LF.
std::string JoinLines(const std::vector<std::string>& lines)
{
    std::string text;
    for (const std::string& line : lines)
        text += line + "\r\n";
    return text;
}

} // namespace

void TProcDirThread::ProcessFileTXX(const std::string& path)
{
    cPROFILER profiler("TProcDirThread::ProcessFileTXX", 1000);
    const cSNAPSHOT snapshot = Snapshot();
    const cIFKEYMAP& definition = *snapshot.Definition;

    if (definition.Encoding == 2001 || definition.Encoding == 2002) {
        LogLine("X-Processing PCL " + path);
        XProcessPCL(path);
        LogLine("X-Processed PCL " + path);
    } else {
        const auto form = std::find_if(Forms.begin(), Forms.end(),
                                       [](const auto& entry) { return entry.second.PageData.Count() > 0; });
        if (form == Forms.end()) {
            // Without a form there are no properties to file, and a copy
            // deleted here would never reach the database: it stays, and
            // the operator is told once a day.
            if (kept_.Due(path))
                LogLine("TProcDirThread::ProcessFileTXX: no print action of definition " +
                        std::to_string(definition.Id) + " has a form with objects; " + path +
                        " is kept for the database: give one of its print actions a form with objects to file it, "
                        "or remove the file");
            return;
        }
        LogLine("X-Processing " + path);
        XProcessFile(path, definition, form->second.PageData);
        LogLine("X-Processed " + path);
    }
    // The copy goes once its hand-off is in place (HandOff).
}

bool TProcDirThread::HandOffPending(const std::string& path)
{
    std::lock_guard<std::mutex> hold(handoff_lock_);
    return handoff_pending_.count(path) != 0;
}

std::set<std::string> TProcDirThread::HandOffsPending()
{
    std::lock_guard<std::mutex> hold(handoff_lock_);
    return handoff_pending_;
}

void TProcDirThread::HandOff(cHANDOFFSET set, const std::string& copy, std::function<std::string(platform::DWORD)> failure)
{
    if (!handoffs_)
        handoffs_ = std::make_unique<cHANDOFFQUEUE>();
    {
        std::lock_guard<std::mutex> hold(handoff_lock_);
        handoff_pending_.insert(copy);
    }
    handoffs_->Commit(std::move(set), [this, copy, failure = std::move(failure)](platform::DWORD error,
                                                                               const std::string&) {
        if (error != platform::ERROR_SUCCESS)
            LogLine(failure(error));
        else if (platform::FileExists(copy))
            DeleteLogged(copy);
        std::lock_guard<std::mutex> hold(handoff_lock_);
        handoff_pending_.erase(copy);
    });
}

void TProcDirThread::DrainHandOffs()
{
    if (handoffs_)
        handoffs_->Drain();
}

bool TProcDirThread::XProcessPCL(const std::string& path)
{
    cPROFILER profiler("TProcDirThread::XProcessPCL", 1000);
    const cSNAPSHOT snapshot = Snapshot();
    platform::TMemoryStream stream;
    if (!LoadShared(path, stream)) {
        LogLine("Failed to load " + path + " error: " + LoadErrorText(path));
        return false;
    }
    std::vector<cPCLCOMMAND> commands;
    ParsePclStream(stream, commands, snapshot.Definition->Encoding);
    std::vector<std::string> lines;
    for (const cPCLCOMMAND& command : commands)
        if (!command.IsCommand() && !command.text.empty() && !StartsWithNoCase(command.text, "@PJL"))
            lines.push_back(command.text);

    cHANDOFFSET set;
    const std::string text = set.Add(ChangeFileExt(path, ".dbt"), true);
    const auto failure = [](platform::DWORD error) {
        return std::string("Failed to save DBT, error: ") + platform::ErrorText(error);
    };
    const platform::DWORD error = set.Write(text, JoinLines(lines));
    if (error != platform::ERROR_SUCCESS) {
        LogLine(failure(error));
        return false;
    }
    HandOff(std::move(set), path, failure);
    return true;
}

bool TProcDirThread::XProcessFile(const std::string& path, const cIFKEYMAP& definition, const cXMLPAGEDATA& form)
{
    cPROFILER profiler("TProcDirThread::XProcessFile", 1000);
    platform::TMemoryStream stream;
    if (!LoadShared(path, stream)) {
        LogLine("Failed to load " + path + " error: " + LoadErrorText(path));
        return false;
    }
    const std::string dbt = ChangeFileExt(path, ".dbt");
    const std::string dbi = ChangeFileExt(path, ".dbi");

    // The text, a copy of the database copy.
    cHANDOFFSET set;
    platform::DWORD error = set.Copy(path, set.Add(dbt, true));
    if (error != platform::ERROR_SUCCESS) {
        Log << CLR(nullptr) << "TProcDirThread::XProcessFile copy failed for " << dbt << " error: " << error;
        LogLine(Log.str());
        return false;
    }

    platform::TStringList list;
    ExtractFieldValues(stream, definition, form, list);
    Log << CLR(nullptr) << "Created " << list.Count() << " entries for DBI.";
    LogLine(Log.str());
    std::vector<std::string> lines;
    for (int i = 0; i < list.Count(); ++i)
        lines.push_back(list[i]);

    const auto failure = [dbi](platform::DWORD error) {
        return "XProcessFile: SaveToFile() failed for " + dbi + ": " + platform::ErrorText(error);
    };
    error = set.Write(set.Add(dbi, true), JoinLines(lines));
    if (error != platform::ERROR_SUCCESS) {
        LogLine(failure(error));
        return false;
    }
    HandOff(std::move(set), path, failure);
    return true;
}
