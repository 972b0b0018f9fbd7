// A thread that makes a folder tree in the background, so that a program
// reading its settings never waits on a slow or unreachable network path.
//
// The thread is created suspended and frees itself when its one pass is
// done; nobody waits for it or stops it. It logs through the program's
// cENVIRON, which may go away while the thread is still blocked in the file
// system. Before the program destroys its cENVIRON it calls
// TProdirThread::CloseLog: from then on no folder-tree thread touches the
// environment, and one that wakes up later ends quietly. A thread that is
// still blocked when the process exits is simply ended with it.
#pragma once

#include "platform/proc/thread.h"
#include "platform/base/winerror.h"

#include <string>

class TProdirThread : public platform::TThread {
public:
    // A suspended thread for the folder (1253 text); the caller resumes it
    // and must not touch it afterwards.
    explicit TProdirThread(const std::string& path);

    // Waits for a log line in progress to be written, then stops every
    // folder-tree thread of the process from logging or waiting for the
    // environment. Once closed, the log stays closed.
    static void CloseLog();

    const std::string Path;

protected:
    void Execute() override;
    // Makes the folder and its missing parents: 0 or a Windows error.
    virtual platform::DWORD MakeFolder(const std::string& path);

private:
    // True once the environment exists; false when the log was closed first.
    bool WaitForEnviron();
    // One line through the environment, unless the log is closed.
    static void Log(const std::string& text);
};
