// The configuration editor on the main window: Edit > Preferences and
// File > Export registry / Import registry.
#include "control/app/controlhost.h"
#include "control/dbtools/cleanup/neglectedform.h"
#include "control/prefs/prefform.h"
#include "control/prefs/regexchange.h"
#include "control/widgets/textout.h"
#include "desktop/qtext.h"
#include "support/environ/msgbox.h"

#include <QFileDialog>
#include <QPlainTextEdit>

namespace {

constexpr unsigned kWarn = platform::MB_ICONWARNING | platform::MB_TOPMOST;

// The chosen name goes from the dialog's QString to code page 1253, the form ExportSettingsFile
// takes. An empty text back means success and is shown as "Done!"; cancelling the dialog ends the
// command without a message.
void ExportRegistry(cCONTROLHOST& host)
{
    QFileDialog dialog(host.MainWidget(), QStringLiteral("Export registry"));
    dialog.setAcceptMode(QFileDialog::AcceptSave);
    dialog.setNameFilter(QStringLiteral("Registry files (*.regx)"));
    dialog.setDefaultSuffix(QStringLiteral("regx"));
    dialog.selectFile(QStringLiteral("orvik.regx"));
    // Keeps the dialog's own question before an existing file is accepted, because the export then
    // replaces that file whole.
    dialog.setOption(QFileDialog::DontConfirmOverwrite, false);
    if (dialog.exec() != QDialog::Accepted || dialog.selectedFiles().isEmpty())
        return;
    const std::string error = ExportSettingsFile(desktop::QTo1253(dialog.selectedFiles().front()));
    ShowMsgBox(error.empty() ? "Done!" : error, kWarn);
}

void ImportRegistry(cCONTROLHOST& host)
{
    // The rights are checked before the file dialog opens: without elevation the command ends
    // here, and no file is asked for or read.
    if (!host.IsElevated()) {
        host.RestartElevated(true);
        return;
    }
    const QString file = QFileDialog::getOpenFileName(host.MainWidget(), QStringLiteral("Import registry"), QString(),
                                                      QStringLiteral("Registry file (*.regx);;Any file (*)"));
    if (file.isEmpty())
        return;
    ShowMsgBox("Attention!\r\nAfter you finish import, you need restart everything, including the UI!", kWarn);
    const cIMPORTRESULT result = ImportSettingsFile(desktop::QTo1253(file));
    if (!result.Ok) {
        ShowMsgBox("Import refused: " + result.Error, kWarn);
        return;
    }
    std::string text;
    for (const std::string& line : result.Changes)
        text += line + "\n";
    // TextOut can be null; the list is then skipped, and the box below still gives the count. An
    // import that changed nothing shows "Nothing changed." here and "0 change(s)." there.
    if (TTextOutForm* out = host.SharedForms().TextOut) {
        out->Memo1->setPlainText(desktop::QFrom1253(text.empty() ? "Nothing changed." : text));
        out->setWindowTitle(QStringLiteral("Import registry"));
        out->show();
    }
    ShowMsgBox("Import completed! " + std::to_string(result.Changes.size()) + " change(s).", kWarn);
}

} // namespace

void RegisterControlArea_prefs(cCONTROLHOST& host)
{
    // The callbacks below hold host by reference and form as a plain pointer, so both must live as
    // long as the commands, the drop button and the idle guard can be called.
    auto* form = new TPrefForm(host.Environ(), [&host] { host.NotifyPrograms(); }, host.MainWidget());
    host.SetCommand(cmd::Preferences, [&host, form] {
        if (host.IsElevated())
            form->show();
        else
            host.RestartElevated(true);
    });
    // "Drop all from database" on the neglected-names page: the clean-up
    // of the names as the list shows them, edits not yet saved included.
    cDBTOOLHOST tools;
    tools.NotifyPrograms = [&host] { host.NotifyPrograms(); };
    tools.MayWriteSettings = [&host] { return host.IsElevated(); };
    auto* neglected = new TFormNeglected(host.Environ(), tools, host.MainWidget());
    // Asks the form again at each call, so the names are those of that moment and not those at
    // registration.
    neglected->Model.NeglectedNames = [form] { return form->NeglectedCaptions(); };
    form->ToolButtonDropClick = [neglected] {
        neglected->show();
        neglected->raise();
    };
    host.SetCommand(cmd::ExportRegistry, [&host] { ExportRegistry(host); });
    host.SetCommand(cmd::ImportRegistry, [&host] { ImportRegistry(host); });
    // Answers false while the form holds unsaved edits, which a close on idle would lose.
    host.AddIdleCloseGuard([form] { return !form->HasUnsavedChanges(); });
}
