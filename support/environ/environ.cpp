// Construction and destruction of the environment, its settings snapshot,
// the data folder and the program's identity.
#include "support/environ/environ.h"

#include "platform/fs/fileops.h"
#include "platform/fs/folders.h"
#include "platform/registry/registry.h"
#include "platform/proc/sysinfo.h"
#include "platform/base/text.h"
#include "support/environ/logforward.h"
#include "support/environ/msgbox.h"
#include "support/text/regex.h"
#include "support/environ/regvalues.h"

#include <cstdlib>

cENVIRON* TheEnviron = nullptr;

void cPCRETABLESFREE::operator()(const unsigned char* tables) const
{
    FreePcreTables(tables);
}

cENVIRON::cENVIRON() : settings_(std::make_shared<cSETTINGS>())
{
    OsIs64Bit = IsOs64Bit();
    ExeDir = platform::GetProgramFolder();
    ReadExeVersion();
    RegBase = std::string(settingstree::BaseKey);
    UserName = GetCurrentUserName();

    // The readers, in this order, each to its end whatever the one before
    // found. They fill one snapshot, published when all have run.
    InitLogFolder();
    UpdateSettings([this](cSETTINGS& s) {
        RegReadSettings(s);
        RegReadBatchData(s);
        RegReadAdo(s);
        RegReadEafdss(s);
        RegReadScanDirs(s);
        RegReadScheduler(s);
        RegReadNeglected(s);
        RegReadSubstitute(s);
        // The e-invoice e-mail tables need the database sources and
        // EmailDbIdx.
        ReadEinvEmails(s);
        RegReadUpdService(s);
    });
    RegUpdateAppPath();
}

cENVIRON::~cENVIRON()
{
    // The forwarder goes first: it must not be inside LogLock when the lock
    // is released.
    if (LogThread) {
        LogThread->Stop();
        LogThread.reset();
    }
    PrinterCheckLock.reset();
    PrintThreadsLock.reset();
    LogLock.reset();
    PcreTables.reset();
}

std::shared_ptr<const cSETTINGS> cENVIRON::Settings() const
{
    std::lock_guard<std::mutex> lock(settings_mutex_);
    return settings_;
}

void cENVIRON::Publish(std::shared_ptr<const cSETTINGS> settings)
{
    std::lock_guard<std::mutex> lock(settings_mutex_);
    settings_ = std::move(settings);
}

std::string DataFolderPath()
{
    // An empty TESKLOGD counts as unset, as Windows has no empty variables.
    const char* logd = std::getenv("TESKLOGD");
    if (logd && *logd)
        return logd;
    std::string folder = platform::CommonAppDataFolder();
    if (folder.empty())
        return platform::GetProgramFolder();
    if (folder.back() != '/')
        folder += '/';
    return folder + "Tesk Marlov/Orvik";
}

void cENVIRON::InitLogFolder()
{
    DataDir = DataFolderPath();
    // A folder that cannot be made shows in the day log's own failures.
    platform::ForceDirectories(DataDir);
}

void cENVIRON::RegReadUpdService()
{
    UpdateSettings([this](cSETTINGS& s) { RegReadUpdService(s); });
}

void cENVIRON::RegReadUpdService(cSETTINGS& s)
{
    s.UpdServiceList.Clear();
    const std::string key = RegBase + "\\UpdService";
    try {
        cREADREG reg;
        if (!reg.KeyExists(key))
            return;
        if (!reg.OpenKeyReadOnly(key)) {
            LogMessage("Failed to open registry for reading (\\UpdService)");
            return;
        }
        for (const std::string& name : reg.GetValueNames()) {
            if (name.empty())
                continue;
            try {
                std::string data = reg.ReadString(name);
                if (!data.empty())
                    s.UpdServiceList.Add(name + "=" + data);
            } catch (const platform::ERegistryException&) {
                // not a string: skipped
            }
        }
    } catch (const platform::ERegistryException& e) {
        LogMessage(e.what());
    }
}

void cENVIRON::ReadExeVersion()
{
    Version = FileVersionText(platform::BuildVersion());
}

void cENVIRON::RegUpdateAppPath()
{
    try {
        platform::TRegistry reg(platform::KEY_ALL_ACCESS);
        reg.SetRootKey(platform::HKEY_LOCAL_MACHINE);
        if (!reg.OpenKey(RegBase, false))
            return;
        std::string folder = ExeDir + "/";
        if (!platform::AnsiSameText(reg.ReadString("AppPath"), folder))
            reg.WriteString("AppPath", folder);
    } catch (const platform::ERegistryException&) {
    }
}

std::string GetCurrentUserName()
{
    // There is no directory-qualified name here: the logon name is the one
    // the system knows.
    return platform::GetUserLogonName();
}
