/*
 * Carries an editor's steps from a draft to the registry and then to the running program. Run
 * hands the draft to the caller's write function inside a registry transaction, and the context's
 * helpers turn exceptions into a false that write can pass on. Only after a successful commit does
 * the draft replace the settings in memory, followed by the notification.
 */
#include "control/prefs/settingssave.h"

#include "platform/base/text.h"
#include "support/environ/msgbox.h"

#include <memory>

bool cSAVECONTEXT::OpenKey(platform::TRegistry& reg, std::string_view path)
{
    reg.SetRootKey(platform::HKEY_LOCAL_MACHINE);
    try {
        return reg.OpenKey("\\" + std::string(path), true);
    } catch (const std::exception&) {
        return false;
    }
}

bool cSAVECONTEXT::Step(const std::string& prefix, const std::function<bool()>& step)
{
    try {
        return step();
    } catch (const std::exception& e) {
        Message(prefix + e.what());
        return false;
    }
}

void cSAVECONTEXT::Message(const std::string& text)
{
    ShowMessage(text);
}

cSETTINGSSAVE::cSETTINGSSAVE(cENVIRON& env, std::function<void()> notify) : env_(env), notify_(std::move(notify)) {}

bool cSETTINGSSAVE::Run(const std::function<bool(cSAVECONTEXT& save)>& write)
{
    auto draft = std::make_shared<cSETTINGS>(*env_.Settings());
    cSAVECONTEXT context(*draft);
    {
        platform::RegTransaction tx(platform::HKEY_LOCAL_MACHINE);
        if (tx.Begun() != 0) {
            context.Message(kBaseKeyFailure);
            env_.LogMessage("Settings not saved: registry transaction, error " + std::to_string(tx.Begun()));
            return false;
        }
        if (!write(context))
            return false; // rolled back by tx
        if (platform::DWORD err = tx.Commit()) {
            context.Message(std::string("Failed to update registry, error: ") + platform::ErrorText(err));
            return false;
        }
    }
    // Comes after the commit and the end of the transaction's scope, so workers told to reload
    // find the new values already in the registry.
    env_.UpdateSettings([&](cSETTINGS& s) { s = *draft; });
    if (notify_)
        notify_();
    return true;
}
