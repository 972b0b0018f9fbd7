// "Delete (old) records" (TFormDel) as a model: the documents of one
// station, a range of sequence numbers or every one that carries a given
// property value, removed from ORVIK_MAIN, ORVIK_PROP and ORVIK_LEX in one
// transaction, and their files from the source's catalog: the archive ZIP
// and the PDF/XPS catalog file of each deleted row.
//
// Files go only after the commit succeeded: a run that rolls back, or a
// commit that fails, leaves every file where it was. Without a chosen
// station nothing is deleted.
#pragma once

#include "control/dbtools/shared/dbsource.h"

#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

class cDELRECORDS {
public:
    static constexpr int kPropertyTimeout = 3600;

    cDELRECORDS(cENVIRON& env, cDBTOOLHOST host);
    ~cDELRECORDS();

    // --- The window's controls -------------------------------------------
    std::vector<std::string> Aliases;
    int DbIndex = -1;
    std::vector<std::string> Stations;
    std::string Station;
    std::string From, To; // "Sequence From/To"
    std::string PName, PValue;
    std::string Status;
    std::function<void(const std::string&)> StatusChanged;
    // The text shown after a committed run.
    std::string Result;

    // --- The window's events ---------------------------------------------
    void FormShow();
    void ComboBoxDbChange(int index);
    // A station chosen (or the list refilled, first): the range of its
    // sequence numbers into From and To.
    void fill_other_controls();
    void EditPNameChange();
    // "OK": true when the run was committed (the window then closes).
    bool Ok();
    void FormClose();

    bool DeleteRange(std::string& result);
    bool DeleteByProperty(std::string& result);
    bool ListArchiveFiles(std::vector<std::string>& files);

    // The files deleted after the last commit.
    std::vector<std::string> DeletedFiles;

private:
    void SetStatus(const std::string& text);
    bool StationNumber(std::int32_t& station) const;

    cENVIRON& env_;
    cDBTOOLHOST host_;
    std::unique_ptr<platform::TADOConnection> connection_;
    std::optional<cPDFINDEX> source_;
    // The files of the rows the run deleted, to go after its commit.
    std::vector<std::string> pending_;
};
