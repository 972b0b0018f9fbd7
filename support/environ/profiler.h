// A scoped timer: logs its name followed by " elapsed %.3lf sec" when the
// timed operation took longer than its threshold.
#pragma once

#include <cstdint>
#include <string>

class cPROFILER {
public:
    cPROFILER(const std::string& name, std::uint32_t threshold_ms);
    ~cPROFILER();
    cPROFILER(const cPROFILER&) = delete;
    cPROFILER& operator=(const cPROFILER&) = delete;

    // Milliseconds since construction (the tick's signed difference).
    std::int32_t Elapsed() const;

    std::string Name;
    std::uint32_t ThresholdMs;
    std::uint32_t StartTick;
};
