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
    // The key of a name without "_" after it ends at its extension.
    std::string key = name.substr(begin, end - begin);
    std::string rest = name.substr(end);
    if (end == name.size()) {
        const std::size_t dot = key.find('.');
        if (dot != std::string::npos) {
            rest = key.substr(dot);
            key.resize(dot);
        }
    }
    char number[16];
    std::snprintf(number, sizeof number, "%010d", new_seq_no);
    const std::size_t dash = key.find('-');
    const std::string new_key = dash == std::string::npos ? number : key.substr(0, dash + 1) + number;
    return name.substr(0, begin) + new_key + rest;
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
