// The monitor windows on the main window: "File processing progress",
// "File output progress", "Log analysis", and the live log windows of
// "Show service consoles" and "UI log watch".
#include "control/app/controlhost.h"
#include "control/monitors/logform.h"
#include "control/monitors/progressfiles.h"
#include "control/monitors/progressout.h"
#include "control/monitors/subproc.h"
#include "platform/ipc/named_mutex.h"
#include "support/environ/environ.h"

void RegisterControlArea_monitors(cCONTROLHOST& host)
{
    QWidget* main = host.MainWidget();
    auto* progress = new TProgressForm(main);
    auto* output = new TProgressOutForm(main, new TReplaceForm(main));
    auto* logs = new TLogForm(main, new TPurgeForm(main));
    host.SetCommand(cmd::FileProcessingProgress, [progress] {
        progress->show();
        progress->raise();
    });
    host.SetCommand(cmd::FileOutputProgress, [output] {
        output->show();
        output->raise();
    });
    host.SetCommand(cmd::LogAnalysis, [logs] {
        logs->show();
        logs->raise();
    });
    host.SetSubprocWindowFactory([&host](int, const std::string& caption, std::unique_ptr<platform::NamedMutex> mark) {
        return new TsubprocForm(host.MainWidget(), caption, host.Environ().LogPort, std::move(mark));
    });
}
