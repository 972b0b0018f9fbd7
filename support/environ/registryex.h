// TRegistryEx: a registry object that writes a key of HKEY_LOCAL_MACHINE,
// with its values and all its subkeys, to a REGEDIT4 file, as the control
// program's "export the registry" command saves the settings tree.
//
// The file is code page 1253 text with CR LF line ends: "REGEDIT4", then
// every key depth-first with its values in registry order. Strings, 32-bit
// numbers and binary values are written (binary data breaks after every
// 20th byte); expandable strings, multi-strings and other types are left
// out. Value names are written as they are, the default value as "".
#pragma once

#include "platform/fs/file.h"
#include "platform/registry/registry.h"

#include <memory>
#include <string>

class TRegistryEx : public platform::TRegistry {
public:
    TRegistryEx();
    ~TRegistryEx();

    // Creates (or overwrites) the file and writes the key and everything
    // below it. False when the file cannot be created (shown to the operator
    // as "Failed to open file ...") or when writing it fails.
    bool ExportKey(const std::string& key, const std::string& file_name);
    // Writes one key's section and, recursively, its subkeys; a key that
    // cannot be opened is skipped with its whole subtree.
    void ExportTree(const std::string& path);
    // Writes the values of the key that is open.
    void ExportValues();

private:
    void Write(const std::string& text);

    std::unique_ptr<platform::FileHandle> stream_;
    bool write_failed_ = false;
};
