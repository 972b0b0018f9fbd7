// The users' stored queries: a run answers every pending request of the
// request table of one database source.
//
// Users leave their queries in orvik_uxquery (RXID, UQUERY, QRYTITLE,
// QREADY empty or 0 while pending, CREDAYTIME) with the recipients of the
// answer in orvik_usrquery (RXID, EMAILTO). A run takes the pending requests
// in order of creation; for each it writes the rows of the stored query to
// "<UqueriesDir>/<RXID>.csv" (the title first, then one line per row, UTF-8,
// every value quoted and followed by a comma), packs it into
// "<UqueriesDir>/<RXID>.zip" as "<RXID>.csv", records the request as
// answered (QREADY 1, STARTRUN, ENDRUN) and tells each recipient by e-mail.
// A query that fails is recorded with its error text in QRESULT.
//
// The stored query runs so that it cannot change the database: a single
// statement in a transaction that is rolled back, read only where the
// engine offers one (MySQL, MariaDB; support/database/readonlyquery.h). Runs
// of one database source never overlap: a run that finds another still busy
// with the same source leaves the requests to it.
#pragma once

#include "platform/proc/thread.h"
#include "support/database/connections.h"

#include <cstdint>
#include <sstream>
#include <string>

class cENVIRON;

// One pending request.
struct cUXQUERY {
    std::int32_t RXID = 0;
    std::string UQUERY;
    std::string QRYTITLE;
};

class TUqueriesThread : public platform::TThread {
public:
    // Created suspended, for the database source whose alias (case ignored)
    // is alias.
    TUqueriesThread(cENVIRON& env, std::string alias);
    ~TUqueriesThread() override;

    // Sends the notice that the answer to request rxid is ready to address,
    // through the relay of the settings with their TLS and login, as every
    // mail of the system goes (support/environ/mailrelay.h); failures are
    // logged.
    void SendEmailForQuery(std::int32_t rxid, const std::string& address);

protected:
    void Execute() override;

private:
    // The run once its database source is known and reserved.
    void Run(std::int32_t number);
    // Answers one request; the query object is the run's.
    void Answer(const cUXQUERY& request, platform::TADOQuery& query, bool ms_sql);
    void Log(const char* label, const std::string& text);

    cENVIRON& env_;
    std::string alias_;
    cCONNECTIONS connections_;
    std::ostringstream log_;
};

// Starts a run for the database source named alias that frees itself when
// it ends (the scheduler's "RUNQUERIES").
void StartUserQueries(cENVIRON& env, const std::string& alias);

// Asks every run still going to stop after the request in hand and waits up
// to timeout_ms for all of them to end (the program is ending: the runs use
// its settings and log). True when none is left.
bool StopUserQueries(unsigned timeout_ms);

// One line of the result file for the row the query stands on: each value's
// text without leading and trailing blanks and control characters, in
// double quotes with every quote inside doubled, followed by a comma; then
// CR LF. 1253 text (converted to UTF-8 when written).
std::string UqueryCsvLine(platform::TADOQuery& query);
