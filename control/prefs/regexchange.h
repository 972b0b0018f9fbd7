// Export and import of the settings tree as REGEDIT4 text (".regx"), to
// move a configuration to another machine or keep a copy of it.
//
// Export writes the whole base key without its secrets: the preferences
// password and the SMTP password are left out, and the password of every
// connection string is written as "********"; the file's first lines say
// so. Import takes only keys under the base key and the port monitor's key
// (also as a 32-bit program's view of 64-bit Windows, "WOW6432Node"),
// checks the type of every value the tree describes, keeps the stored
// passwords where the file has the mask, and applies the file in one
// registry transaction: all of it or, on any refusal or failure, nothing.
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

// A connection string's "Pwd=" / "Password=" values (any case, "{...}"
// values included) replaced by the mask.
std::string MaskConnectionPassword(const std::string& text);
// The masked password of imported taken from current (the value stored
// now); without one the attribute is left out.
std::string UnmaskConnectionPassword(const std::string& imported, const std::string& current);
