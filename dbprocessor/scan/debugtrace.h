// The trace of the folder passes: with tracing on ("DebugFlags" has the
// value 2), each pass is framed in the day log by "Start <text>" and
// "End <text>".
#pragma once

#include <string>

class cDEBUG {
public:
    // Logs "Start <text>" when enabled; keeps nothing otherwise.
    cDEBUG(bool enabled, const std::string& text);
    // Logs "End <text>" when it logged the start.
    ~cDEBUG();
    cDEBUG(const cDEBUG&) = delete;
    cDEBUG& operator=(const cDEBUG&) = delete;

private:
    std::string text_;
};
