// The output queue: files that the background-jobs program delivers to
// their final folders, each beside a ".say" description that names where
// it goes ("OUTPATH=<destination>"). The folder thread queues the text
// files that a fiscal signature device wrote for a signed document, for
// the output folder of the print action.
//
// The mover takes a queued text file as soon as it can open it alone, and
// throws away one that has no description. So the description is in place
// first, and neither file ever shows half written: each is written under a
// temporary name that the mover does not take and renamed into place.
#include "processor/folder/procdirthread.h"

#include "platform/base/text.h"
#include "platform/fs/filefind.h"
#include "support/environ/logstream.h"
#include "support/environ/profiler.h"
#include "support/parse/handoff.h"
#include "processor/folder/spoolnames.h"

namespace {

std::string WithTrailingSlash(std::string folder)
{
    if (folder.empty() || folder.back() != '/')
        folder += '/';
    return folder;
}

} // namespace

void TProcDirThread::AddFileForCopy(const std::u16string& out_dir, const std::u16string& base,
                                    const std::string& letter)
{
    cPROFILER profiler("TProcDirThread::AddFileForCopy", 1000);
    cENVIRON& env = *TheEnviron;
    // Said in the fiscal forwarding log as well as in the day log.
    auto report = [&](const std::string& line) {
        env.LogEafdssFwd(line);
        LogLine(line);
    };

    const std::string base_path = platform::WideTo1253(base);
    const std::string stem = ExtractFileName(base_path) + "_" + letter;
    const std::string source = base_path + "_" + letter + ".txt";
    const std::string destination = WithTrailingSlash(platform::WideTo1253(out_dir)) + stem + ".txt";

    if (platform::FileExists(destination)) {
        report(destination + " already exists!");
        return;
    }
    if (!platform::FileExists(source)) {
        report(source + " not found (for forwarding)!");
        return;
    }

    // The queue folder is made by whoever sets the queue up; a queue that is
    // not there makes the description fail, which is reported.
    const std::string queue = WithTrailingSlash(platform::WideTo1253(Snapshot().Settings->TempAscii)) + "outdir/";
    const std::string description = queue + stem + ".say";
    const std::string copy = queue + stem + ".txt";

    // Members go into place last added first: the description before the
    // copy.
    cHANDOFFSET entry;
    const std::string copy_temp = entry.Add(copy, true);
    const std::string description_temp = entry.Add(description, true);
    platform::DWORD error = entry.Write(description_temp, "OUTPATH=" + destination + "\r\n");
    if (error != platform::ERROR_SUCCESS) {
        report("Cannot create file \"" + description + "\". " + platform::ErrorText(error));
        return;
    }
    error = entry.Copy(source, copy_temp);
    std::string failed = copy;
    if (error == platform::ERROR_SUCCESS)
        error = entry.Commit(failed);
    if (error != platform::ERROR_SUCCESS) {
        // Nothing of the entry stays; the device's file is where it was.
        Log << CLR("TProcDirThread::AddFileForCopy") << "could not queue " << source << " as " << failed
            << ", error " << error;
        report(Log.str());
    }
}
