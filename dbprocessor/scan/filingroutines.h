// What the folder passes hand their files to, and the imports the scan
// cycle runs at their intervals.
//
// The passes of the scan cycle (scancycle.h) find the hand-off files, the
// tax files and the document files of every folder and give each to the
// routine of its kind; the routine answers true when the file is done
// (filed, or not wanted) and may be deleted, false when it must wait (the
// pass moves it into the folder's "delay" subfolder, or leaves it there in
// the retry pass). A database that cannot be reached always answers false.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

class cREADAHEAD;

// What became of a file handed on inside a group.
enum class TGroupAnswer {
    Filed, // filed in the group
    Wait,  // not filed: it waits (the "delay" folder)
    Alone, // not in the group: filed on its own once the group is settled
};

class cFILINGROUTINES {
public:
    virtual ~cFILINGROUTINES() = default;

    // A ".dbt" document text. The routine may rename the file (to the
    // sequence number of a row that has the document's id already) and
    // leaves the new path in path.
    virtual bool processDbTFile(std::string& path, std::int32_t db) = 0;
    // The word index of a ".dbt" filed a moment ago; its result is only
    // logged by the routine itself.
    virtual bool processDbTLex(const std::string& path, std::int32_t db) = 0;
    // The properties of a ".dbi".
    virtual bool processDbIdxFile(const std::string& path, std::int32_t db) = 0;
    // The signature and e-mail list of a ".dbe".
    virtual bool processDbeFile(const std::string& path, std::int32_t db) = 0;
    // A fiscal signature set, given by its B file.
    virtual bool dbSaveABEtaxFile(const std::string& path, std::int32_t db) = 0;
    // A Z-report file (letters C, D, S).
    virtual bool dbSaveZtaxFile(const std::string& path, std::int32_t db) = 0;
    // A document file (PDF, XPS, ZIP, CSV, possibly gzipped).
    virtual bool processPdfFile(const std::string& path, std::int32_t db) = 0;

    // The files of the running ".dbt" or ".dbi" pass, read ahead of it
    // (readahead.h); null between passes. The routines take a file from
    // it before they read the file themselves.
    cREADAHEAD* ReadAhead = nullptr;

    // A scan cycle begins. A database that could not be reached is tried
    // once a cycle, not once for every file that waits for it: the
    // routines answer false at once for the rest of the cycle.
    virtual void NewCycle() {}

    // Groups: the ".dbt" and ".dbi" passes may file a run of files of one
    // database in one transaction, so that the server writes its log to
    // disk once for the run instead of once for every file. BeginGroup
    // answers false when the routines file one file at a time (the
    // default). Inside a group a routine's true means "filed in the
    // group": the pass deletes the group's files only after CommitGroup
    // answered true. When it answers false (the transaction was lost or
    // refused), the pass files each of the group's files again on its own;
    // filing a filed file again adds nothing, so none is filed twice and
    // none is lost. AbandonGroup rolls back a group that is not to be
    // committed (a pass that ends by an error).
    virtual bool BeginGroup(std::int32_t db)
    {
        (void)db;
        return false;
    }
    virtual bool CommitGroup() { return false; }
    virtual void AbandonGroup() {}
    // True when the last answer (false) inside a group means "not in the
    // group": the pass settles the group, then files that file on its own
    // (a text that takes the row of its DOCID renames files, which must
    // not meet the group's files still waiting to be deleted).
    virtual bool DeclinedGroup() const { return false; }

    // The files of a run inside a group, each answered in order; the
    // routine may rename a ".dbt" and leaves the new path in paths. The
    // routines answer one file after the other unless they know better.
    virtual std::vector<TGroupAnswer> processDbTGroup(std::vector<std::string>& paths, std::int32_t db)
    {
        std::vector<TGroupAnswer> answers;
        for (std::string& path : paths)
            answers.push_back(processDbTFile(path, db)   ? TGroupAnswer::Filed
                              : DeclinedGroup() ? TGroupAnswer::Alone
                                                : TGroupAnswer::Wait);
        return answers;
    }
    // The word index of the texts of a run, inside a group.
    virtual void processDbTLexGroup(const std::vector<std::string>& paths, std::int32_t db)
    {
        for (const std::string& path : paths)
            processDbTLex(path, db);
    }
    virtual std::vector<TGroupAnswer> processDbIdxGroup(const std::vector<std::string>& paths, std::int32_t db)
    {
        std::vector<TGroupAnswer> answers;
        for (const std::string& path : paths)
            answers.push_back(processDbIdxFile(path, db) ? TGroupAnswer::Filed : TGroupAnswer::Wait);
        return answers;
    }
};

// The imports and the export of the scan cycle: the price list once at the
// first cycle, the customer e-mail addresses and the HR users at their
// intervals. A cycle without them skips those steps.
class cIMPORTS {
public:
    virtual ~cIMPORTS() = default;
    virtual void DoReadPos() = 0;
    virtual void processEmailScan() = 0;
    virtual void processHRScan() = 0;
};
