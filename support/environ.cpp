/*
 * Finds the program's folder, settles the data folder and appends time-stamped lines to a log file
 * there, one file per local day. The constructor must set ExeDir before it calls InitLogFolder,
 * which falls back to that folder.
 */
#include "support/environ.h"

#include <cstdio>
#include <cstdlib>
#include <ctime>
#include <filesystem>
#include <sys/time.h>
#include <unistd.h>

cENVIRON* TheEnviron = nullptr;

cENVIRON::cENVIRON()
{
    char buf[4096];
    // readlink writes no terminating zero, so one byte is kept free for it.
    ssize_t n = readlink("/proc/self/exe", buf, sizeof buf - 1);
    if (n > 0) {
        buf[n] = 0;
        ExeDir = std::filesystem::path(buf).parent_path().string();
    }
    InitLogFolder();
}

cENVIRON::~cENVIRON() = default;

void cENVIRON::InitLogFolder()
{
    const char* d = std::getenv("TESKLOGD");
    DataDir = d ? d : ExeDir;
    // The error-code form keeps a folder that cannot be made from throwing out of the constructor.
    std::error_code ec;
    std::filesystem::create_directories(DataDir, ec);
}

void cENVIRON::LogMessage(const std::string& text) { LogMessage(text.c_str()); }
void cENVIRON::LogMessage(const std::ostringstream& stream) { LogMessage(stream.str()); }

void cENVIRON::LogMessage(const char* text)
{
    if (!text)
        return;
    struct timeval tv;
    gettimeofday(&tv, nullptr);
    struct tm lt;
    localtime_r(&tv.tv_sec, &lt);
    char name[64];
    std::snprintf(name, sizeof name, "/%04d%02d%02d.log", lt.tm_year + 1900, lt.tm_mon + 1, lt.tm_mday);
    std::string filtered;
    for (const char* p = text; *p; ++p) {
        char c = (*p == '\r' || *p == '\n' || *p == '\t') ? ' ' : *p;
        // Line breaks and tabs are blanks by now, so "a\r\n\tb" is logged as "a b".
        if (c == ' ' && !filtered.empty() && filtered.back() == ' ')
            continue;
        filtered += c;
    }
    if (FILE* f = std::fopen((DataDir + name).c_str(), "ab")) {
        std::fprintf(f, "%02d:%02d:%02d.%03d U %s\r\n", lt.tm_hour, lt.tm_min, lt.tm_sec,
                     static_cast<int>(tv.tv_usec / 1000), filtered.c_str());
        std::fclose(f);
    }
}
