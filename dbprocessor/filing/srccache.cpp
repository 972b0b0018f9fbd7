/*
 * Remembers source codes per database number under one lock; asking about an unknown database adds
 * nothing to the map.
 */
#include "dbprocessor/filing/srccache.h"

bool cSRCCACHE::Contains(std::int32_t db, const std::string& code) const
{
    std::lock_guard<std::mutex> hold(lock_);
    const auto it = codes_.find(db);
    return it != codes_.end() && it->second.count(code) != 0;
}

void cSRCCACHE::Add(std::int32_t db, const std::string& code)
{
    std::lock_guard<std::mutex> hold(lock_);
    codes_[db].insert(code);
}
