#include "service/install.h"

#include "platform/base/text.h"
#include "platform/fs/fileops.h"
#include "platform/fs/filefind.h"
#include "platform/fs/folders.h"
#include "platform/fs/pathcheck.h"
#include "platform/ipc/groupaccess.h"
#include "platform/proc/sysaccount.h"
#include "platform/registry/registry.h"
#include "support/environ/environ.h"

#include <algorithm>
#include <climits>
#include <cstdlib>
#include <sys/stat.h>

namespace {

const char kBaseKey[] = "\\Software\\Tesk Marlov\\Orvik";

// The variables the unit passes on to the service.
const char* const kUnitVariables[] = {"ORVIK_ROOT", "TESKLOGD", "TAXEXEWAIT"};

std::string WithoutSlash(std::string folder)
{
    while (folder.size() > 1 && folder.back() == '/')
        folder.pop_back();
    return folder;
}

// "/", a folder one level below it, or one with the sticky bit.
bool SystemFolder(const std::string& path)
{
    if (path.empty() || path == "/" || path.find('/', 1) == std::string::npos)
        return true;
    struct stat st;
    return stat(platform::Cp1253ToUtf8(path).c_str(), &st) == 0 && (st.st_mode & S_ISVTX) != 0;
}

// The folder named path, placed in the longest of bases (plain paths) that
// its plain form lies in; outside them all, or not plain, it has no Within.
cSERVICEFOLDER Placed(const std::string& path, mode_t mode, const std::vector<std::string>& bases)
{
    cSERVICEFOLDER folder{path, mode, {}, {}};
    std::string plain;
    if (!platform::NormalizeAbsolutePath(path, plain))
        return folder;
    for (const std::string& base : bases) {
        if (!platform::IsPlainPathWithin(plain, base) || base.size() <= folder.Within.size())
            continue;
        folder.Within = base;
        folder.Relative = plain == base ? std::string() : plain.substr(base == "/" ? 1 : base.size() + 1);
    }
    return folder;
}

// Variables the administrator did not give this process come from the
// unit installed before, the system's own configuration.
void TakeInstalledEnvironment(const std::string& unit_folder)
{
    for (const auto& [name, value] : platform::InstalledServiceEnvironment("orviksrv", unit_folder)) {
        for (const char* variable : kUnitVariables) {
            const char* given = std::getenv(variable);
            if (name == variable && (!given || !*given))
                setenv(variable, platform::Cp1253ToUtf8(value).c_str(), 1);
        }
    }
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
    // The root is the way to all in it; the data folder is one of its own
    // when it lies elsewhere and is no system folder (a folder in /tmp is
    // not the system's because the data folder is).
    std::vector<std::string> bases;
    std::string plain_root, plain_data;
    if (platform::NormalizeAbsolutePath(root, plain_root))
        bases.push_back(plain_root);
    if (platform::NormalizeAbsolutePath(data, plain_data) &&
        (plain_root.empty() || !platform::IsPlainPathWithin(plain_data, plain_root)) && !SystemFolder(plain_data))
        bases.push_back(plain_data);

    std::vector<cSERVICEFOLDER> folders = {
        Placed(root, 02750, bases),
        Placed(platform::RegistryFolder(), 02770, bases),
        Placed(platform::RuntimeFolder(), 02770, bases),
        Placed(platform::CommonAppDataFolder(), 02770, bases),
        Placed(data, 02770, bases),
    };
    // The administrator's own two are taken as named, links and all.
    folders[0].Within = root;
    folders[0].Relative.clear();
    if (folders[4].Within.empty()) {
        folders[4].Within = data;
        folders[4].Relative.clear();
    }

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
    // A folder named again keeps what it was given first: a setting that
    // names the settings' own folder does not close it to the operators.
    for (const std::string& path : settings) {
        cSERVICEFOLDER folder = Placed(WithoutSlash(path), 02750, bases);
        const bool named = std::any_of(folders.begin(), folders.end(), [&folder](const cSERVICEFOLDER& f) {
            return !folder.Within.empty() && f.Within == folder.Within && f.Relative == folder.Relative;
        });
        if (!named)
            folders.push_back(std::move(folder));
    }
    return folders;
}

platform::DWORD InstallOrviksrv(const cSERVICEINSTALL& install, std::string& message, std::string& report)
{
    TakeInstalledEnvironment(install.UnitFolder);
    platform::SystemAccount account;
    if (platform::DWORD err =
            platform::EnsureSystemAccount(install.Account, WithoutSlash(platform::OrvikRoot()), account, message))
        return err;

    const std::string yourself =
        " hand it to " + account.Name + ":" + account.Group + " yourself if the service is to write there\n";
    for (const cSERVICEFOLDER& folder : ServiceFolders()) {
        if (folder.Within.empty()) {
            report += folder.Path + (platform::DirectoryExists(folder.Path) ? " is left as it is:" : " is not made:") +
                      " it lies outside the root and the data folder;" + yourself;
            continue;
        }
        if (SystemFolder(folder.Path)) {
            report += folder.Path + " is left as it is:" + yourself;
            continue;
        }
        // Nothing is made for a path that no program could use.
        platform::DWORD err = folder.Within.size() + folder.Relative.size() + 1 >= PATH_MAX
                                  ? platform::ERROR_FILENAME_EXCED_RANGE
                                  : platform::HandFolderToAccount(folder.Within, folder.Relative, account.Uid,
                                                                  account.Gid, folder.Mode);
        if (err == platform::ERROR_CANT_RESOLVE_FILENAME) {
            report += folder.Path + " is left as it is: a link lies on its way;" + yourself;
            continue;
        }
        if (err) {
            message = "cannot hand " + folder.Path + " to " + account.Name;
            return err;
        }
    }

    platform::ServiceUnit unit = OrviksrvUnit(install.ProgramPath, account.Name);
    unit.Group = account.Group;
    for (const char* name : kUnitVariables)
        if (const char* value = std::getenv(name); value && *value)
            unit.Environment.emplace_back(name, platform::Utf8ToCp1253(value));
    return platform::InstallService(unit, message, install.UnitFolder);
}
