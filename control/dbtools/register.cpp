// The database tools' windows, made once at start and hung on the main
// window's "Database" menu.
#include "control/app/controlhost.h"
#include "control/dbtools/rebuild/repropform.h"
#include "control/dbtools/tables/dbmakeform.h"
#include "control/dbtools/transfer/transferform.h"

#include <QWidget>

void RegisterControlArea_dbtools(cCONTROLHOST& host)
{
    cDBTOOLHOST tools;
    tools.NotifyPrograms = [&host] { host.NotifyPrograms(); };
    tools.MayWriteSettings = [&host] { return host.IsElevated(); };

    auto* make = new TDbMakeForm(host.Environ(), tools, host.MainWidget());
    host.SetCommand(cmd::DbMakeTables, [make] { make->exec(); });

    auto* transfer = new TTransferDbForm(host.Environ(), tools, host.MainWidget());
    host.SetCommand(cmd::DbTransfer, [transfer] {
        transfer->show();
        transfer->raise();
    });

    auto* reprop = new TFormReProp(host.Environ(), tools, host.MainWidget());
    host.SetCommand(cmd::DbPropertiesRemake, [reprop] {
        reprop->show();
        reprop->raise();
    });
}
