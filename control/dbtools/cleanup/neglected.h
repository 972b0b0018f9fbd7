// "Clean up Neglected" (TFormNeglected) as a model: the stored property
// rows of one station whose name is on the neglected-names list are
// deleted from ORVIK_PROP and then ORVIK_SRC_PROP, in batches, so that a
// long job can be stopped between statements.
//
// Every name reaches the server as a parameter of its own, the station
// too; the batch bound is written in the engine's own form (TOP on
// MS SQL Server, LIMIT on MySQL). A job without a chosen station or
// without names runs no statement.
#pragma once

#include "control/dbtools/shared/dbsource.h"
#include "support/schema/schema.h"

#include <deque>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

// The batch statement of a table for count names: the station as
// :STATIONID, the names as :PNAME1 .. :PNAMEn.
std::string NeglectedStatement(schema::cENGINE engine, const std::string& table, int batch, std::size_t count);

class cNEGLECTED {
public:
    static constexpr int kMaxLogLines = 200;
    static constexpr int kCommandTimeout = 21600;

    cNEGLECTED(cENVIRON& env, cDBTOOLHOST host);
    ~cNEGLECTED();

    // --- The window's controls -----------------------------------------
    std::vector<std::string> Aliases;
    int DbIndex = -1;
    std::vector<std::string> Stations;
    std::string Station; // the station list's text
    std::string Batch = "20000";
    // The captions of the preferences window's neglected-names list.
    std::function<std::vector<std::string>()> NeglectedNames;

    // The job log, oldest first, at most kMaxLogLines.
    std::deque<std::string> Log;
    std::function<void()> LogChanged;
    // Lets the window process its pending messages between statements.
    std::function<void()> Pump;

    bool Running() const { return running_; }
    bool StopRequested() const { return stop_; }

    // --- The window's events ---------------------------------------------
    void FormShow();
    // A database chosen: its stations listed, the first chosen.
    void ComboBoxDbChange(int index);
    // "OK".
    void Ok();
    // A close asked for (also "Cancel"): the job stops before its next
    // statement; true when the window may close now.
    bool CloseQuery();
    // The timer's tick: true when the window is to close now.
    bool TimerTick() const { return stop_ && !running_; }

    void DeleteNeglected();
    void AddLogLine(const std::string& text);

private:
    cENVIRON& env_;
    cDBTOOLHOST host_;
    std::unique_ptr<platform::TADOConnection> connection_;
    std::optional<cPDFINDEX> source_;
    bool running_ = false;
    bool stop_ = false;
};
