/*
 * Makes and checks the preferences password. A check runs from the typed text through the stored
 * registry value to one cPREFLOGIN answer: CheckPrefLogin reads the value and CheckPrefPassword
 * decides by its form, which is empty, an old encoding or a hash. Both hashing and checking trim
 * the typed text, and the two must stay alike or a password typed with blanks would stop matching.
 */
#include "control/prefs/prefpassword.h"

#include "platform/base/text.h"
#include "platform/registry/registry.h"
#include "support/settings/settingstree.h"
#include "support/text/strutil.h"

#include <sodium.h>

namespace {

bool SodiumReady()
{
    // sodium_init gives 0 the first time, 1 when already initialised and -1 on failure; the static
    // keeps the first answer, so a failure lasts until the program ends.
    static const bool ready = sodium_init() >= 0;
    return ready;
}

bool IsHash(const std::string& stored)
{
    return stored.rfind("$argon2", 0) == 0;
}

// The stored value: 0 and the text, 2 when missing, other errors as they come.
int ReadStored(std::string& stored)
{
    platform::TRegistry reg(platform::KEY_READ);
    reg.SetRootKey(platform::HKEY_LOCAL_MACHINE);
    try {
        if (!reg.OpenKeyReadOnly("\\" + std::string(settingstree::BaseKey)))
            return 1;
        stored = reg.ReadString(settingstree::UserPwd.Name);
    } catch (const std::exception&) {
        return 1;
    }
    return 0;
}

} // namespace

std::string HashPrefPassword(const std::string& typed)
{
    if (!SodiumReady())
        return std::string();
    const std::string password = platform::Trim(typed);
    char out[crypto_pwhash_STRBYTES];
    if (crypto_pwhash_str(out, password.data(), password.size(), crypto_pwhash_OPSLIMIT_INTERACTIVE,
                          crypto_pwhash_MEMLIMIT_INTERACTIVE) != 0)
        return std::string();
    // The text is NUL-terminated and carries its own random salt and cost limits. Hashing one
    // password twice gives two different texts, so a check needs crypto_pwhash_str_verify, not a
    // comparison.
    return out;
}

cPREFLOGIN CheckPrefPassword(const std::string& typed, const std::string& stored)
{
    const std::string password = platform::Trim(typed);
    if (stored.empty())
        return password.empty() ? cPREFLOGIN::SetPassword : cPREFLOGIN::Failed;
    if (!IsHash(stored)) {
        // An installation from before the hash: its encoding still opens
        // the window once, and the save then asks for a new password.
        return !password.empty() && EncodePassword(password) == stored ? cPREFLOGIN::SetPassword
                                                                        : cPREFLOGIN::Failed;
    }
    if (!SodiumReady())
        return cPREFLOGIN::Failed;
    return crypto_pwhash_str_verify(stored.c_str(), password.data(), password.size()) == 0 ? cPREFLOGIN::Ok
                                                                                           : cPREFLOGIN::Failed;
}

cPREFLOGIN CheckPrefLogin(const std::string& typed)
{
    std::string stored;
    if (ReadStored(stored) != 0)
        return cPREFLOGIN::ReadFailed;
    return CheckPrefPassword(typed, stored);
}

bool PrefPasswordIsSet()
{
    std::string stored;
    // An old encoded value counts as not set, and so does a failed read.
    return ReadStored(stored) == 0 && IsHash(stored);
}
