// The log forwarder: the thread that hands the program's queued log lines
// to the local log-message service, one line at a time and in order, and
// the queue the lines wait in.
#pragma once

#include "platform/proc/sync.h"
#include "platform/proc/thread.h"

#include <cstddef>
#include <deque>
#include <string>
#include <vector>

class cENVIRON;

// The lines a program has logged and the log service has not taken yet,
// oldest first. The caller guards it with its log lock; the forwarder holds
// that lock only to take lines out and to settle what became of them, never
// while it talks to the service, so a logger never waits for the service.
//
// Lines that are being sent stay in the queue until the service has
// accepted them, and nothing else touches them meanwhile. The queue has a
// bound: past it the oldest lines that are not being sent go, and a note in
// their place says how many went ("<time> <letter> Log queue full: N older
// lines dropped"). Notes that meet are merged, their counts added, so the
// service learns exactly how many lines it missed and where.
class cLOGQUEUE {
public:
    // Appends a line. When the queue holds limit lines or more (a limit
    // below 2 counts as 2), the oldest lines not being sent make room; a new
    // note gets note_prefix, the "hh:mm:ss.mmm L " of the line that found
    // the queue full.
    void Push(const std::string& note_prefix, const std::string& line, std::size_t limit);
    // Copies up to max lines from the front that are not being sent yet and
    // marks them as being sent.
    std::vector<std::string> Take(std::size_t max);
    // The first accepted of the lines being sent were taken by the service
    // and leave the queue; the rest wait to be sent again.
    void Settle(std::size_t accepted);
    // Every line in order, those being sent included.
    std::vector<std::string> Lines() const;
    std::size_t Size() const { return entries_.size(); }
    bool Empty() const { return entries_.empty(); }

private:
    struct Entry {
        std::string text;     // the line, or the note's prefix
        std::size_t dropped;  // 0 for a line; for a note, the lines it counts
    };
    static std::string Text(const Entry& e);
    std::deque<Entry> entries_;
    std::size_t sending_ = 0; // lines at the front that are being sent
};

class cLOGFORWARDER : public platform::TThread {
public:
    explicit cLOGFORWARDER(cENVIRON& env);
    ~cLOGFORWARDER() override;

    // Asks the loop to end, wakes it from its pause and waits for its end.
    // A run that is sending lines finishes its current request first.
    void Stop();

protected:
    // Takes what the queue holds, sends it, then pauses 50 ms, or 1000 ms
    // after a failure (the line that failed and those after it are sent
    // again); again until stopped.
    void Execute() override;

private:
    cENVIRON& env_;
    platform::TEvent wake_{true, false};
};
