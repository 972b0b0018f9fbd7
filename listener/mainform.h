// The listener's hidden main window: it owns the program's life. Its
// creation builds the settings, starts the log forwarder, claims the
// single-instance names ("Orviklis.Exe") and opens the TCP server; the
// reload message closes the server, re-reads the settings and opens it
// again; closing closes the server and the database connections.
#pragma once

#include "listener/framing.h"
#include "listener/tcpserver.h"
#include "platform/ipc/window.h"
#include "support/environ/handles.h"

// The program's logical file name.
extern const char* const kListenerProgram;

class TMainForm : public platform::Window {
public:
    TMainForm() = default;
    ~TMainForm() override;

    // Start-up. False when the single-instance names could not be claimed:
    // the program then ends (Run returns 1) without serving.
    bool FormCreate();

    cHANDLES Handles;
    // The database connections of the queries, shared by the connections.
    cLISTENDATABASES Databases;
    cFORMTCP Tcp;

protected:
    void OnMessage(platform::MSG& msg, bool& handled) override;
    void OnClose() override;
    void OnDestroy() override;

private:
    // 0x8001: the server closes, the settings are read again, the server
    // opens again when AcceptTcp is set.
    void ReloadSettings();
    // Every 3 s: a program whose working set grew too large closes itself.
    void Timer1Timer();
    void OpenServer();
};

// Ends the program's environment (after the window is gone).
void ReleaseEnviron();
