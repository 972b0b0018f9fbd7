#include "jobs/deliveryroots.h"

#include "platform/base/text.h"
#include "platform/fs/pathcheck.h"
#include "support/environ/environ.h"
#include "support/text/strsplit.h"

namespace {

void AddFolder(std::vector<std::string>& folders, const std::string& folder)
{
    std::string normal;
    if (!platform::NormalizeAbsolutePath(platform::Trim(folder), normal))
        return;
    for (const std::string& f : folders)
        if (f == normal)
            return;
    folders.push_back(normal);
}

} // namespace

cDELIVERYROOTS cDELIVERYROOTS::FromSettings(const cSETTINGS& s, const std::string& data_dir)
{
    cDELIVERYROOTS roots;
    if (!platform::Trim(s.DeliveryRoots).empty()) {
        cANSISTRSPLIT parts(s.DeliveryRoots, ";");
        for (unsigned i = 0; i < parts.Count(); ++i)
            AddFolder(roots.Folders, parts[i]);
        return roots;
    }
    AddFolder(roots.Folders, data_dir);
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

std::string cDELIVERYROOTS::Reason(platform::DWORD error)
{
    if (error == platform::ERROR_CANT_RESOLVE_FILENAME)
        return "a symbolic link on the way";
    if (error == platform::ERROR_ACCESS_DENIED)
        return "outside the allowed folders";
    return "not reachable, error " + std::to_string(error);
}
