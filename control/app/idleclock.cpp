/*
 * Turns the time since the last activity into whole seconds left, rounded down, or a request to
 * close.
 */
#include "control/app/idleclock.h"

cIDLECLOCK::cSTEP cIDLECLOCK::Tick(platform::DWORD now)
{
    if (LastActivityTick == 0) {
        LastActivityTick = now;
        return {};
    }
    const platform::DWORD elapsed = now - LastActivityTick;
    if (elapsed > IdleLimit)
        return {true, ""};
    return {false, std::to_string((IdleLimit - elapsed) / 1000) + " sec"};
}
