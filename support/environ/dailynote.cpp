/*
 * Tells whether a key is new today, from a set emptied whenever the date changes.
 */
#include "support/environ/dailynote.h"

#include "platform/base/time.h"

bool cDAILYNOTE::Due(const std::string& key)
{
    int today = 0;
    if (Today) {
        today = Today();
    } else {
        const platform::SYSTEMTIME now = platform::GetLocalTime();
        today = now.wYear * 10000 + now.wMonth * 100 + now.wDay;
    }
    if (today != day_) {
        said_.clear();
        day_ = today;
    }
    if (said_.count(key))
        return false;
    // Emptied before the insert, so the current key is still remembered.
    if (said_.size() >= kMaxKeys)
        said_.clear();
    said_.insert(key);
    return true;
}
