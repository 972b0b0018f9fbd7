// The one settings and environment object of a program.
#pragma once

#include <sstream>
#include <string>

class cENVIRON {
public:
    cENVIRON();
    ~cENVIRON();
    cENVIRON(const cENVIRON&) = delete;
    cENVIRON& operator=(const cENVIRON&) = delete;

    // The day log: one line per call, see environ_log.cpp.
    void LogMessage(const char* text);
    void LogMessage(const std::string& text);
    void LogMessage(const std::ostringstream& stream);

    std::string ExeDir;
    std::string DataDir;

    void InitLogFolder();
};

// The program's one environment; null until its main window creates it.
extern cENVIRON* TheEnviron;
