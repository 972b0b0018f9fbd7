// Two analyses of a loaded day log: the request chart (documents that
// arrived per hour, half hour or ten minutes, drawn as bars) and the time
// count (per document, when it arrived and how long until its first and
// second print copy were finished). A document is known by its sequence
// number in the listener's "Completed " line, the processor's batch line
// naming its spool file, and the processor's "Finished printing" line
// naming its working file (support/environ/logtexts.h).
#pragma once

#include "control/monitors/loganalyzer.h"

#include <deque>
#include <map>
#include <set>
#include <string>

class QImage;

// The document number of a listener line ("Completed <n>, ...") or of a
// processor batch line ("... /orvik_<n>..."); 0 when the line is neither or
// has no number.
int StoredNumberOf(const cLOGINFO& line);
int BatchNumberOf(const cLOGINFO& line);

class cCHART {
public:
    // Counts the documents per interval of the day (24, 48 or 144
    // intervals): a listener line always counts, a processor line only for
    // a number not seen before. The number of distinct documents.
    int Compute(const std::deque<cLOGINFO>& lines, int bucket_count);
    // Draws the chart onto the image at its size; an image that is not
    // armed is only armed again (the first request after a load).
    void Draw(QImage& image);
    // The interval of a line's time ("hh:mm", 0 when unreadable).
    static int BucketOf(const std::string& time_text, int bucket_count);

    int BucketCount = 4;
    bool IsArmed = true;
    std::map<int, int> BucketCounts;
};

// One entry of the time count.
struct cTIMEX {
    std::string StartText;
    double EndSeconds1 = 0; // 0: not printed yet
    double EndSeconds2 = 0;
};

// Seconds since midnight of a time text "h:m:s.f".
double SecondsOf(const std::string& time_text);
// "%.3lf sec" of end minus start; an end before the start lies on the next
// day.
std::string FormatElapsed(const std::string& start_text, double end_seconds);
// The "Time elapsed" cell of a copy (1 or 2): empty while not printed.
std::string ElapsedText(const cTIMEX& entry, int copy);
// The time-count table of the lines.
std::map<int, cTIMEX> PairTimes(const std::deque<cLOGINFO>& lines);
