#include "support/environ/registryex.h"

#include "platform/proc/application.h"
#include "platform/registry/regedit4.h"
#include "support/environ/msgbox.h"

#include <vector>

using namespace platform;

namespace {

// How this export spells what REGEDIT4 writers differ in: the default value
// as "" (not @), value names unescaped.
const Regedit4Style kExportStyle{false, false};

} // namespace

TRegistryEx::TRegistryEx() : TRegistry(KEY_READ) {}

TRegistryEx::~TRegistryEx() = default;

void TRegistryEx::Write(const std::string& text)
{
    if (!stream_ || write_failed_)
        return;
    if (stream_->Write(text.data(), text.size()) != ERROR_SUCCESS)
        write_failed_ = true;
}

bool TRegistryEx::ExportKey(const std::string& key, const std::string& file_name)
{
    auto stream = std::make_unique<FileHandle>();
    DWORD err = stream->Open(file_name, GENERIC_WRITE, FILE_SHARE_READ, CREATE_ALWAYS);
    if (err != ERROR_SUCCESS) {
        std::string message = "Cannot create file \"" + file_name + "\". " + ErrorText(err);
        ShowMsgBox("Failed to open file " + file_name + " Error: " + message, MB_ICONWARNING);
        return false;
    }
    stream_ = std::move(stream);
    write_failed_ = false;
    SetRootKey(HKEY_LOCAL_MACHINE);
    Write(std::string(kRegedit4Header));
    ExportTree(key);
    // Only a complete file counts: a disk that filled up on the way is a
    // failed export, not a short one.
    bool ok = !write_failed_;
    stream_.reset();
    return ok;
}

void TRegistryEx::ExportTree(const std::string& path)
{
    if (!OpenKeyReadOnly("\\" + path))
        return;
    Write(Regedit4KeyLines(HKEY_LOCAL_MACHINE, path));
    ExportValues();
    std::vector<std::string> subkeys = GetKeyNames();
    CloseKey();
    for (const auto& name : subkeys)
        ExportTree(path + "\\" + name);
}

void TRegistryEx::ExportValues()
{
    std::string out;
    for (const auto& name : GetValueNames()) {
        try {
            switch (GetDataType(name)) {
            case rdString:
                Regedit4StringValue(out, name, ReadString(name), kExportStyle);
                break;
            case rdInteger:
                Regedit4DwordValue(out, name, static_cast<std::uint32_t>(ReadInteger(name)),
                                   kExportStyle);
                break;
            case rdBinary: {
                // Data that cannot be read in full is written as empty "hex:".
                int size = GetDataSize(name);
                std::string bytes;
                if (size > 0) {
                    bytes.resize(static_cast<std::size_t>(size));
                    if (ReadBinaryData(name, bytes.data(), size) != size)
                        bytes.clear();
                }
                Regedit4HexValue(out, name, REG_BINARY, bytes, kExportStyle);
                break;
            }
            default:
                break; // expandable strings, multi-strings, other types
            }
        } catch (const ERegistryException&) {
            // A value that changed type or went away meanwhile is left out.
        }
    }
    Write(out);
}
