// The memory of the local log-message service: the most recent log lines
// of each program, numbered per program from 1 on.
//
// Bounded: a program keeps its last LinesPerProgram lines, a line at most
// LineBytes bytes (cut at a UTF-8 character boundary), and the store at
// most Programs programs (a new one pushes out the one that logged least
// recently). Program names compare without regard to case (1253 text).
// Safe for any number of threads.
#pragma once

#include <cstddef>
#include <cstdint>
#include <deque>
#include <map>
#include <mutex>
#include <string>

struct LogStoreLimits {
    std::size_t LinesPerProgram = 1000;
    std::size_t Programs = 64;
    std::size_t LineBytes = 8192;
};

class LogStore {
public:
    explicit LogStore(LogStoreLimits limits = {});

    // Keeps line (UTF-8) as the program's newest; returns its number.
    std::int32_t Add(const std::string& program, const std::string& line);

    // The answer to a query: the program's newest number on the first line,
    // then every kept line numbered above lastseq, each ended by CR LF. A
    // lastseq above the newest number comes from before a restart of the
    // service (or of the numbering): every kept line is given then.
    std::string Query(const std::string& program, std::int64_t lastseq) const;

private:
    struct Program {
        std::int32_t newest = 0; // number of the newest line, 0 before any
        std::deque<std::string> lines; // oldest first; the last is newest
        std::uint64_t used = 0;  // store-wide counter at its last line
    };

    LogStoreLimits limits_;
    mutable std::mutex mutex_;
    std::map<std::string, Program> programs_; // by upper-cased name
    std::uint64_t clock_ = 0;
};
