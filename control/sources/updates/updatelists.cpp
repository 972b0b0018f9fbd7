/*
 * Reads and writes the update requests of this machine and the files it publishes, both kept in
 * the registry. A request is two values whose names end in the same number, one with the file and
 * one with the request text; a published file is one value named by its id. The window shows and
 * saves whole lists, where a save deletes the old values and writes the rows again inside the
 * saver's step. The dialog instead finds the number of one file's request and writes that single
 * pair in its own transaction.
 */
#include "control/sources/updates/updatelists.h"

#include "control/prefs/settingssave.h"
#include "platform/base/text.h"
#include "platform/base/winerror.h"
#include "platform/registry/registry.h"
#include "support/environ/msgbox.h"
#include "support/settings/settingstree.h"

#include <algorithm>
#include <charconv>
#include <set>

namespace tree = settingstree;

namespace {

// The longest suffix a request's number may have.
constexpr std::size_t kSuffixLimit = 32;

// Has no leading backslash: the readers here put one in front for an absolute path, while the
// saver's OpenKey is given the path without it.
std::string RequestKey()
{
    return std::string(tree::BaseKey) + "\\" + std::string(tree::UpdRequestKey);
}

bool IsFileName(const std::string& name)
{
    const std::size_t n = tree::UpdRequestFilePrefix.size();
    return name.size() >= n && platform::AnsiSameText(std::string_view(name).substr(0, n), tree::UpdRequestFilePrefix);
}

// Reads the digits at the start and stops at the first other character: "10x" gives 10. No digits,
// or a number too large for 32 bits, leaves 0.
std::int32_t LeadingNumber(std::string_view text)
{
    std::int32_t n = 0;
    std::from_chars(text.data(), text.data() + text.size(), n);
    return n;
}

// Every value of the key deleted.
void ClearValues(platform::TRegistry& reg)
{
    // Raising at the first value that cannot be deleted stops the save, so old and new values are
    // not mixed under one key.
    for (const std::string& name : reg.GetValueNames())
        if (!reg.DeleteValue(name))
            throw platform::ERegistryException("Failed to delete " + name);
}

} // namespace

void cUPDATELISTS::ShowUpdateLists(const cSETTINGS& settings)
{
    for (cUPDATEROW& row : Requests)
        row = {};
    for (cUPDATEROW& row : Service)
        row = {};
    std::size_t at = 0;
    auto put = [](std::vector<cUPDATEROW>& grid, std::size_t& at, cUPDATEROW row) {
        if (at >= grid.size())
            grid.resize(at + 1);
        grid[at++] = std::move(row);
    };

    platform::TRegistry reg(platform::KEY_READ);
    reg.SetRootKey(platform::HKEY_LOCAL_MACHINE);
    try {
        if (reg.OpenKeyReadOnly("\\" + RequestKey())) {
            std::vector<std::string> names = reg.GetValueNames();
            // Sorted as text, so file_10 comes between file_1 and file_2. The grid rows follow
            // this order, and the next save numbers the requests by it.
            std::sort(names.begin(), names.end(), [](const std::string& a, const std::string& b) {
                return platform::AnsiCompareText(a, b) < 0;
            });
            for (const std::string& name : names) {
                if (!IsFileName(name))
                    continue;
                // Pairs the values by their suffix as text, file_9 with key_9; a suffix longer
                // than the limit is cut.
                const std::string key =
                    std::string(tree::UpdRequestKeyPrefix) + name.substr(tree::UpdRequestFilePrefix.size(), kSuffixLimit);
                cUPDATEROW row;
                row[0] = reg.ReadString(name);
                // A file without its partner is still shown, with an empty request, and a save
                // then reports it.
                if (reg.ValueExists(key))
                    row[1] = reg.ReadString(key);
                put(Requests, at, std::move(row));
            }
        }
    } catch (const std::exception& e) {
        ShowMessage(e.what());
    }
    at = 0;
    const platform::TStringList& service = settings.UpdServiceList;
    for (int i = 0; i < service.Count(); ++i)
        put(Service, at, {service.Names(i), service.ValueFromIndex(i)});
    if (Requests.empty())
        Requests.emplace_back();
    if (Service.empty())
        Service.emplace_back();
}

bool SaveUpdateRequests(cSAVECONTEXT& save, const std::vector<cUPDATEROW>& rows)
{
    platform::TRegistry reg;
    if (!save.OpenKey(reg, RequestKey())) {
        save.Message("Failed to open registry (#1) for update!");
        return false;
    }
    // From here on the stored requests are gone until the loop has run, so the caller has to be
    // able to undo the step.
    ClearValues(reg);
    std::vector<std::string> files;
    for (std::size_t r = 0; r < rows.size(); ++r) {
        const std::string file = platform::Trim(rows[r][0]);
        if (file.empty())
            continue;
        const std::string request = platform::Trim(rows[r][1]);
        if (request.empty()) {
            save.Message("No Id specified for " + file);
            continue;
        }
        // Compares only with files already written: a row refused for its missing request does not
        // block a later row with the same file.
        const bool repeated = std::any_of(files.begin(), files.end(),
                                          [&](const std::string& f) { return platform::AnsiSameText(f, file); });
        if (repeated) {
            save.Message("Duplicate entry for " + file);
            continue;
        }
        // Skipped rows count too: with rows a, blank and b the numbers are 1 and 3.
        const std::string n = std::to_string(r + 1);
        reg.WriteString(std::string(tree::UpdRequestFilePrefix) + n, file);
        reg.WriteString(std::string(tree::UpdRequestKeyPrefix) + n, request);
        files.push_back(file);
    }
    return true;
}

