/*
 * Runs the page's tools on text as typed and reports the outcome to the operator. TestConnection
 * hands its outcome back as a message, while the cache and folder tools show their warnings
 * themselves and return only a number or a flag. UpdateCache relies on CacheReloadDays for both
 * the range check and its warning.
 */
#include "control/sources/ado/sourcetools.h"

#include "platform/base/text.h"
#include "platform/db/dbconnstr.h"
#include "platform/fs/filefind.h"
#include "platform/fs/fileops.h"
#include "platform/proc/shellexec.h"
#include "support/database/cachereload.h"
#include "support/environ/msgbox.h"
#include "support/settings/settingstree.h"

#include <chrono>

namespace {

constexpr unsigned kWarn = platform::MB_ICONWARNING | platform::MB_TOPMOST;

} // namespace

std::string TestConnection(const std::string& connection, const cNEWCONNECTION& make)
{
    if (platform::Trim(connection).empty())
        return "Empty connection string!";
    // An empty make and one that returns null both end in the plain connection below.
    std::unique_ptr<platform::TADOConnection> db = make ? make() : nullptr;
    if (!db)
        db = std::make_unique<platform::TADOConnection>();
    const auto start = std::chrono::steady_clock::now();
    try {
        db->SetConnectionString(connection);
        // With the prompt off, Open asks for no login and relies on what the string gives.
        db->LoginPrompt = false;
        db->CommandTimeout = kTestCommandTimeout;
        db->Open();
        // Taken before Close, so closing is not counted. The division below drops the fraction:
        // 1900 ms is shown as 1 second.
        const auto elapsed =
            std::chrono::duration_cast<std::chrono::milliseconds>(std::chrono::steady_clock::now() - start);
        db->Close();
        return "Connection succeded in " + std::to_string(elapsed.count() / 1000) + " seconds";
    } catch (const std::exception& e) {
        // The driver's own text; a password it quoted is blanked.
        return std::string("Connection failed: ") + platform::BlankConnectionPasswords(e.what());
    }
}

int CacheReloadDays(const std::string& text)
{
    const int days = SettingWholeNumber(text);
    if (days <= 0) {
        ShowMsgBox("No cache days set, can not load cache!", kWarn);
        return 0;
    }
    // 60 itself is still accepted.
    if (days > 60) {
        ShowMsgBox("Too much cache days set, can not load cache!", kWarn);
        return 0;
    }
    return days;
}

bool UpdateCache(const std::string& days_text, const std::string& connection, const std::string& cache_connection)
{
    const int days = CacheReloadDays(days_text);
    // A refused number is 0, so ReloadCache is not called and no second check is needed.
    return days > 0 && ReloadCache(connection, cache_connection, days);
}

bool OpenFolder(const std::string& path)
{
    if (path.empty())
        return false;
    if (!platform::DirectoryExists(path))
        platform::ForceDirectories(path);
    // The folder is looked for again instead of relying on the result of ForceDirectories.
    if (!platform::DirectoryExists(path)) {
        ShowMsgBox("Directory " + path + " does not exist and could not be created!", kWarn);
        return false;
    }
    // ShellExecute reports success with a value above 32; anything up to 32 is an error code.
    const int result = platform::ShellExecute(path, "", "");
    if (result <= 32) {
        ShowMsgBox("Error " + std::to_string(result) + " opening " + path, kWarn);
        return false;
    }
    return true;
}
