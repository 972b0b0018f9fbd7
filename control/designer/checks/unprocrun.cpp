/*
 * Checks a job's files one after another on a single worker thread and reports through callbacks.
 * Start joins the previous thread and moves the job, events and check into the new one, where
 * Execute builds the file list and loops over it. The threads share two atomics: stop_, read
 * before each file, and running_, which bars a second Start.
 */
#include "control/designer/checks/unprocrun.h"

#include "support/environ/environ.h"

cUNPROCRUN::~cUNPROCRUN()
{
    RequestStop();
    Wait();
}

// Not to be called from an event: those run on the thread being joined.
void cUNPROCRUN::Wait()
{
    if (thread_.joinable())
        thread_.join();
}

bool cUNPROCRUN::Start(cUNPROCJOB job, cEVENTS events, cCHECK check)
{
    if (running_)
        return false;
    // Assigning over a std::thread that is still joinable would terminate the program.
    Wait(); // the thread of the run before, which has sent its end
    stop_ = false;
    running_ = true;
    if (!check)
        check = &cUNPROCRUN::CheckFile;
    thread_ = std::thread([this, job = std::move(job), events = std::move(events), check = std::move(check)] {
        Execute(job, events, check);
    });
    return true;
}

cUNPROCRESULT cUNPROCRUN::CheckFile(const std::string& file, const cUNPROCENTRY& entry, const cUNPROCJOB& job)
{
    return CheckPrintFile(file, entry.Definition, *entry.Form, job.ProgramFolder, job.FieldName);
}

void cUNPROCRUN::Execute(const cUNPROCJOB& job, const cEVENTS& events, const cCHECK& check)
{
    std::vector<cUNPROCFILE> files = job.Files;
    if (!job.Dropped.empty())
        for (std::string& file :
             CollectPrintFiles(job.Dropped, job.PrnOnly, [](const std::string& line) { LogToEnviron(line); }))
            files.push_back({std::move(file), -1});
    if (events.Listed)
        events.Listed(files.size());
    std::size_t done = 0;
    for (; done < files.size() && !stop_; ++done) {
        const cUNPROCFILE& file = files[done];
        const int chosen =
            file.Entry >= 0 ? file.Entry : ChooseXmlEntry(file.File, job.Second, job.SearchMode, job.SearchText);
        if (chosen < 0 || static_cast<std::size_t>(chosen) >= job.Entries.size() || !job.Entries[chosen].Form)
            continue;
        cUNPROCROW row;
        row.Index = done;
        row.File = file.File;
        row.Entry = chosen;
        row.Result = check(file.File, job.Entries[chosen], job);
        if (events.Checked)
            events.Checked(row);
    }
    // A stop during the last file does not count as early: done has reached files.size() by then.
    const bool stopped = done < files.size();
    // Cleared before Ended goes out, so whoever waits for Ended already finds Running() false.
    running_ = false;
    if (events.Ended)
        events.Ended(done, stopped);
}
