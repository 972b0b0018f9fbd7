// The raw print-file viewers hang on the main window: "Open source" and
// files dropped on it open one viewer each; the "Window" menu lists them.
#include "control/app/controlhost.h"
#include "control/viewers/paintform.h"
#include "desktop/qtext.h"
#include "support/environ/environ.h"

#include <QFileDialog>
#include <QMenu>
#include <QPointer>
#include <QTimer>

#include <memory>
#include <vector>

using desktop::QFrom1253;
using desktop::QTo1253;

void RegisterControlArea_viewers(cCONTROLHOST& host)
{
    // The list is shared by the callbacks below and lives on in them after this function returns;
    // they hold host by reference, so host must outlive them. A QPointer turns null when its
    // viewer is destroyed, which is how rebuild finds the dead entries.
    auto viewers = std::make_shared<std::vector<QPointer<TPaintForm>>>();
    auto rebuild = [&host, viewers] {
        std::erase_if(*viewers, [](const QPointer<TPaintForm>& f) { return f.isNull(); });
        QMenu* menu = host.WindowMenu();
        if (!menu)
            return;
        menu->clear();
        for (const QPointer<TPaintForm>& f : *viewers) {
            TPaintForm* form = f.data();
            // The form is the connection's context object, so the connection ends with the form
            // and a stale menu entry cannot call into a deleted viewer.
            QObject::connect(menu->addAction(QFrom1253(form->GetFileName())), &QAction::triggered, form, [form] {
                form->showNormal();
                form->raise();
                form->activateWindow();
            });
        }
    };
    auto open = [&host, viewers, rebuild](const std::vector<std::string>& files) {
        for (const std::string& path : files) {
            auto* form = new TPaintForm(host.MainWidget(), host.Environ().RegBase, host.SharedForms().TextOut);
            form->SetFileName(path);
            viewers->push_back(form);
            // Rebuilt once the viewer is gone.
            QObject::connect(form, &QObject::destroyed, host.MainWidget(),
                             [rebuild] { QTimer::singleShot(0, rebuild); });
            // destroyed() is emitted from inside the destructor; the zero timer puts the rebuild
            // off until control is back in the event loop.
            form->show();
        }
        rebuild();
    };
    host.SetCommand(cmd::OpenSource, [&host, open] {
        // A cancelled dialog returns an empty list, so open then creates no viewer and only
        // rebuilds the menu.
        const QStringList names =
            QFileDialog::getOpenFileNames(host.MainWidget(), QString(), QString(), "Any file (*.*)");
        std::vector<std::string> files;
        for (const QString& n : names)
            files.push_back(QTo1253(n));
        open(files);
    });
    host.SetDropHandler(open);
    host.SetHook(cHOOK::UpdateWindowMenu, rebuild);
}
