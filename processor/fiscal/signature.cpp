/*
 * Finds the 77-character printed signature line in a text or a file, and leads from its
 * 73-character form to the device's catalog folder. FindSig slides a window over the text;
 * GetStreamSignature gives it a whole file and drops the four blanks. DeviceSerial cuts the serial
 * out of that form, and FiscalCatalog looks it up in the settings. FindSig and IsPathSignature
 * share one character check, which leaves the length to its callers.
 */
#include "processor/fiscal/signature.h"

#include "platform/base/text.h"
#include "support/decode/filebytes.h"
#include "support/environ/environ.h"
#include "support/environ/profiler.h"

#include <algorithm>

namespace {

// Reads text[i] without a bounds check, so from + count must not exceed text.size().
bool AllOf(std::string_view text, std::size_t from, std::size_t count, std::string_view allowed)
{
    for (std::size_t i = from; i < from + count; ++i)
        if (allowed.find(text[i]) == std::string_view::npos)
            return false;
    return true;
}

constexpr std::string_view kHex = "0123456789ABCDEF";
constexpr std::string_view kDigits = "0123456789";
constexpr std::string_view kLetters = "ABCDEFGHIJKLMNOPQRSTUVWXYZ";

// The 77 characters from offset 0 of line are a printed signature line.
bool IsSignatureLine(std::string_view line)
{
    // Offsets 40, 45, 54 and 65 are not looked at here; FindSig tests them for blanks first.
    return AllOf(line, 0, 40, kHex) && AllOf(line, 41, 4, kDigits) && AllOf(line, 46, 8, kDigits) &&
           AllOf(line, 55, 10, kDigits) && AllOf(line, 66, 3, kLetters) && AllOf(line, 69, 8, kDigits);
}

} // namespace

std::string FindSig(std::string_view text)
{
    cPROFILER profiler("FindSig", 1000);
    if (text.size() < SIGNATURE_LINE_LENGTH)
        return {};
    // The last start is size - 77, so a line that ends the text is still found.
    for (std::size_t start = 0; start + SIGNATURE_LINE_LENGTH <= text.size(); ++start) {
        const std::string_view candidate = text.substr(start, SIGNATURE_LINE_LENGTH);
        if (candidate[40] == ' ' && candidate[45] == ' ' && candidate[54] == ' ' && candidate[65] == ' ' &&
            IsSignatureLine(candidate))
            return std::string(candidate);
    }
    return {};
}

std::string GetStreamSignature(const std::string& file_name)
{
    cPROFILER profiler("GetStreamSignature", 1000);
    std::string bytes;
    if (!ReadFileBytes(file_name, bytes, platform::FILE_SHARE_READ))
        return {};
    std::string line = FindSig(bytes);
    line.erase(std::remove(line.begin(), line.end(), ' '), line.end());
    return line;
}

std::string DeviceSerial(const std::string& signature)
{
    // substr throws when its start lies beyond the end, so short signatures return before it.
    if (signature.size() < 63)
        return {};
    return platform::AnsiUpperCase(std::string_view(signature).substr(62, 11));
}

bool FiscalCatalog(const cSETTINGS& settings, const std::string& serial, std::string& catalog)
{
    const auto entry = settings.EafdssDevices.find(serial);
    if (entry != settings.EafdssDevices.end() && !entry->second.empty()) {
        catalog = entry->second;
        return true;
    }
    if (!settings.ClientSaveDir.empty()) {
        catalog = settings.ClientSaveDir;
        return true;
    }
    // catalog keeps its old value here.
    return false;
}

bool IsPathSignature(std::string_view signature)
{
    // Must come first: the checks below index up to offset 72.
    if (signature.size() != SIGNATURE_LENGTH)
        return false;
    const std::string upper = platform::AnsiUpperCase(signature.substr(62, 3));
    return AllOf(signature, 0, 40, kHex) && AllOf(signature, 40, 22, kDigits) && AllOf(upper, 0, 3, kLetters) &&
           AllOf(signature, 65, 8, kDigits);
}
