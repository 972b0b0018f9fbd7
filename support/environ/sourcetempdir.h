// The working folder of a database source: the RDBMS working folder
// ("RdbmsTempDir"), "/" and the source's number. The settings reader and
// the preferences save both set it from the same rule.
#pragma once

#include <cstdint>
#include <string>

inline std::string SourceTempDirOf(const std::string& rdbms_dir, std::int32_t number)
{
    std::string folder = rdbms_dir;
    if (folder.empty() || folder.back() != '/')
        folder += '/';
    return folder + std::to_string(number);
}
