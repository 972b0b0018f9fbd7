// A capture queue's device URI and a job's note: whatever the scheduler
// hands over, a URI that is taken names a host and a port a client can
// reach, and the job text made of it reads back, as the listener cuts it,
// into the alias, the print action and the note it was made of.
//
// Input: the device URI, a NUL, then the note (UTF-8, as the lp option).
#include "support/portmon/deviceuri.h"

#include "fuzz_util.h"

#include <string>

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    const std::string input = fuzzutil::Bytes(data, size);
    const std::size_t nul = input.find('\0');
    const std::string text = input.substr(0, nul);
    const std::string option = nul == std::string::npos ? std::string() : input.substr(nul + 1);

    TCaptureUri uri;
    std::string why;
    if (!ParseCaptureUri(text, uri, why)) {
        fuzzutil::Check(!why.empty(), "a refused URI says why");
        return 0;
    }
    fuzzutil::Check(!uri.Host.empty() && uri.Host.size() <= 253, "a host of 1 to 253 characters");
    fuzzutil::Check(uri.Port >= 1 && uri.Port <= 65535, "a port from 1 to 65535");
    fuzzutil::Check(!uri.Alias.empty(), "an alias");
    fuzzutil::Check(ListenerAddress(uri) == uri.Host + ":" + std::to_string(uri.Port), "HOST:PORT");

    std::string note;
    why.clear();
    if (!ReadJobNote(option, note, why)) {
        fuzzutil::Check(!why.empty(), "a refused note says why");
        note.clear();
    }
    std::string job;
    why.clear();
    if (!MakeJobText(uri, note, job, why)) {
        fuzzutil::Check(!why.empty(), "a text too long says why");
        return 0;
    }
    fuzzutil::Check(job.size() <= kJobTextLimit, "the text fits the listener's header");
    fuzzutil::Check(job.find('\0') == std::string::npos, "no NUL that would cut the text short");

    // The listener's reading: the note after the first ":", the action
    // after the first "#" before it.
    const std::size_t colon = job.find(':');
    const std::string head = job.substr(0, colon);
    const std::string tail = colon == std::string::npos ? std::string() : job.substr(colon + 1);
    const std::size_t hash = head.find('#');
    fuzzutil::Check(head.substr(0, hash) == uri.Alias, "the alias reads back");
    fuzzutil::Check((hash == std::string::npos ? std::string() : head.substr(hash + 1)) == uri.Action,
                    "the print action reads back");
    fuzzutil::Check(tail == note, "the note reads back");
    return 0;
}
