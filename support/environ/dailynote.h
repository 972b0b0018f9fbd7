// Conditions that last for many passes (a file kept on purpose because it
// cannot be filed or handed on, a name that cannot be filed) are told to
// the day log once a day, not at every pass: the first day log line of each
// day says what is kept and why, and the rest of the day stays quiet.
//
// A note belongs to one thread (the pass that meets the condition); it
// takes no lock.
#pragma once

#include <cstddef>
#include <functional>
#include <set>
#include <string>

class cDAILYNOTE {
public:
    // True the first time key is asked for on a day (the caller then logs
    // its line), false for the rest of that day. Keys are remembered for the
    // day only; past kMaxKeys keys of one day the memory starts afresh, so
    // that a flood of names costs a few repeated lines, never unbounded
    // memory.
    bool Due(const std::string& key);

    // The day of now as yyyymmdd in local time; tests put their own clock.
    std::function<int()> Today;

    static constexpr std::size_t kMaxKeys = 100000;

private:
    int day_ = 0;
    std::set<std::string> said_;
};
