#include "dbprocessor/scan/filekey.h"

#include <limits>

std::int32_t LeadingNumber(const std::string& text, std::size_t from)
{
    long long value = 0;
    for (std::size_t i = from; i < text.size() && text[i] >= '0' && text[i] <= '9'; ++i) {
        value = value * 10 + (text[i] - '0');
        if (value > std::numeric_limits<std::int32_t>::max())
            return std::numeric_limits<std::int32_t>::max();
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
