/*
 * Reads the document key out of a file name, writes a new number into it, and builds the names
 * used for reprint notes. GetStationSeqno and RekeyedName both find the key through KeyOf and
 * split it at its first dash, so the digits replaced are the digits read; a change to one must be
 * made in the other. Everything works on the strings alone and touches no file.
 */
#include "dbprocessor/scan/filekey.h"

#include "platform/base/text.h"

#include <algorithm>
#include <cstdio>
#include <limits>

namespace {

// Where the key of a name lies: the second token of a split at "_" that
// skips empty tokens (runs of "_" count as one, leading ones are skipped).
// False when there is no second token.
bool KeyOf(const std::string& name, std::size_t& begin, std::size_t& end)
{
    int token = 0;
    for (std::size_t i = 0; i < name.size();) {
        while (i < name.size() && name[i] == '_')
            ++i;
        if (i >= name.size())
            break;
        const std::size_t stop = std::min(name.find('_', i), name.size());
        if (++token == 2) {
            begin = i;
            end = stop;
            return true;
        }
        // stop is at a "_" or at the end of the name, so the next round skips the separator or
        // ends the loop.
        i = stop;
    }
    return false;
}

bool StartsWithText(const std::string& name, const char* prefix)
{
    const std::string p(prefix);
    return name.size() >= p.size() && platform::AnsiCompareText(name.substr(0, p.size()), p) == 0;
}

} // namespace

std::int32_t LeadingNumber(const std::string& text, std::size_t from)
{
    long long value = 0;
    for (std::size_t i = from; i < text.size() && text[i] >= '0' && text[i] <= '9'; ++i) {
        value = value * 10 + (text[i] - '0');
        // Testing after each digit keeps value below ten times the 32-bit limit plus ten, so the
        // 64-bit sum cannot overflow however long the digits run.
        if (value > std::numeric_limits<std::int32_t>::max())
            return -1;
    }
    return static_cast<std::int32_t>(value);
}

void GetStationSeqno(const std::string& name, std::int32_t own_station, std::int32_t& station, std::int32_t& seq_no)
{
    std::size_t begin = 0, end = 0;
    const std::string key = KeyOf(name, begin, end) ? name.substr(begin, end - begin) : std::string();
    const std::size_t dash = key.find('-');
    if (dash != std::string::npos) {
        station = LeadingNumber(key);
        seq_no = LeadingNumber(key, dash + 1);
    } else {
        station = own_station;
        seq_no = LeadingNumber(key);
    }
}

bool IsDocumentKey(std::int32_t station, std::int32_t seq_no)
{
    // This refuses both failure results of LeadingNumber for the sequence number, 0 and -1, but
    // for the station only -1, since station 0 is valid.
    return station >= 0 && seq_no > 0;
}

bool IsHandOffName(const std::string& name)
{
    return StartsWithText(name, "kvell_") || StartsWithText(name, "!orvik_");
}

std::string RekeyedName(const std::string& name, std::int32_t new_seq_no)
{
    std::size_t begin = 0, end = 0;
    if (!KeyOf(name, begin, end))
        return name;
    // The digits GetStationSeqno reads as the sequence number: those at the
    // start of the key, or after its first "-".
    const std::size_t dash = name.find('-', begin);
    // The search for the dash runs over the whole name, so one beyond the key must be ignored: in
    // kvell_43_a-b.pdf the digits start at 43, not at b.
    const std::size_t digits = dash != std::string::npos && dash < end ? dash + 1 : begin;
    std::size_t stop = digits;
    while (stop < end && name[stop] >= '0' && name[stop] <= '9')
        ++stop;
    char number[16];
    std::snprintf(number, sizeof number, "%010d", new_seq_no);
    return name.substr(0, digits) + number + name.substr(stop);
}

std::string ReprintNoteName(const std::string& prefix, std::int32_t station, std::int32_t seq_no)
{
    return prefix + "_" + std::to_string(station) + "-" + std::to_string(seq_no) + ".reprint";
}

std::string ReprintNoteFolder(const std::string& handoff_folder)
{
    std::string folder = handoff_folder;
    // A trailing slash would leave the last part empty: /a/7/ must become /a/7 to give
    // /a/reprint/7.
    while (folder.size() > 1 && folder.back() == '/')
        folder.pop_back();
    const std::size_t slash = folder.rfind('/');
    const std::string root = slash == std::string::npos ? std::string(".") : folder.substr(0, slash);
    return root + "/reprint/" + folder.substr(slash == std::string::npos ? 0 : slash + 1);
}
