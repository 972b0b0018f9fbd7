// The form designer's windows on the control program's main window.
#include "control/app/controlhost.h"
#include "control/designer/views/checkunprocform.h"
#include "control/designer/views/selxmlform.h"

void RegisterControlArea_designer(cCONTROLHOST& host)
{
    // Made once, at start; they live as long as the main window.
    TSelXMLForm* editor = MakeXmlFormEditor(host.MainWidget());
    SetTheXmlFormEditor(editor);
    auto* check = new TCheckUnprocForm(host.Environ(), editor, host.MainWidget());
    host.SetCommand(cmd::CheckUnprocessed, [check] {
        check->show();
        check->raise();
    });
    host.AddIdleCloseGuard([editor] { return !editor->isVisible() || !editor->Editor.Modified(); });
}
