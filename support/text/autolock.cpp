/*
 * Times a scoped lock hold from construction to destruction and hands a slow one to the hook as
 * text.
 */
#include "support/text/autolock.h"

#include "platform/base/time.h"

#include <cstdio>

void (*AutoLockLogHook)(const char* report) = nullptr;

cAUTOLOCK::cAUTOLOCK(platform::TCriticalSection* lock, const char* name)
    : lock_(lock), name_(name ? name : ""), start_tick_(platform::GetTickCount())
{
    if (lock_)
        lock_->Acquire();
    acquired_tick_ = lock_ ? platform::GetTickCount() : start_tick_;
}

void cAUTOLOCK::Release()
{
    if (lock_) {
        lock_->Release();
        lock_ = nullptr;
    }
}

cAUTOLOCK::~cAUTOLOCK()
{
    // Releasing before the report keeps this hold from lasting through the hook.
    Release();
    const std::uint32_t now = platform::GetTickCount();
    // After an early Release the time still runs to destruction: released at 30 ms, destroyed at
    // 150 ms, reports 150.
    if ((now < start_tick_ || now - start_tick_ > 100) && AutoLockLogHook) {
        char text[512];
        std::snprintf(text, sizeof text, "cAUTOLOCK/%s needed %d ms for lock, elapsed %d ms",
                      name_.c_str(), static_cast<int>(acquired_tick_ - start_tick_),
                      static_cast<int>(now - start_tick_));
        AutoLockLogHook(text);
    }
}
