// The idle close of the control program: ten minutes without a key or
// mouse action close it. The countdown runs on the 32-bit millisecond
// tick; spans are unsigned differences, so the tick's wrap after 49.7 days
// costs nothing.
#pragma once

#include "platform/base/winerror.h"

#include <string>

constexpr platform::DWORD IdleLimit = 600000;

class cIDLECLOCK {
public:
    // A key or mouse action at the tick now.
    void Activity(platform::DWORD now) { LastActivityTick = now; }

    struct cSTEP {
        bool Close = false;    // the limit has passed
        std::string Countdown; // "<seconds left> sec"; empty: leave the panel as it is
    };
    // One timer tick: the first only starts the count.
    cSTEP Tick(platform::DWORD now);

    // 0 until the first tick.
    platform::DWORD LastActivityTick = 0;
};
