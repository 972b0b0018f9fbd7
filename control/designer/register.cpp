// The form designer's windows on the control program's main window.
#include "control/app/controlhost.h"
#include "control/designer/views/checkunprocform.h"
#include "control/designer/views/gdiviewform.h"
#include "control/designer/views/selxmlform.h"
#include "control/designer/views/txtviewform.h"

void RegisterControlArea_designer(cCONTROLHOST& host)
{
    // Made once, at start; they live as long as the main window.
    auto* editor = new TSelXMLForm(host.MainWidget());
    editor->GdiView = new TGdiViewForm(editor, host.MainWidget());
    editor->TxtView = new TTxtViewForm(editor, host.MainWidget());
    SetTheXmlFormEditor(editor);
    auto* check = new TCheckUnprocForm(host.Environ(), editor, host.MainWidget());
    host.SetCommand(cmd::CheckUnprocessed, [check] {
        check->show();
        check->raise();
    });
    host.AddIdleCloseGuard([editor] { return !editor->isVisible() || !editor->Editor.Modified(); });
}
