// The archive update thread: complete replacement archives that another
// application drops into the "update" subfolder of a database source's
// folder, named {yyyymmdd}_{station}_{seqno}.zip, are moved into the
// archive in place of the document's archive
// ({PdfDbCatalog}/{yyyymmdd}/{station}_{seqno}_0.zip). One pass over all
// sources, then a pause of 20 seconds; only files are touched, never rows.
//
// A replacement is taken only when it is complete and sound: no other
// program holds it open, its name starts with an eight-digit day and it
// opens as a ZIP archive. It is first copied beside the target under a
// temporary name and then renamed over it, under the archive's lock, so the
// old archive stays whole until the new one is in place and no other writer
// of the archive works on it meanwhile.
#pragma once

#include "platform/proc/thread.h"
#include "support/environ/environ.h"

#include <string>
#include <vector>

class TUpdateDocThread : public platform::TThread {
public:
    TUpdateDocThread() = default;
    ~TUpdateDocThread() override;

    // One pass over every database source, in ascending number.
    void UpdateDbDoc();
    // The names of the archives in UpdateDir that no program holds open.
    void CollectZipFiles();

    std::string UpdateDir;
    std::vector<std::string> ZipNames;
    // The pause between passes, in steps of 100 ms (20 seconds).
    int PauseSteps = 200;

protected:
    void Execute() override;

private:
    void UpdateOne(const cPDFINDEX& source, const std::string& name);
};
