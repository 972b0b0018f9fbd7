/*
 * Turns the settings into lists of normalized folder paths and judges a requested path against
 * them. An object without folders refuses every path, so FromSettings has to fill the lists first.
 * Check and OpenFolder both rule out the excluded folders before looking at the allowed ones.
 * Check only answers, while OpenFolder lets Locate split the path into an allowed folder and a
 * remainder, then opens that remainder beneath it.
 */
#include "jobs/deliveryroots.h"

#include "platform/base/text.h"
#include "platform/fs/folders.h"
#include "platform/fs/pathcheck.h"
#include "support/environ/environ.h"
#include "support/text/strsplit.h"

namespace {

void AddFolder(std::vector<std::string>& folders, const std::string& folder)
{
    std::string normal;
    if (!platform::NormalizeAbsolutePath(platform::Trim(folder), normal))
        return;
    // Compared in normal form, so two spellings of one folder are stored once.
    for (const std::string& f : folders)
        if (f == normal)
            return;
    folders.push_back(normal);
}

} // namespace

cDELIVERYROOTS cDELIVERYROOTS::FromSettings(const cSETTINGS& s, const std::string& data_dir)
{
    cDELIVERYROOTS roots;
    // A setting that is not blank replaces the defaults entirely and leaves Excluded empty. If
    // none of its entries is usable, Folders stays empty and every path is refused.
    if (!platform::Trim(s.DeliveryRoots).empty()) {
        cANSISTRSPLIT parts(s.DeliveryRoots, ";");
        for (unsigned i = 0; i < parts.Count(); ++i)
            AddFolder(roots.Folders, parts[i]);
        return roots;
    }
    AddFolder(roots.Excluded, data_dir);
    AddFolder(roots.Excluded, platform::RegistryFolder());
    AddFolder(roots.Excluded, platform::RuntimeFolder());
    AddFolder(roots.Folders, platform::WideTo1253(s.TempAscii));
    AddFolder(roots.Folders, s.RdbmsTempDir);
    AddFolder(roots.Folders, s.UqueriesDir);
    for (const cIFKEYMAP& map : s.Maps)
        for (const cPRACTION& action : map.Actions) {
            AddFolder(roots.Folders, platform::WideTo1253(action.PrnOutDir));
            AddFolder(roots.Folders, action.PrnOutCopy);
        }
    return roots;
}

platform::DWORD cDELIVERYROOTS::Check(const std::string& path) const
{
    if (IsExcluded(path))
        return platform::ERROR_ACCESS_DENIED;
    // The first folder that accepts the path decides. Otherwise the last error other than a denial
    // is kept, so a link found under one folder is not hidden by a denial from the next.
    platform::DWORD result = platform::ERROR_ACCESS_DENIED;
    for (const std::string& folder : Folders) {
        const platform::DWORD err = platform::CheckPathBeneath(folder, path);
        if (err == platform::ERROR_SUCCESS)
            return err;
        if (err != platform::ERROR_ACCESS_DENIED)
            result = err;
    }
    return result;
}

bool cDELIVERYROOTS::IsExcluded(const std::string& path) const
{
    std::string normal;
    if (!platform::NormalizeAbsolutePath(path, normal))
        return true;
    for (const std::string& folder : Excluded)
        if (platform::IsPlainPathWithin(normal, folder))
            return true;
    return false;
}

platform::DWORD cDELIVERYROOTS::Locate(const std::string& path, std::string& folder, std::string& relative) const
{
    std::string normal;
    if (!platform::NormalizeAbsolutePath(path, normal) || IsExcluded(normal))
        return platform::ERROR_ACCESS_DENIED;
    // The deepest allowed folder that holds the path: the fewest entries
    // below it to walk.
    const std::string* best = nullptr;
    for (const std::string& f : Folders)
        if (platform::IsPlainPathWithin(normal, f) && (!best || f.size() > best->size()))
            best = &f;
    if (!best)
        return platform::ERROR_ACCESS_DENIED;
    folder = *best;
    // Skips the slash after the folder: with /srv/out, the path /srv/out/a/b is cut at index 9 and
    // gives a/b. The root folder is itself that slash, so its cut is at 1.
    relative = normal.size() > best->size() ? normal.substr(*best == "/" ? 1 : best->size() + 1) : std::string();
    return platform::ERROR_SUCCESS;
}

platform::DWORD cDELIVERYROOTS::OpenFolder(const std::string& path, bool create, platform::FolderHandle& out) const
{
    std::string folder, relative;
    if (const platform::DWORD err = Locate(path, folder, relative))
        return err;
    const platform::DWORD err = out.OpenBeneath(folder, relative, create);
    // A remainder rejected as invalid is reported as a refusal, like any path outside the folders.
    return err == platform::ERROR_INVALID_PARAMETER ? platform::ERROR_ACCESS_DENIED : err;
}

std::string cDELIVERYROOTS::Reason(platform::DWORD error)
{
    if (error == platform::ERROR_CANT_RESOLVE_FILENAME)
        return "a symbolic link on the way";
    if (error == platform::ERROR_ACCESS_DENIED)
        return "outside the allowed folders";
    return "not reachable, error " + std::to_string(error);
}
