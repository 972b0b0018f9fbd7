#include "dbprocessor/scan/filekey.h"

#include "platform/base/text.h"

#include <algorithm>
#include <cstdio>
#include <limits>

std::int32_t LeadingNumber(const std::string& text, std::size_t from)
{
    long long value = 0;
    for (std::size_t i = from; i < text.size() && text[i] >= '0' && text[i] <= '9'; ++i) {
        value = value * 10 + (text[i] - '0');
        if (value > std::numeric_limits<std::int32_t>::max())
            return -1;
    }
    return static_cast<std::int32_t>(value);
}

void GetStationSeqno(const std::string& name, std::int32_t own_station, std::int32_t& station, std::int32_t& seq_no)
{
    // The second token of a split at "_" that skips empty tokens.
    std::string key;
    int token = 0;
    for (std::size_t i = 0; i < name.size();) {
        while (i < name.size() && name[i] == '_')
            ++i;
        if (i >= name.size())
            break;
        const std::size_t end = name.find('_', i);
        ++token;
        if (token == 2) {
            key = name.substr(i, end == std::string::npos ? std::string::npos : end - i);
            break;
        }
        i = end == std::string::npos ? name.size() : end;
    }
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
    return station >= 0 && seq_no > 0;
}

namespace {

bool StartsWithText(const std::string& name, const char* prefix)
{
    const std::string p(prefix);
    return name.size() >= p.size() && platform::AnsiCompareText(name.substr(0, p.size()), p) == 0;
}

} // namespace

bool IsHandOffName(const std::string& name)
{
    return StartsWithText(name, "kvell_") || StartsWithText(name, "!orvik_");
}

std::string RekeyedName(const std::string& name, std::int32_t new_seq_no)
{
    // The second token of a split at "_" that skips empty tokens, as
    // GetStationSeqno reads it.
    std::size_t begin = std::string::npos, end = std::string::npos;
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
            break;
        }
        i = stop;
    }
    if (begin == std::string::npos)
        return name;
    // The digits GetStationSeqno reads as the sequence number: those at the
    // start of the key, or after its first "-".
    const std::size_t dash = name.find('-', begin);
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
    while (folder.size() > 1 && folder.back() == '/')
        folder.pop_back();
    const std::size_t slash = folder.rfind('/');
    const std::string root = slash == std::string::npos ? std::string(".") : folder.substr(0, slash);
    return root + "/reprint/" + folder.substr(slash == std::string::npos ? 0 : slash + 1);
}
