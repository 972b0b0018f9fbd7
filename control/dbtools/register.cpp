// The database tools' windows, made once at start and hung on the main
// window's "Database" menu.
#include "control/app/controlhost.h"
#include "control/dbtools/cleanup/cleanorphansform.h"
#include "control/dbtools/conversion/convertform.h"
#include "control/dbtools/deletion/delform.h"
#include "control/dbtools/query/querydbform.h"
#include "control/dbtools/rebuild/repropform.h"
#include "control/dbtools/tables/dbmakeform.h"
#include "control/einvoice/resend/einvform.h"
#include "control/dbtools/transfer/transferform.h"

#include <QWidget>

void RegisterControlArea_dbtools(cCONTROLHOST& host)
{
    cDBTOOLHOST tools;
    tools.NotifyPrograms = [&host] { host.NotifyPrograms(); };
    tools.MayWriteSettings = [&host] { return host.IsElevated(); };

    auto* make = new TDbMakeForm(host.Environ(), tools, host.MainWidget());
    // "ADO": the database sources editor of the configuration.
    make->EditSources = [&host] { return host.RunEditor(cEDITOR::DatabaseSources); };
    host.SetCommand(cmd::DbMakeTables, [make] { make->exec(); });

    auto* query = new TQueryDbForm(host.Environ(), tools, host.MainWidget());
    auto* resend = new TEinvForm(host.Environ(), query);
    query->Model.EinvDialog = [resend](const std::string& signature, const std::string& recipients,
                                       const std::string& text, cEINVCHOICE& choice) {
        resend->SetDocument(signature, recipients, text);
        if (resend->exec() != QDialog::Accepted)
            return false;
        choice.Target = resend->TargetPath();
        choice.Recipients = resend->Recipients();
        return true;
    };
    host.SetCommand(cmd::DbQuery, [query] {
        query->show();
        query->raise();
    });

    auto* orphans = new TCleanDbForm(host.Environ(), tools, host.MainWidget());
    host.SetCommand(cmd::DbCleanupOrphans, [orphans] { orphans->exec(); });

    auto* convert = new TConvertDbForm(host.Environ(), tools, host.SharedForms().AbortIgnore, host.MainWidget());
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

    auto* reprop = new TFormReProp(host.Environ(), tools, host.MainWidget());
    host.SetCommand(cmd::DbPropertiesRemake, [reprop] {
        reprop->show();
        reprop->raise();
    });
}
