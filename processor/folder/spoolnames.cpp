/*
 * Builds and takes apart spool file names by string work; only ListCompanions looks at the disk.
 * The suffix test is the prefix test applied to the tail of the text. RawCompanionPath derives one
 * companion's name from a working file, while ListCompanions reads action numbers back out of the
 * names it finds. Random numbers come from one generator, which both of its users reach under
 * random_mutex.
 */
#include "processor/folder/spoolnames.h"

#include "platform/base/text.h"
#include "platform/base/time.h"
#include "platform/fs/filefind.h"

#include <algorithm>
#include <charconv>
#include <mutex>
#include <random>

bool StartsWithNoCase(std::string_view text, std::string_view prefix)
{
    if (text.size() < prefix.size())
        return false;
    for (std::size_t i = 0; i < prefix.size(); ++i)
        if (platform::AnsiUpperChar(static_cast<unsigned char>(text[i])) !=
            platform::AnsiUpperChar(static_cast<unsigned char>(prefix[i])))
            return false;
    return true;
}

bool EndsWithNoCase(std::string_view text, std::string_view suffix)
{
    return text.size() >= suffix.size() && StartsWithNoCase(text.substr(text.size() - suffix.size()), suffix);
}

std::int32_t NumberAfter(const std::string& ext, std::size_t skip)
{
    // This return also keeps the read of *first below inside the text.
    if (ext.size() <= skip)
        return 0;
    const char* first = ext.data() + skip;
    const char* last = ext.data() + ext.size();
    // std::from_chars takes a minus but no plus, so "+4" needs this step to give 4, while "-2"
    // gives -2 unaided.
    if (*first == '+')
        ++first;
    std::int32_t number = 0;
    // A number too long for 32 bits names no action.
    if (std::from_chars(first, last, number).ec != std::errc())
        return 0;
    return number;
}

std::string PreparedPath(const std::string& captured_path)
{
    return ExtractFilePath(captured_path) + "!" + ExtractFileName(captured_path);
}

std::string RawCompanionPath(const std::string& working_path)
{
    const std::string ext = ExtractFileExt(working_path);
    const std::int32_t action = StartsWithNoCase(ext, ".tx") ? NumberAfter(ext, 3) : 0;
    return ChangeFileExt(working_path, ".bin" + std::to_string(action));
}

std::vector<cCOMPANION> ListCompanions(const std::string& path)
{
    // For "!x.tx1" the stem is "!x.bin"; the 4 taken off below is the length of ".bin", whose case
    // may differ while the name before it must match exactly.
    const std::string stem = ExtractFileName(ChangeFileExt(path, ".bin"));
    std::vector<platform::FileInfo> entries;
    std::vector<cCOMPANION> companions;
    // A failed listing looks the same to the caller as a document without companions.
    if (platform::FindFiles(ExtractFilePath(path) + stem + "*", entries) != platform::ERROR_SUCCESS)
        return companions;
    for (const platform::FileInfo& entry : entries) {
        // The listing ignores case and reads wildcards in the name: only
        // this document's own name followed by ".bin" and digits counts.
        if (entry.IsFolder() || entry.Name.size() <= stem.size() ||
            entry.Name.compare(0, stem.size() - 4, stem, 0, stem.size() - 4) != 0 ||
            !EndsWithNoCase(entry.Name.substr(0, stem.size()), ".bin"))
            continue;
        const std::string digits = entry.Name.substr(stem.size());
        // std::from_chars stops at the first other character, so without this test "!x.bin5.old"
        // would pass as action 5.
        if (!std::all_of(digits.begin(), digits.end(), [](char c) { return c >= '0' && c <= '9'; }))
            continue;
        std::int32_t action = 0;
        // Drops numbers too long for 32 bits, and action 0.
        if (std::from_chars(digits.data(), digits.data() + digits.size(), action).ec != std::errc() || action < 1)
            continue;
        companions.push_back({action, ExtractFilePath(path) + entry.Name});
    }
    // Sorted by number, so 10 follows 2, which name order would not give.
    std::sort(companions.begin(), companions.end(),
              [](const cCOMPANION& a, const cCOMPANION& b) { return a.Action < b.Action; });
    return companions;
}

namespace {

std::mutex random_mutex;
std::minstd_rand& Generator()
{
    // Until it is seeded, this generator yields the same sequence in every run.
    static std::minstd_rand generator;
    return generator;
}

} // namespace

std::int32_t RandomSpoolNumber()
{
    std::lock_guard<std::mutex> lock(random_mutex);
    std::uniform_int_distribution<std::int32_t> draw(1, 1999999999);
    return draw(Generator());
}

void RandomizeSpoolNumbers()
{
    std::lock_guard<std::mutex> lock(random_mutex);
    const platform::FILETIME now = platform::GetSystemTimeAsFileTime();
    // The seed falls in 1 to 2147483646, the states a generator with modulus 2147483647 can take.
    Generator().seed(static_cast<std::minstd_rand::result_type>(platform::FileTimeToU64(now) % 2147483646u + 1));
}
