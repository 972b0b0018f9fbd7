/*
 * Works out for each worker whether it runs and who started it, and turns that state into text and
 * colour. Poll first builds a map of the running workers from the mutex holders, then lets the
 * lines of ServiceInfo.dat correct who started them, and last writes State in the order of
 * WorkerPrograms. A line in the file cannot make a worker count as running.
 */
#include "control/workers/programstate.h"

#include "platform/base/stringlist.h"
#include "platform/base/text.h"
#include "platform/ipc/presence.h"
#include "support/environ/environ.h"
#include "support/environ/workerprograms.h"
#include "support/text/strsplit.h"
#include "support/text/strutil.h"

#include <charconv>
#include <iterator>
#include <map>

bool ProgramStatePaint(std::int32_t state, cPROGRAMSTATEPAINT& paint)
{
    switch (state) {
    case PROGRAM_NOT_FOUND:
        paint = {"Not found", 255, 0, 0};
        return true;
    case PROGRAM_EXE:
        paint = {"EXE", 0, 0, 160};
        return true;
    case PROGRAM_SERVICE:
        paint = {"Service", 0, 128, 0};
        return true;
    default:
        return false;
    }
}

bool cWORKERPOLL::Poll(platform::DWORD now)
{
    // The subtraction wraps with the tick: last 0xFFFFFF00 and now 0x00000B00 differ by 0xC00 =
    // 3072, so a poll is due.
    if (static_cast<platform::DWORD>(now - LastPollTick) < kPollIntervalMs)
        return false;
    LastPollTick = now;

    // Running workers: file name -> who started it (0 a plain program, 1
    // the service), first as the kernel tells it.
    std::map<std::string, std::int32_t, NoCaseCompare> running;
    for (const cWORKERPROGRAM& program : WorkerPrograms) {
        platform::DWORD pid = 0;
        const platform::DWORD error = WorkerHolder(program.FileName, pid);
        LastError = error;
        if (error != platform::ERROR_SUCCESS || pid == 0)
            continue;
        // Stays false when the process cannot be judged, and the worker then counts as a plain
        // program.
        bool by_service = false;
        IsStartedByService(pid, by_service);
        running[program.FileName] = by_service ? 1 : 0;
    }

    // Then as each worker recorded it at its start, where it did.
    platform::TStringList info;
    env_.ReadServiceInfo(info);
    for (int i = 0; i < info.Count(); ++i) {
        cANSISTRSPLIT parts(info[i], "=", 0);
        // A name with two flags, such as "Orvikex.Exe=1=2", has three parts and is passed over
        // like any other noise.
        if (parts.Count() != 2)
            continue;
        auto found = running.find(parts[0]);
        if (found == running.end())
            continue;
        std::int32_t flag = 0;
        const std::string& text = parts[1];
        const auto [end, ec] = std::from_chars(text.data(), text.data() + text.size(), flag);
        // The whole text must be a number: "yes" and "1x" both give 0, a plain program.
        if (text.empty() || ec != std::errc() || end != text.data() + text.size())
            flag = 0;
        found->second = flag;
    }

    // State has four places, so WorkerPrograms must not grow beyond four without it.
    for (std::size_t i = 0; i < std::size(WorkerPrograms); ++i) {
        auto found = running.find(WorkerPrograms[i].FileName);
        // Adding 1 turns flag 0 into PROGRAM_EXE and flag 1 into PROGRAM_SERVICE, leaving 0 for a
        // worker that does not run.
        State[i] = found == running.end() ? PROGRAM_NOT_FOUND : found->second + 1;
    }
    return true;
}
