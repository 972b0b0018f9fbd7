// What the e-invoice tests share: a scratch root whose settings name the
// test's MariaDB database as the e-mail database, and the mapping as the
// programs read it back.
#pragma once

#include "control/einvoice/mapping/einvtables.h"
#include "support/tests/db_testutil.h"
#include "support/tests/message_catcher.h"

class EinvDbTest : public DbWorkerTest {
protected:
    // Definition 1 "Mail" on the test database and EmailDbIdx 1 (or
    // another number).
    void DefineMailDatabase(int email_db_idx = 1)
    {
        PutSettings("ADO\\1", [&](platform::TRegistry& r) {
            r.WriteString("AdoAlias", "Mail");
            r.WriteString("dbType", "mysql");
            r.WriteString("AdoCoStr", Db().AdoMySql());
        });
        PutSettings("", [&](platform::TRegistry& r) { r.WriteInteger("EmailDbIdx", email_db_idx); });
    }
    cEINVTABLES Tables() { return cEINVTABLES(Env(), {[this] { ++notified_; }, nullptr}); }

    // The mapping as a worker program reads it at start.
    std::shared_ptr<const cSETTINGS> ReadBack()
    {
        Env().ReadEinvEmails();
        return Env().Settings();
    }
    static const std::vector<std::string>& Messages() { return MessageCatcher::Texts; }

    int notified_ = 0;
    MessageCatcher catcher_;
};
