/*
 * Wraps one file handle from open to close and keeps error codes in LastError. The constructor
 * opens the file, so a caller checks IsInvalid before going on. Lock records the range it holds in
 * LockedBytes, which the destructor uses to release it.
 */
#include "support/environ/fileex.h"

#include "platform/proc/thread.h"

#include <cstring>

cFILEEX::cFILEEX(const std::string& name, platform::DWORD desired_access, platform::DWORD share_mode,
                 platform::DWORD creation_disposition, platform::DWORD flags_and_attributes)
{
    platform::DWORD err =
        Handle.Open(name, desired_access, share_mode, creation_disposition, flags_and_attributes);
    LastError = err;
}

cFILEEX::~cFILEEX()
{
    if (!Handle.IsOpen())
        return;
    if (LockedBytes > 0)
        Handle.Unlock(0, LockedBytes);
    Handle.Close();
}

bool cFILEEX::Seek(std::int32_t distance, platform::DWORD method)
{
    if (IsInvalid())
        return false;
    platform::DWORD err = Handle.Seek(distance, method);
    LastError = err;
    return err == 0;
}

bool cFILEEX::Write(const std::string& text)
{
    if (IsInvalid())
        return false;
    platform::DWORD err = Handle.Write(text.c_str(), std::strlen(text.c_str()));
    LastError = err;
    return err == 0;
}

bool cFILEEX::Lock(platform::DWORD count, platform::DWORD retries)
{
    if (count == 0)
        return true;
    if (retries > 0) {
        // failed counts the earlier failures: with retries 2 the attempts run at failed 0, 1 and
        // 2, and the last one returns without a sleep.
        for (platform::DWORD failed = 0;; ++failed) {
            platform::DWORD err = Handle.Lock(0, count, platform::LOCKFILE_EXCLUSIVE_LOCK |
                                                            platform::LOCKFILE_FAIL_IMMEDIATELY);
            if (err == 0)
                break;
            if (failed >= retries) {
                LastError = err;
                return false;
            }
            platform::Sleep(1);
        }
    } else {
        platform::DWORD err = Handle.Lock(0, count, platform::LOCKFILE_EXCLUSIVE_LOCK);
        if (err != 0) {
            LastError = err;
            return false;
        }
    }
    // Set only after success, because the destructor unlocks whatever length stands here.
    LockedBytes = count;
    return true;
}
