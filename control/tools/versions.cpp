/*
 * Compares the version text of installed program files with that of a reference file, and puts a
 * daily question about newer versions to a query function. CheckModuleVersions gets each text
 * through ModuleVersionText and stops at the first read error or difference. cDAILYVERSIONCHECK is
 * given its clock, query and store from outside; a Tick looks at the time held in memory, then at
 * the stored one, and notes the new time before it asks.
 */
#include "control/tools/versions.h"

#include "control/app/mainmodel.h"
#include "platform/base/text.h"
#include "platform/fs/fileversion.h"
#include "platform/registry/registry.h"
#include "support/environ/msgbox.h"
#include "support/environ/updcheck.h"
#include "support/text/strutil.h"

#include <exception>

const std::vector<cVERSIONMODULE>& ComparedModules()
{
    static const std::vector<cVERSIONMODULE> modules{
        {"Orviklis.Exe", "orviklis"},
        {"Orvikex.Exe", "orvikex"},
        {"Orvikdb.Exe", "orvikdb"},
        {"Orviksv.Exe", "orviksv"},
    };
    return modules;
}

bool ModuleVersionText(const std::string& path, const std::string& name, std::string& text, std::string& message)
{
    platform::FileVersion version;
    if (const platform::DWORD error = platform::ReadFileVersion(path, version)) {
        message = "GetFileVersionInfo(" + name + ") error " + std::to_string(error);
        return false;
    }
    text = FileVersionText(version);
    return true;
}

int CheckModuleVersions(const std::string& own_file, const std::string& folder, std::string& message)
{
    message.clear();
    std::string reference;
    // A read error also returns 1, so only an empty message tells a full match from a check that
    // could not be made.
    if (!ModuleVersionText(own_file, own_file, reference, message))
        return 1;
    for (const cVERSIONMODULE& module : ComparedModules()) {
        std::string text;
        if (!ModuleVersionText(folder + "/" + module.Binary, module.Name, text, message))
            return 1;
        if (text != reference) {
            message = std::string("Module ") + module.Name + " version (" + text + ") differs from Orvik main (" +
                      reference + ")!\r\nPlease reinstall Orvik.";
            return 0;
        }
    }
    return 1;
}

cDAILYVERSIONCHECK::cSTORE cDAILYVERSIONCHECK::RegistryStore()
{
    cSTORE store;
    store.Read = [](std::uint32_t& value) {
        try {
            platform::TRegistry reg(platform::KEY_READ);
            if (!reg.OpenKeyReadOnly(std::string("\\") + kUserKey) || !reg.ValueExists("LastVersionCheck"))
                return false;
            // ReadInteger gives a signed int; the cast turns a time above 2147483647, written as a
            // negative int, back into its unsigned value.
            value = static_cast<std::uint32_t>(reg.ReadInteger("LastVersionCheck"));
            return true;
        } catch (const std::exception&) {
            return false;
        }
    };
    store.Write = [](std::uint32_t value) {
        try {
            platform::TRegistry reg;
            if (reg.OpenKey(std::string("\\") + kUserKey, true))
                reg.WriteInteger("LastVersionCheck", static_cast<int>(value));
        } catch (const std::exception&) {
            // The next run asks again: nothing is lost.
        }
    };
    return store;
}

cDAILYVERSIONCHECK::cDAILYVERSIONCHECK(std::string app_version, cCLOCK now, cQUERY query, cSTORE store)
    : app_version_(std::move(app_version)), now_(std::move(now)), query_(std::move(query)), store_(std::move(store))
{
}

std::string cDAILYVERSIONCHECK::Tick()
{
    asked_ = false;
    // With then = 1000, now = 87399 is still within the day (86399 seconds) and now = 87400 is
    // not. Zero means no question yet.
    const std::int64_t now = now_();
    // A clock set back makes a past check lie in the future: ask then.
    auto within_a_day = [now](std::int64_t then) { return then != 0 && then <= now && now - then < kDay; };
    if (within_a_day(last_))
        return {};
    std::uint32_t stored = 0;
    if (store_.Read && store_.Read(stored)) {
        // Kept in memory too, so later ticks of the same day return before they reach the store.
        last_ = stored;
        if (within_a_day(last_))
            return {};
    }
    // Noted before the query runs: a question that fails counts as well, and the next one waits a
    // day.
    last_ = now;
    if (store_.Write)
        store_.Write(static_cast<std::uint32_t>(now));
    asked_ = true;
    std::string latest;
    if (!query_ || !query_(latest))
        return {};
    if (CompareVersions(latest, app_version_) > 0)
        return platform::G("Υπάρχει νεότερη έκδοση: ") + latest;
    return {};
}

std::string AllVersionsAddress()
{
    return MakerWebBase() + "/ftp/orvik/install/";
}
