// One scheduled command of the background jobs: the thread that watches the
// clock for one schedule entry and starts its command in every minute the
// entry's table names (schedtable.h), once in that minute.
//
// The entry's COMMAND and PARAMS make the command line "\"COMMAND\" PARAMS".
// RUNHOW says how it starts: "ShellExecute" (any case) hands COMMAND and
// PARAMS to the shell's way of starting files, "StdOut" (any case) starts
// the command line through the command runner without watching it, anything
// else starts it directly; STARTIN is its folder. Nothing waits for a
// started command. The COMMAND "RUNQUERIES" (exactly so) starts the users'
// stored queries of the database source named by PARAMS instead.
#pragma once

#include "jobs/jobclock.h"
#include "jobs/schedtable.h"
#include "platform/proc/thread.h"
#include "support/settings/scandir.h"

#include <cstdint>
#include <sstream>
#include <string>

class cENVIRON;

class TSchedulerThread : public platform::TThread {
public:
    // Created suspended, with its own copy of the entry.
    TSchedulerThread(const cSCHEDULE& entry, cENVIRON& env, cJOBCLOCK& clock = SystemJobClock());
    ~TSchedulerThread() override;

    // True when the entry is due at this time: the time falls into its table
    // and its command has not run in this calendar minute yet (the minute is
    // then taken). Always false for a table that was refused.
    bool Due(const platform::SYSTEMTIME& now);
    // Starts the command as the entry says, logging the start.
    void RunCommand();

    const std::string& CommandLine() const { return command_line_; }
    // False when the entry's table was refused; Refusal says why.
    bool TableAccepted() const { return table_ok_; }
    const std::string& Refusal() const { return refusal_; }

protected:
    // Once a second: the clock, and the command when it is due. A refused
    // table is logged and ends the thread at once.
    void Execute() override;

private:
    void LogLabelled(const std::string& text);

    cSCHEDULE entry_;
    cENVIRON& env_;
    cJOBCLOCK& clock_;
    std::string command_line_;
    cSCHEDTABLE table_;
    bool table_ok_ = false;
    std::string refusal_;
    // The calendar minute of the last run, as a number; -1 before any.
    std::int64_t last_minute_ = -1;
    std::ostringstream log_;
};
