#include "service/install.h"

#include "platform/base/text.h"
#include "platform/fs/fileops.h"
#include "platform/fs/filefind.h"
#include "platform/fs/folders.h"
#include "platform/ipc/groupaccess.h"
#include "platform/proc/sysaccount.h"
#include "platform/registry/registry.h"
#include "support/environ/environ.h"

#include <cstdlib>
#include <sys/stat.h>

namespace {

const char kBaseKey[] = "\\Software\\Tesk Marlov\\Orvik";

std::string WithoutSlash(std::string folder)
{
    while (folder.size() > 1 && folder.back() == '/')
        folder.pop_back();
    return folder;
}

// Whether path is folder or lies inside it.
bool Inside(const std::string& path, const std::string& folder)
{
    return path == folder || (path.size() > folder.size() && path.compare(0, folder.size(), folder) == 0 &&
                              path[folder.size()] == '/');
}

// "/", a folder one level below it, or one with the sticky bit.
bool SystemFolder(const std::string& path)
{
    if (path.empty() || path == "/" || path.find('/', 1) == std::string::npos)
        return true;
    struct stat st;
    return stat(platform::Cp1253ToUtf8(path).c_str(), &st) == 0 && (st.st_mode & S_ISVTX) != 0;
}

} // namespace

platform::ServiceUnit OrviksrvUnit(const std::string& program_path, const std::string& account)
{
    platform::ServiceUnit unit;
    unit.Name = "orviksrv";
    unit.Description = "Orvik run service";
    unit.ExecStart = program_path;
    unit.User = account;
    unit.Group = account;
    unit.UMask = "0027";
    return unit;
}

std::vector<cSERVICEFOLDER> ServiceFolders()
{
    const std::string root = WithoutSlash(platform::OrvikRoot());
    const std::string data = WithoutSlash(DataFolderPath());
    std::vector<cSERVICEFOLDER> folders = {
        {root, 02750, true},
        {platform::RegistryFolder(), 02770, true},
        {platform::RuntimeFolder(), 02770, true},
        {platform::CommonAppDataFolder(), 02770, true},
        {data, 02770, true},
    };

    std::vector<std::string> settings; // spool root, hand-off root, archives
    platform::TRegistry reg(platform::KEY_ALL_ACCESS);
    reg.SetRootKey(platform::HKEY_LOCAL_MACHINE);
    if (reg.OpenKey(kBaseKey, true)) {
        std::string spool = reg.ReadString("TempAscii");
        if (spool.empty()) {
            // Not the temporary folder that every user writes.
            spool = data + "/spool";
            reg.WriteString("TempAscii", spool);
        }
        settings.push_back(spool);
        const std::string handoff = reg.ReadString("RdbmsTempDir");
        settings.push_back(handoff.empty() ? data + "/rdbms" : handoff);
        const std::string databases = std::string(kBaseKey) + "\\ADO";
        if (reg.OpenKeyReadOnly(databases)) {
            for (const std::string& number : reg.GetKeyNames()) {
                platform::TRegistry ado(platform::KEY_READ);
                ado.SetRootKey(platform::HKEY_LOCAL_MACHINE);
                if (ado.OpenKeyReadOnly(databases + "\\" + number))
                    if (std::string catalog = ado.ReadString("PdfDbCatalog"); !catalog.empty())
                        settings.push_back(catalog);
            }
        }
    }
    for (const std::string& folder : settings) {
        const std::string path = WithoutSlash(folder);
        folders.push_back({path, 02750, Inside(path, root) || Inside(path, data)});
    }
    return folders;
}

platform::DWORD InstallOrviksrv(const cSERVICEINSTALL& install, std::string& message, std::string& report)
{
    platform::SystemAccount account;
    if (platform::DWORD err =
            platform::EnsureSystemAccount(install.Account, WithoutSlash(platform::OrvikRoot()), account, message))
        return err;

    for (const cSERVICEFOLDER& folder : ServiceFolders()) {
        const bool exists = platform::DirectoryExists(folder.Path);
        if (SystemFolder(folder.Path) || (exists && !folder.Owned)) {
            report += folder.Path + " is left as it is: hand it to " + account.Name + ":" + account.Group +
                      " yourself if the service is to write there\n";
            continue;
        }
        if (platform::DWORD err =
                platform::HandFolderToAccount(folder.Path, account.Uid, account.Gid, folder.Mode)) {
            message = "cannot hand " + folder.Path + " to " + account.Name;
            return err;
        }
    }

    platform::ServiceUnit unit = OrviksrvUnit(install.ProgramPath, account.Name);
    unit.Group = account.Group;
    for (const char* name : {"ORVIK_ROOT", "TESKLOGD", "TAXEXEWAIT"})
        if (const char* value = std::getenv(name); value && *value)
            unit.Environment.emplace_back(name, platform::Utf8ToCp1253(value));
    return platform::InstallService(unit, message, install.UnitFolder);
}
