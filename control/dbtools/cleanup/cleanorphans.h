// "Database Cleanup Orphans" (TCleanDbForm) as a model: the property rows
// and word-index rows whose document is no longer in ORVIK_MAIN are
// deleted, one document key per statement, on a connection of the tool's
// own to the chosen database source.
#pragma once

#include "control/dbtools/shared/dbsource.h"

#include <functional>
#include <memory>
#include <string>
#include <vector>

class cCLEANORPHANS {
public:
    cCLEANORPHANS(cENVIRON& env, cDBTOOLHOST host);
    ~cCLEANORPHANS();

    std::vector<std::string> Aliases;
    int DbIndex = -1;
    // The status bar's text, repainted at once by the view.
    std::string Status;
    std::function<void(const std::string&)> StatusChanged;
    // The document keys cleaned by the last "Do", per table.
    std::vector<std::pair<std::string, int>> Deleted;

    // The aliases of the sources, keeping the choice when still valid.
    void FillDatabaseList();
    // "Do": connects and cleans ORVIK_PROP, then ORVIK_LEX.
    void Do();
    // The orphans of one table; the keys cleaned (errors shown).
    int DeleteOrphans(const std::string& table);
    // The dialog closed: the connection with it.
    void FormClose();

private:
    void SetStatus(const std::string& text);

    cENVIRON& env_;
    cDBTOOLHOST host_;
    std::unique_ptr<platform::TADOConnection> connection_;
};