bool SaveUpdateService(cSAVECONTEXT& save, const std::vector<cUPDATEROW>& rows)
{
    platform::TRegistry reg;
    if (!save.OpenKey(reg, std::string(tree::BaseKey) + "\\" + std::string(tree::UpdServiceKey))) {
        save.Message("Failed to open registry (#2) for update!");
        return false;
    }
    ClearValues(reg);
    platform::TStringList& list = save.Draft.UpdServiceList;
    list.Clear();
    for (const cUPDATEROW& row : rows) {
        const std::string id = platform::Trim(row[0]);
        if (id.empty())
            continue;
        const std::string path = platform::Trim(row[1]);
        if (path.empty()) {
            save.Message("No file specified for " + id);
            continue;
        }
        bool repeated = false;
        // The draft list, emptied above, also serves as the list of ids seen, so the first of two
        // equal ids is kept.
        for (int i = 0; i < list.Count(); ++i)
            repeated = repeated || platform::AnsiSameText(list.Names(i), id);
        if (repeated) {
            save.Message("Duplicate entry for " + id);
            continue;
        }
        list.Add(id + "=" + path);
        reg.WriteString(id, path);
    }
    return true;
}

bool cUPDATELISTS::Save(cSETTINGSSAVE& saver) const
{
    return saver.Run([&](cSAVECONTEXT& save) {
        // The second writer runs only if the first returned true; a false or an exception fails
        // the step as a whole.
        return save.Step("Error writing registry: ",
                         [&] { return SaveUpdateRequests(save, Requests) && SaveUpdateService(save, Service); });
    });
}

cFOUNDREQUEST FindUpdateRequest(const std::string& file)
{
    cFOUNDREQUEST found;
    platform::TRegistry reg(platform::KEY_READ);
    reg.SetRootKey(platform::HKEY_LOCAL_MACHINE);
    const std::string key = "\\" + RequestKey();
    std::int32_t highest = 0;
    try {
        if (!reg.KeyExists(key))
            return found;
        if (!reg.OpenKeyReadOnly(key)) {
            ShowMessage("Failed to open registry for reading!");
            found.Readable = false;
            return found;
        }
        for (const std::string& name : reg.GetValueNames()) {
            if (!IsFileName(name))
                continue;
            const std::int32_t n = LeadingNumber(std::string_view(name).substr(tree::UpdRequestFilePrefix.size()));
            if (platform::AnsiSameText(reg.ReadString(name), file)) {
                const std::string request = std::string(tree::UpdRequestKeyPrefix) + std::to_string(n);
                found.Index = n;
                found.Request = reg.ValueExists(request) ? reg.ReadString(request) : std::string();
                return found;
            }
            highest = std::max(highest, n);
        }
    } catch (const std::exception& e) {
        ShowMessage(e.what());
        // The number set below then counts only the values read so far; Readable tells the caller
        // not to write under it.
        found.Readable = false;
    }
    // One above the highest: file_2 and file_10 give 11, and a gap is not reused.
    found.Index = highest + 1;
    return found;
}

std::string RequestText(const std::string& id, const std::string& server, const std::string& port)
{
    return platform::Trim(id) + "@" + platform::Trim(server) + ":" + platform::Trim(port);
}

bool WriteUpdateRequest(std::int32_t index, const std::string& file, const std::string& request)
{
    // The pair is written together or not at all.
    platform::RegTransaction tx(platform::HKEY_LOCAL_MACHINE);
    platform::TRegistry reg;
    reg.SetRootKey(platform::HKEY_LOCAL_MACHINE);
    try {
        // OpenKey creates the key when it is missing. A return before Commit leaves the
        // transaction unfinished, and neither value is kept.
        if (tx.Begun() != 0 || !reg.OpenKey("\\" + RequestKey(), true)) {
            ShowMessage("Failed to open registry for update!");
            return false;
        }
        const std::string n = std::to_string(index);
        reg.WriteString(std::string(tree::UpdRequestFilePrefix) + n, file);
        reg.WriteString(std::string(tree::UpdRequestKeyPrefix) + n, request);
        reg.CloseKey();
    } catch (const std::exception& e) {
        ShowMessage(e.what());
        return false;
    }
    if (platform::DWORD err = tx.Commit()) {
        ShowMessage(std::string("Failed to update registry, error: ") + platform::ErrorText(err));
        return false;
    }
    return true;
}
