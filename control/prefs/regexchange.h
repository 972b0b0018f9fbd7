// Export and import of the settings tree as REGEDIT4 text (".regx"), to
// move a configuration to another machine or keep a copy of it.
//
// Export writes the whole base key without its secrets: the preferences
// password and the SMTP password are left out, and the password of every
// connection string is written as "********"; the file's first lines say
// so. A connection string is found by what a value holds, whatever its
// type (REG_SZ, REG_EXPAND_SZ, each string of a REG_MULTI_SZ, binary data;
// every piece between NULs), and read by the same parser as the database
// layer reads it. Import takes only keys under the base key and the port
// monitor's key (also as a 32-bit program's view of 64-bit Windows,
// "WOW6432Node"), checks the type of every value the tree describes, keeps
// the stored password where the file has the mask in the very connection
// string stored (any other string gets no password), takes a secret of the
// base key only as a string (the preferences password only as its hash),
// and applies the file in one registry transaction: all of it or, on any
// refusal or failure, nothing.
#pragma once

#include <string>
#include <vector>

// The password of a connection string as an export writes it.
inline constexpr const char* kMaskedPassword = "********";

// The export's text; empty with *error set when the base key cannot be read.
std::string ExportSettingsText(std::string* error);
// The export written to file (1253 name, mode 0600, replaced whole);
// "" or the error's text.
std::string ExportSettingsFile(const std::string& file);

struct cIMPORTRESULT {
    bool Ok = false;
    // Why the file was refused or failed (nothing changed then).
    std::string Error;
    // What was changed: one line per value or key added, changed or deleted.
    std::vector<std::string> Changes;
};

cIMPORTRESULT ImportSettingsText(const std::string& text);
cIMPORTRESULT ImportSettingsFile(const std::string& file);

// A connection string's password values ("Pwd", "Password", any case,
// quoted and braced values whole, also inside Extended Properties)
// replaced by the mask (platform::ReplaceConnectionPasswords).
std::string MaskConnectionPassword(const std::string& text);
// The masked passwords of imported taken from current (the value stored
// now); without one the item is left out
// (platform::RestoreConnectionPasswords).
std::string UnmaskConnectionPassword(const std::string& imported, const std::string& current);
