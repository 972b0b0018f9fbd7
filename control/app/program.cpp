#include "control/app/program.h"

#include "control/app/mainform.h"
#include "desktop/application.h"
#include "platform/proc/application.h"
#include "platform/proc/progname.h"
#include "platform/proc/thread.h"
#include "support/environ/environ.h"

#include <QMessageBox>

#include <cstdlib>
#include <exception>
#include <memory>

int RunControlProgram(int argc, char** argv)
{
    platform::SetProgramFileName(kControlProgram);
    // Made first, so that it is the last to go: the window and the forms
    // use it to their end.
    std::unique_ptr<cENVIRON> environ_owner;
    desktop::DesktopApplication app(argc, argv);
    app.SetTitle("Tesk Orvik");
    if (const char* unattended = std::getenv("ORVIK_UNATTENDED"); unattended && *unattended &&
                                                                   std::string(unattended) != "0")
        platform::App().Presenter = nullptr;
    int code = 0;
    try {
        TMainForm form(ParseControlOptions(argc, argv));
        if (!form.FormCreate(environ_owner, [](platform::DWORD ms) { platform::Sleep(ms); }))
            return 0;
        RegisterControlAreas(form);
        app.SetMainForm(&form);
        app.AttachWindow(form.Messages());
        form.show();
        code = app.Run();
    } catch (const std::exception& e) {
        // The class library's exception box, and the end.
        QMessageBox::critical(nullptr, QStringLiteral("Tesk Orvik"), QString::fromLocal8Bit(e.what()));
        code = 0;
    }
    TheEnviron = nullptr;
    return code;
}
