// The password that opens the preferences: stored under the settings base
// key ("UserPwd") as a salted, deliberately slow hash (Argon2id through
// libsodium), never as text that could be turned back into the password.
#pragma once

#include <string>

// The stored form of a new password (trimmed of blanks first); empty when
// the hash could not be made (out of memory).
std::string HashPrefPassword(const std::string& typed);

enum class cPREFLOGIN {
    Ok,          // the password matches the stored hash
    SetPassword, // no password is stored (or only an old reversible one,
                 // which matched): in, but nothing is saved until a new
                 // password is set
    Failed,      // "Login failed!"
    ReadFailed,  // "Failed to read registry."
};

// Checks the typed text (blanks around it ignored) against the stored
// value. With no password stored only the empty text logs in.
cPREFLOGIN CheckPrefPassword(const std::string& typed, const std::string& stored);
// The same against "UserPwd" of the settings base key.
cPREFLOGIN CheckPrefLogin(const std::string& typed);
// True when a password hash is stored.
bool PrefPasswordIsSet();
