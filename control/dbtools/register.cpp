// The database tools' windows, made once at start and hung on the main
// window's "Database" menu.
#include "control/app/controlhost.h"
#include "control/dbtools/cleanup/cleanorphansform.h"
#include "control/dbtools/conversion/convertform.h"
#include "control/dbtools/deletion/delform.h"
#include "control/dbtools/tables/dbmakeform.h"
#include "control/dbtools/transfer/transferform.h"

#include <QWidget>

// Builds the five database tool windows once, parented to the main widget, and binds a menu
// command to each. The commands capture raw window pointers and the two tool callbacks capture the
// host by reference, so both must still be alive whenever a command runs.
void RegisterControlArea_dbtools(cCONTROLHOST& host)
{
    cDBTOOLHOST tools;
    tools.NotifyPrograms = [&host] { host.NotifyPrograms(); };
    tools.MayWriteSettings = [&host] { return host.IsElevated(); };

    auto* make = new TDbMakeForm(host.Environ(), tools, host.MainWidget());
    // exec() blocks the command until the window closes, so the operator finishes here before
    // using the rest of the program.
    host.SetCommand(cmd::DbMakeTables, [make] { make->exec(); });

    auto* orphans = new TCleanDbForm(host.Environ(), tools, host.MainWidget());
    host.SetCommand(cmd::DbCleanupOrphans, [orphans] { orphans->exec(); });

    auto* convert = new TConvertDbForm(host.Environ(), tools, host.SharedForms().AbortIgnore, host.MainWidget());
    // show() returns at once; raise() brings forward a window that is already open but covered.
    host.SetCommand(cmd::DbConvert, [convert] {
        convert->show();
        convert->raise();
    });

    auto* del = new TFormDel(host.Environ(), tools, host.MainWidget());
    host.SetCommand(cmd::DbDeleteOld, [del] {
        del->show();
        del->raise();
    });

    auto* transfer = new TTransferDbForm(host.Environ(), tools, host.MainWidget());
    host.SetCommand(cmd::DbTransfer, [transfer] {
        transfer->show();
        transfer->raise();
    });
}
