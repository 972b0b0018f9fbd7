// The database sources, batch rules and update lists on the main window:
// Edit > Updates opens the update lists; the sources and batch editors are
// offered to the preferences' "ADO" and "Batch" buttons and the table
// maker's "ADO"; the request dialog to the editors of escape and form
// files.
#include "control/app/controlhost.h"
#include "control/sources/ado/adospecform.h"
#include "control/sources/batch/batchform.h"
#include "control/sources/updates/updateform.h"

void RegisterControlArea_sources(cCONTROLHOST& host)
{
    auto notify = [&host] { host.NotifyPrograms(); };
    auto* sources = new TAdoSpecForm(host.Environ(), notify, host.MainWidget());
    host.SetEditor(cEDITOR::DatabaseSources, [sources] { return sources->exec() == QDialog::Accepted; });

    auto* batch = new TBatchForm(host.Environ(), notify, host.MainWidget());
    host.SetEditor(cEDITOR::BatchRules, [batch] {
        batch->exec();
        return batch->Saved;
    });

    auto* updates = new TUpdateForm(host.Environ(), notify, host.MainWidget());
    host.SetCommand(cmd::Updates, [updates] {
        updates->show();
        updates->raise();
    });

    auto* request = new TUpdRequestForm(host.MainWidget());
    host.SetRequestEditor([request](const std::string& file) {
        request->ShowUpdateRequest(file);
        return request->exec() == QDialog::Accepted;
    });
}
