// The e-invoice mapping window on the main window's "Edit" / "E-Invoice
// fields", made once at start.
#include "control/app/controlhost.h"
#include "control/einvoice/editor/einvfieldsform.h"

void RegisterControlArea_einvoice(cCONTROLHOST& host)
{
    cEINVHOST einv;
    einv.NotifyPrograms = [&host] { host.NotifyPrograms(); };
    auto* form = new TEInvFieldsForm(host.Environ(), einv, host.MainWidget());
    // The window writes the e-mail database's number into the machine
    // settings.
    host.SetCommand(cmd::EInvoiceFields, [&host, form] {
        if (!host.IsElevated()) {
            host.RestartElevated(true);
            return;
        }
        form->show();
        form->raise();
    });
    host.AddIdleCloseGuard([form] { return !(form->isVisible() && form->Model.Grid.SaveEnabled); });
}
