// A run of the unprocessed-text check over many print files, on a thread of
// its own: the window that started it stays responsive, and a stop request
// ends the run before the next file. The run never waits for the window:
// what it finds goes out through the events, on the run's thread, for the
// window to take over to its own.
#pragma once

#include "control/designer/checks/unproccheck.h"

#include <atomic>
#include <functional>
#include <memory>
#include <string>
#include <thread>
#include <vector>

// One XML entry the files are checked against: the definition, the print
// action's index and its form (null: the form could not be had, its files
// are passed over).
struct cUNPROCENTRY {
    cIFKEYMAP Definition{0};
    int Action = 0;
    std::shared_ptr<const cXMLPAGEDATA> Form;
};

// A file to check, against the entry at Entry; -1: the first or the
// second entry as ChooseXmlEntry picks it.
struct cUNPROCFILE {
    std::string File;
    int Entry = -1;
};

struct cUNPROCJOB {
    // Dropped files and folders, whose print files are collected first
    // (CollectPrintFiles with PrnOnly) and checked after Files.
    std::vector<std::string> Dropped;
    bool PrnOnly = true;
    std::vector<cUNPROCFILE> Files;
    std::vector<cUNPROCENTRY> Entries;
    // How ChooseXmlEntry picks: a second entry is chosen, the search mode
    // and text.
    bool Second = false;
    int SearchMode = 0;
    std::string SearchText;
    std::string FieldName;
    std::string ProgramFolder;
};

// One checked file: its place in the run (from 0), the entry it was
// checked against and what the check found.
struct cUNPROCROW {
    std::size_t Index = 0;
    std::string File;
    int Entry = 0;
    cUNPROCRESULT Result;
};

class cUNPROCRUN {
public:
    // Called on the run's thread, in this order: Listed once with the
    // number of files, Checked for each file checked, Ended once with the
    // number of files done (checked or passed over) and whether a stop
    // request ended the run early.
    struct cEVENTS {
        std::function<void(std::size_t total)> Listed;
        std::function<void(const cUNPROCROW& row)> Checked;
        std::function<void(std::size_t done, bool stopped)> Ended;
    };
    // The check of one file (on the run's thread); CheckPrintFile unless a
    // test gives its own.
    using cCHECK = std::function<cUNPROCRESULT(const std::string& file, const cUNPROCENTRY& entry,
                                               const cUNPROCJOB& job)>;

    cUNPROCRUN() = default;
    // Asks a running run to stop and waits for its thread.
    ~cUNPROCRUN();
    cUNPROCRUN(const cUNPROCRUN&) = delete;
    cUNPROCRUN& operator=(const cUNPROCRUN&) = delete;

    // Starts the run; false (nothing started) while one runs.
    bool Start(cUNPROCJOB job, cEVENTS events, cCHECK check = nullptr);
    // The run ends before its next file; harmless when none runs.
    void RequestStop() { stop_ = true; }
    // True from Start until the run has sent Ended.
    bool Running() const { return running_; }
    // Waits for the run's thread to end (after Ended).
    void Wait();

    // CheckPrintFile of the file against the entry, with the job's field
    // name and program folder.
    static cUNPROCRESULT CheckFile(const std::string& file, const cUNPROCENTRY& entry, const cUNPROCJOB& job);

private:
    void Execute(const cUNPROCJOB& job, const cEVENTS& events, const cCHECK& check);

    std::atomic<bool> stop_{false};
    std::atomic<bool> running_{false};
    std::thread thread_;
};
