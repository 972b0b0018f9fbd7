/*
 * Looks up an account with its primary group in the system's databases, and creates it with
 * useradd when it does not exist. EnsureSystemAccount calls LookupAccount before and after the
 * tool, so the ids it returns come from the database in both cases.
 */
#include "platform/proc/sysaccount.h"

#include "platform/proc/systool.h"

#include <grp.h>
#include <pwd.h>
#include <unistd.h>

#include <cerrno>
#include <vector>

namespace platform {

DWORD LookupAccount(const std::string& name, SystemAccount& account)
{
    long size = sysconf(_SC_GETPW_R_SIZE_MAX);
    // The strings in pw point into this buffer, so they are copied to account before it goes away.
    // sysconf may give -1 for no fixed limit; 16384 bytes are used then.
    std::vector<char> buffer(size > 0 ? static_cast<std::size_t>(size) : 16384);
    passwd pw{};
    passwd* found = nullptr;
    if (int err = getpwnam_r(name.c_str(), &pw, buffer.data(), buffer.size(), &found))
        return WinErrorFromErrno(err);
    // A missing name is no error for getpwnam_r: it returns 0 and leaves found null.
    if (!found)
        return ERROR_NOT_FOUND;
    account.Name = pw.pw_name;
    account.Uid = pw.pw_uid;
    account.Gid = pw.pw_gid;
    // The number stands in for the group's name when the group has no entry: gid 998 becomes
    // "998".
    account.Group = std::to_string(pw.pw_gid);
    size = sysconf(_SC_GETGR_R_SIZE_MAX);
    std::vector<char> group_buffer(size > 0 ? static_cast<std::size_t>(size) : 16384);
    group gr{};
    group* group_found = nullptr;
    if (getgrgid_r(pw.pw_gid, &gr, group_buffer.data(), group_buffer.size(), &group_found) == 0 && group_found)
        account.Group = gr.gr_name;
    return ERROR_SUCCESS;
}

DWORD EnsureSystemAccount(const std::string& name, const std::string& home, SystemAccount& account,
                          std::string& message)
{
    DWORD err = LookupAccount(name, account);
    // Only a definite "not found" leads on to useradd; a failed lookup must not try to create an
    // account that may exist.
    if (err != ERROR_NOT_FOUND) {
        if (err != ERROR_SUCCESS)
            message = "cannot look up the account " + name;
        return err;
    }
    DWORD exit_code = 0;
    std::string out;
    err = RunSystemTool({"useradd", "--system", "--user-group", "--home-dir", home, "--no-create-home", "--shell",
                         "/usr/sbin/nologin", "--comment", "Orvik service", name},
                        exit_code, out, message);
    if (err != ERROR_SUCCESS)
        return err;
    if (exit_code != 0) {
        message = "useradd could not make the account " + name + " (exit code " + std::to_string(exit_code) +
                  "): " + out;
        return ERROR_ACCESS_DENIED;
    }
    if ((err = LookupAccount(name, account)) != ERROR_SUCCESS)
        message = "the account " + name + " made by useradd cannot be found";
    return err;
}

} // namespace platform
