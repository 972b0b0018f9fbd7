#include "support/environ/logforward.h"

#include "platform/proc/progname.h"
#include "support/environ/environ.h"
#include "support/net/logservice.h"
#include "support/text/autolock.h"
#include "support/text/strsplit.h"
#include "support/text/strutil.h"

// --- cLOGQUEUE ----------------------------------------------------------------

std::string cLOGQUEUE::Text(const Entry& e)
{
    if (e.dropped == 0)
        return e.text;
    return e.text + "Log queue full: " + UIntToStr(static_cast<std::uint32_t>(e.dropped)) + " older lines dropped";
}

void cLOGQUEUE::Push(const std::string& note_prefix, const std::string& line, std::size_t limit)
{
    if (limit < 2)
        limit = 2;
    // The oldest line that may go is the first one not being sent; it
    // becomes the note (or is one), and the lines after it are folded in.
    const std::size_t first = sending_;
    if (entries_.size() >= limit && first < entries_.size()) {
        Entry& note = entries_[first];
        if (note.dropped == 0)
            note = Entry{note_prefix, 1};
        while (entries_.size() >= limit && first + 1 < entries_.size()) {
            const Entry& gone = entries_[first + 1];
            note.dropped += gone.dropped == 0 ? 1 : gone.dropped;
            entries_.erase(entries_.begin() + static_cast<std::ptrdiff_t>(first + 1));
        }
    }
    entries_.push_back(Entry{line, 0});
}

std::vector<std::string> cLOGQUEUE::Take(std::size_t max)
{
    std::vector<std::string> lines;
    while (sending_ < entries_.size() && lines.size() < max)
        lines.push_back(Text(entries_[sending_++]));
    return lines;
}

void cLOGQUEUE::Settle(std::size_t accepted)
{
    if (accepted > sending_)
        accepted = sending_;
    entries_.erase(entries_.begin(), entries_.begin() + static_cast<std::ptrdiff_t>(accepted));
    sending_ = 0;
}

std::vector<std::string> cLOGQUEUE::Lines() const
{
    std::vector<std::string> lines;
    lines.reserve(entries_.size());
    for (const Entry& e : entries_)
        lines.push_back(Text(e));
    return lines;
}

// --- cLOGFORWARDER ------------------------------------------------------------

cLOGFORWARDER::cLOGFORWARDER(cENVIRON& env) : env_(env)
{
}

cLOGFORWARDER::~cLOGFORWARDER()
{
    Stop();
}

void cLOGFORWARDER::Stop()
{
    Terminate();
    wake_.SetEvent();
    WaitFor();
}

void cLOGFORWARDER::Execute()
{
    // The service knows a program by its file name up to the first ".".
    const std::string app = cANSISTRSPLIT(platform::ProgramFileName(), ".")[0];
    while (!Terminated()) {
        std::vector<std::string> batch;
        {
            cAUTOLOCK hold(env_.LogLock.get(), "cLOGFORWARDER::Execute");
            // At most half the queue's bound is out at once, so that loggers
            // always find lines they may drop when the service is away.
            const std::size_t bound = env_.LogQueueLimit < 2 ? 1 : env_.LogQueueLimit / 2;
            batch = env_.LogQueue.Take(bound);
        }
        bool sent = true;
        if (!batch.empty()) {
            const std::size_t taken = batch.size();
            // The batch is this thread's own: no lock while the service is
            // asked.
            sent = AppendToTcpLog(app, env_.LogPort, nullptr, batch);
            cAUTOLOCK hold(env_.LogLock.get(), "cLOGFORWARDER::Execute");
            env_.LogQueue.Settle(taken - batch.size());
        }
        wake_.WaitFor(sent ? 50 : 1000);
    }
}
