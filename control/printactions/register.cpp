// The print action editor's rows that open other areas' dialogs: the
// "Additional E-Invoice copy" row opens the e-invoice area's dialog.
#include "control/app/controlhost.h"
#include "control/einvoice/copy/einvcopy.h"
#include "control/printactions/views/actionhooks.h"
#include "platform/base/text.h"

void RegisterControlArea_printactions(cCONTROLHOST& host)
{
    // Made once, at start; it lives as long as the main window. The page's
    // rows are UTF-8, the dialog's texts code page 1253.
    auto* einv_copy = new TEinvCopyForm(host.Environ(), host.MainWidget());
    ActionHooks().EinvCopy = [einv_copy](QWidget*, std::string& row) {
        einv_copy->SetValue(platform::Utf8ToCp1253(row));
        if (einv_copy->exec() != QDialog::Accepted)
            return false;
        row = platform::Cp1253ToUtf8(einv_copy->Value());
        return true;
    };
}
