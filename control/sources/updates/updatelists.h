// The update lists as the "Updates setup" window holds them: the requests
// of this machine ("UpdRequest": a local file and "Id@server[:port]") and
// the files it publishes ("UpdService": Id and path), each a grid of two
// text columns; and the request of one file as the "Add Updates request"
// dialog finds and writes it.
#pragma once

#include "support/environ/environ.h"
#include "support/settings/records.h"

#include <array>
#include <cstdint>
#include <string>
#include <vector>

class cSETTINGSSAVE;
class cSAVECONTEXT;

// A grid row: requests "File path", "Id@server[:port]"; service "Id",
// "File path".
using cUPDATEROW = std::array<std::string, 2>;

class cUPDATELISTS {
public:
    std::vector<cUPDATEROW> Requests;
    std::vector<cUPDATEROW> Service;

    // ShowUpdateLists: every cell emptied (the row counts stay), the
    // requests from the registry in the order of their value names as
    // text without regard to case, the published files from the settings
    // in force.
    void ShowUpdateLists(const cSETTINGS& settings);
    // Save: both keys rewritten whole from the grids (a request under its
    // grid row's number) and the published files put into the settings,
    // all or nothing. The rows refused (no Id, no file, a repeat) are told
    // and left out; the save goes on.
    bool Save(cSETTINGSSAVE& saver) const;
};

// SaveUpdateRequests / SaveUpdateService inside a save; throw on a
// registry error.
bool SaveUpdateRequests(cSAVECONTEXT& save, const std::vector<cUPDATEROW>& rows);
bool SaveUpdateService(cSAVECONTEXT& save, const std::vector<cUPDATEROW>& rows);

// The number of the file's request (file names compared without regard to
// case), with its text; with no request for the file, one above the
// highest number (1 when there is none), 0 when there is no "UpdRequest"
// key. found is false when the key could not be read: then nothing may be
// written under the number.
struct cFOUNDREQUEST {
    std::int32_t Index = 0;
    std::string Request;
    bool Readable = true;
};
cFOUNDREQUEST FindUpdateRequest(const std::string& file);

// The dialog's request text: "Id@server:port" of the trimmed fields.
std::string RequestText(const std::string& id, const std::string& server, const std::string& port);
// Writes "file_<index>" and "key_<index>" together; false after the
// message when the key cannot be opened or a value not written.
bool WriteUpdateRequest(std::int32_t index, const std::string& file, const std::string& request);
