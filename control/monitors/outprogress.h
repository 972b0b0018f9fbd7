// What "File Output Progress" shows and does: the output files that wait
// in the output queue ("outdir" under the spool root) with the destination
// their ".say" description names; delete, edit one description's
// destination, and replace a text in every description. The window
// (progressout.h) is a thin view over it.
#pragma once

#include "support/environ/environ.h"

#include <atomic>
#include <functional>
#include <string>
#include <vector>

struct cOUTROW {
    std::string Filename, Created, Output; // the three columns
};

// The output queue folder of the settings (no trailing "/").
std::string OutputQueueFolder(const cSETTINGS& settings);
// True for a queued file's name: ".bin", ".pdf", "_a.txt", "_b.txt" or
// "_e.txt" at its end, case ignored.
bool IsQueuedName(const std::string& name);
// The description of a queued file: its extension replaced by ".say".
std::string SayNameOf(const std::string& name);
// The value of the first line of the description whose name is OUTPATH
// (case ignored); empty when there is none or the file cannot be read.
std::string ReadOutpath(const std::string& say_path);

// One pass over the queue: the queued files and their destinations, in the
// order of the listing; it stops early once terminated. A listing that
// fails gives no files; an error other than a missing folder is written to
// the day log.
std::vector<cOUTROW> ListOutputQueue(const cSETTINGS& settings, const std::atomic<bool>& terminated);

// A description's text with its destination set: the first OUTPATH line
// gets the new value and every other line stays as it was; without such a
// line, "OUTPATH=" and the value come first. Lines end with CR LF.
std::string SetOutpath(const std::string& say_text, const std::string& destination);
// Every occurrence of what replaced by with (case counted, or ignored as
// the Greek Windows locale ignores it).
std::string ReplaceAll(const std::string& text, const std::string& what, const std::string& with,
                       bool case_sensitive);

class cOUTPROGRESS {
public:
    // Brings the rows in step with a pass: rows of files seen are updated
    // in place (matched by name, case ignored), new files are appended, and
    // rows of files that went are removed.
    void ApplyPass(const std::vector<cOUTROW>& seen);

    // Deletes the queued files of the rows at the indexes and their
    // descriptions; nothing is reported.
    void Delete(const std::string& queue, const std::vector<int>& selected) const;
    // Sets the destination of the row's description, keeping its other
    // lines; true (and the row's "Output" set) when it was written.
    bool Edit(const std::string& queue, int row, const std::string& destination);
    // Replaces the text in the description of every row; the number of
    // descriptions written. A description that cannot be read is skipped.
    int Replace(const std::string& queue, const std::string& what, const std::string& with,
                bool case_sensitive) const;

    // The label under the list: the row count and " files left", with the
    // countdown while it is above 0 (which it then lowers by one).
    std::string TickLabel();

    std::vector<cOUTROW> Rows;
    int Countdown = 0;
};
