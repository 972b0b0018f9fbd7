// Update requests: files on this machine kept up to date with files that a
// named update service offers, on this machine or on another machine's
// listener.
//
// The control program writes the requests under the settings' subkey
// "UpdRequest": a value "file_<suffix>" names the file to keep (a full
// path), the value "key_<suffix>" where it comes from ("id@server[:port]").
// A request whose server is empty or "localhost" is served by copying the
// file that this machine's update-service list publishes under the id;
// any other asks that server's listener for the file's time (command 1040)
// and, when it is newer than the copy here, for its content (1041),
// through the spooler client's _maicomm3.
//
// A file here is only ever replaced whole: the new content is written under
// a temporary name in the destination's folder and renamed over the
// destination once it is complete, so that a failed copy, a broken
// connection or a full disk leaves the destination as it was, and readers
// never see a half-written file. A remote reply without any bytes (what the
// listener answers for a file it cannot open) replaces nothing.
#pragma once

#include "support/environ/environ.h"
#include "support/settings/records.h"
#include "taxclient/ztaxapi.h"

#include <functional>
#include <map>
#include <memory>
#include <string>

// Destination path (byte order) -> where its file comes from.
using cUPDREQUESTLIST = std::map<std::string, cREQUESTID>;

// How long each step of a remote request (connect, send, each receive)
// waits on the peer, in seconds. Short, so that a silent peer costs a run
// little and a closing program waits for at most one step.
inline constexpr int UPDATE_STEP_SECONDS = 10;

// What one run of the update requests works with.
struct cUPDATERUN {
    cENVIRON& Env;
    // The snapshot read for the whole run: file_upd_ms and the
    // update-service list.
    std::shared_ptr<const cSETTINGS> Settings;
    // The spooler client's _maicomm3; null: remote requests are skipped.
    ztax_maicomm3_fn MaiComm3 = nullptr;
    int StepSeconds = UPDATE_STEP_SECONDS;
    // True when the run is to end: asked between requests and between the
    // steps of a remote request. None: the run goes to its end.
    std::function<bool()> Stopped;
};

// Fills requests from the subkey "UpdRequest" of the settings: one entry per
// value whose name begins with "file_" (any case) and whose "key_" value of
// the same suffix (at most 32 characters of it) holds a source; a later
// value naming the same destination replaces an earlier one. A missing
// subkey leaves it empty silently; one that cannot be opened logs "Failed to
// open registry for reading (\UpdRequest)".
void ReadUpdateRequests(cENVIRON& env, cUPDREQUESTLIST& requests);

// Copies source over destination when the source was last written later
// than the destination, or when the destination does not exist (its
// missing folders are made). The copy keeps the source's last-write time,
// so an unchanged source is not copied again. Failures are logged ("Could
// not open file %s, error %d", "Failed to copy %s to %s, error %d") and
// leave the destination as it was; a copy writes no line.
void CopyUpdateFile(cENVIRON& env, const std::string& source, const std::string& destination);

// Asks the request's server for the time of the file it publishes under the
// request's id and, when that is later than the destination's last-write
// time or the destination does not exist, for its content, which then
// replaces the destination whole (missing folders made). A reply longer
// than 128 bytes is asked for again with a buffer of the announced size.
// Failures are logged ("_maicomm2(%s) returned with error %d", "maicomm2(%s)
// failed, error %d", "Could not open file %s, error %d", "Could not
// write-open file %s, error %d", "WritFile error %d") and leave the
// destination as it was; so does an empty reply, with a line of its own.
// Does nothing when run.MaiComm3 is null.
void FetchUpdateFile(const cUPDATERUN& run, const cREQUESTID& request, const std::string& destination);

// One run over all update requests, in the order of their destinations;
// nothing when file_upd_ms is below 1000. A failure of one request is
// logged and the run goes on with the next.
void RunUpdateRequests(const cUPDATERUN& run);
