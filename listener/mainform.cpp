#include "listener/mainform.h"

#include "listener/listenlog.h"
#include "platform/base/text.h"
#include "support/environ/sysprobe.h"

#include <memory>

const char* const kListenerProgram = "Orviklis.Exe";

namespace {

// The one environment of the program, made by the main window's creation.
std::unique_ptr<cENVIRON> environ_owner;

// Messages of the control program that show and hide a window; a window
// without anything on screen has nothing to show.
constexpr platform::UINT kShowWindow = 0x8003;
constexpr platform::UINT kHideWindow = 0x8004;
constexpr platform::UINT kHideAndPlace = 0x8005;

} // namespace

void ReleaseEnviron()
{
    TheEnviron = nullptr;
    environ_owner.reset();
}

TMainForm::~TMainForm()
{
    Destroy();
}

void TMainForm::OpenServer()
{
    const std::shared_ptr<const cSETTINGS> s = TheEnviron->Settings();
    if (s->AcceptTcp && !Tcp.OpenTcp(s->ListenPort))
        ListenLog("Could not initialize TCP/IP");
}

bool TMainForm::FormCreate()
{
    environ_owner = std::make_unique<cENVIRON>();
    TheEnviron = environ_owner.get();
    TheEnviron->StartLogForwarder();

    // A second listener ends here; the claim logs its own failure.
    if (!Handles.Initialize(Handle(), kListenerProgram)) {
        Terminate(1);
        return false;
    }
    Tcp.Databases = &Databases;
    OpenServer();
    ListenLog("%s %s initialized as %s", kListenerProgram, TheEnviron->Version.c_str(),
              TheEnviron->UserName.c_str());
    ListenLog("%s temp ascii: %s", kListenerProgram,
              platform::WideTo1253(TheEnviron->Settings()->TempAscii).c_str());
    TheEnviron->UpdateServiceInfo(kListenerProgram);
    SetTimer(1, 3000, [this] { Timer1Timer(); });
    return true;
}

void TMainForm::Timer1Timer()
{
    if (const platform::DWORD rc = CheckWorkingMemory(); rc != 0)
        ListenLog("CheckWorkingMemory() error %u", rc);
}

void TMainForm::ReloadSettings()
{
    Tcp.CloseTcp();
    TheEnviron->UpdateSettings([](cSETTINGS& s) {
        s.Maps.clear();
        TheEnviron->RegReadSettings(s);
        TheEnviron->RegReadAdo(s);
        TheEnviron->RegReadUpdService(s);
    });
    OpenServer();
}

void TMainForm::OnMessage(platform::MSG& msg, bool& handled)
{
    switch (msg.message) {
    case WM_RELOAD_SETTINGS:
        ReloadSettings();
        handled = true;
        break;
    case kShowWindow:
    case kHideWindow:
    case kHideAndPlace:
        handled = true;
        break;
    default:
        break;
    }
}

void TMainForm::OnClose()
{
    // The program ends: connections still served are ended, not waited for.
    Tcp.CloseTcp(true);
    std::lock_guard<std::mutex> hold(Databases.Lock);
    Databases.Connections.CloseAll();
}

void TMainForm::OnDestroy()
{
    RemoveProp(kListenerProgram);
    if (TheEnviron)
        ListenLog("%s quit!", kListenerProgram);
}
