/*
 * Measures the time between an object's construction and its destruction, and logs it from the
 * destructor, so the object's scope is what gets timed.
 */
#include "support/environ/profiler.h"

#include "platform/base/time.h"
#include "support/environ/environ.h"

#include <cstdio>

cPROFILER::cPROFILER(const std::string& name, std::uint32_t threshold_ms)
    : Name(name), ThresholdMs(threshold_ms), StartTick(platform::GetTickCount())
{
}

std::int32_t cPROFILER::Elapsed() const
{
    // The unsigned subtraction survives a tick counter that wraps: a start of 0xFFFFFFF0 and a
    // present tick of 0x10 give 32 ms.
    return static_cast<std::int32_t>(platform::GetTickCount() - StartTick);
}

cPROFILER::~cPROFILER()
{
    std::int32_t elapsed = Elapsed();
    // A negative span (a tick that went backwards) is reported too.
    if (elapsed < 0 || static_cast<std::uint32_t>(elapsed) > ThresholdMs) {
        char text[64];
        std::snprintf(text, sizeof text, " elapsed %.3lf sec", elapsed * 0.001);
        if (TheEnviron)
            TheEnviron->LogMessage(Name + text);
    }
}
