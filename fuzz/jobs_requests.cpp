// What others write for the background jobs: the output descriptions
// (".say") of queued files, folder move requests (".mov") and the timing
// fields of scheduled commands. Whatever the text, a description reads back
// from the lines it is rewritten as, a path that the allowed folders accept
// lies inside one of them with no link on the way, and a schedule field
// that is taken matches only values of its range, at least one.
//
// Input: one byte that picks the reader, then its bytes:
//   0  a ".say" description
//   1  a ".mov" request
//   2  a schedule field: one byte for its range (minutes, hours, days of
//      the month, months), then its text
// A path that begins with "@" names the allowed folder with it (the
// folder lies in the run's own scratch folder).
#include "jobs/deliveryroots.h"
#include "jobs/movrequest.h"
#include "jobs/saydesc.h"
#include "jobs/schedtable.h"
#include "platform/base/stringlist.h"

#include "fuzz_util.h"

#include <filesystem>
#include <string>
#include <vector>

namespace {

cDELIVERYROOTS roots;
std::string allowed;

// The allowed folder's test: the path, its existing parts' links followed,
// is the folder or lies beneath it.
void CheckPath(std::string path)
{
    if (!path.empty() && path[0] == '@')
        path.replace(0, 1, allowed);
    if (roots.Check(path) != 0)
        return;
    std::error_code ec;
    const std::string real = std::filesystem::weakly_canonical(path, ec).string();
    fuzzutil::Check(!ec, "an accepted path can be resolved");
    fuzzutil::Check(real == allowed || real.compare(0, allowed.size() + 1, allowed + "/") == 0,
                    "an accepted path lies in the allowed folder");
}

void Say(const std::string& bytes)
{
    platform::TStringList lines;
    lines.SetText(bytes);
    const std::vector<std::string> destinations = SayDestinations(lines);
    fuzzutil::Check(SayDestinations(SayLines(destinations)) == destinations, "the rewritten description reads back");
    for (const std::string& destination : destinations)
        CheckPath(destination);
}

void Move(const std::string& bytes)
{
    platform::TStringList lines;
    lines.SetText(bytes);
    const cMOVREQUEST request = ReadMovRequest(lines);
    if (!request.Complete())
        return;
    CheckPath(request.Source);
    CheckPath(request.Destination);
}

void Schedule(const std::string& bytes)
{
    if (bytes.empty())
        return;
    static const int ranges[4][2] = {{0, 59}, {0, 23}, {1, 31}, {1, 12}};
    const int* range = ranges[static_cast<unsigned char>(bytes[0]) % 4];
    cSCHEDFIELD field;
    std::string reason;
    if (!field.Parse(bytes.substr(1), range[0], range[1], reason)) {
        fuzzutil::Check(!reason.empty(), "a refused field says why");
        for (int v = 0; v < 64; ++v)
            fuzzutil::Check(!field.Matches(v), "a refused field matches nothing");
        return;
    }
    int matched = 0;
    for (int v = 0; v < 64; ++v)
        if (field.Matches(v)) {
            fuzzutil::Check(v >= range[0] && v <= range[1], "only values of the field's range");
            ++matched;
        }
    fuzzutil::Check(matched > 0, "a taken field matches some value");
}

} // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***)
{
    // The allowed folder, a folder beside it and a link from inside the
    // allowed folder to the one beside it.
    namespace fs = std::filesystem;
    allowed = fs::canonical(fuzzutil::Scratch()).string() + "/out";
    fs::create_directories(allowed + "/invoices/2026");
    fs::create_directories(fuzzutil::Scratch() + "/elsewhere");
    fs::create_directory_symlink(fuzzutil::Scratch() + "/elsewhere", allowed + "/link");
    roots.Folders.push_back(allowed);
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    return fuzzutil::RunPicked(data, size, {Say, Move, Schedule});
}
