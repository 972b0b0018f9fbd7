// The sources known to be recorded in each database's ORVIK_SOURCE: document
// filing asks it before querying the table and fills it afterwards; the
// retail-receipt filing of the signature thread does the same, so every
// call takes the cache's lock.
#pragma once

#include "support/text/strutil.h"

#include <cstdint>
#include <map>
#include <mutex>
#include <set>
#include <string>

class cSRCCACHE {
public:
    // True when the code (letter case ignored) is known for the database.
    bool Contains(std::int32_t db, const std::string& code) const;
    // AddSrcToCache: records the code for the database.
    void Add(std::int32_t db, const std::string& code);

    // Held while a source is looked up in ORVIK_SOURCE and recorded there,
    // so that two threads never record one source twice.
    std::mutex Recording;

private:
    mutable std::mutex lock_;
    std::map<std::int32_t, std::set<std::string, NoCaseCompare>> codes_;
};
