// System accounts: the account a service runs under, looked up by name and
// made by the system's own tool (useradd) when it is missing.
#pragma once

#include "platform/base/winerror.h"

#include <string>
#include <sys/types.h>

namespace platform {

struct SystemAccount {
    std::string Name;  // the account
    std::string Group; // its primary group
    uid_t Uid = 0;
    gid_t Gid = 0;
};

// 0 and the account; ERROR_NOT_FOUND when there is no such account.
DWORD LookupAccount(const std::string& name, SystemAccount& account);

// Makes a system account with a group of its own name, the home folder
// home (not created), and no login shell, unless it exists already; then
// looks it up. 0, or the Windows error with message saying what failed.
DWORD EnsureSystemAccount(const std::string& name, const std::string& home, SystemAccount& account,
                          std::string& message);

} // namespace platform
