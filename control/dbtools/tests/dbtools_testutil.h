// What the tests of the database tools share: database definitions in the
// scratch root's settings, the program's settings object built from them,
// and the message boxes answered and recorded (MessageCatcher).
#pragma once

#include "control/dbtools/shared/dbsource.h"
#include "support/tests/db_testutil.h"
#include "support/tests/message_catcher.h"

#include <gmock/gmock.h>

#include <string>
#include <vector>

class DbToolTest : public DbWorkerTest {
protected:
    // A database definition under the settings' "ADO" key.
    static void Define(int number, const std::string& alias, const std::string& type, const std::string& connect,
                       const std::string& catalog = "")
    {
        PutSettings("ADO\\" + std::to_string(number), [&](platform::TRegistry& r) {
            r.WriteString("AdoAlias", alias);
            r.WriteString("dbType", type);
            r.WriteString("AdoCoStr", connect);
            r.WriteString("PdfDbCatalog", catalog);
        });
    }
    static std::string DefinedType(int number)
    {
        platform::TRegistry reg;
        reg.SetRootKey(platform::HKEY_LOCAL_MACHINE);
        if (!reg.OpenKeyReadOnly("\\Software\\Tesk Marlov\\Orvik\\ADO\\" + std::to_string(number)))
            return "<no key>";
        return reg.ReadString("dbType");
    }

    // The host of a tool: elevated or not, counting the reload signals.
    cDBTOOLHOST Host(bool elevated = true)
    {
        cDBTOOLHOST host;
        host.MayWriteSettings = [elevated] { return elevated; };
        host.NotifyPrograms = [this] { ++notified_; };
        return host;
    }

    static std::vector<std::string>& Messages() { return MessageCatcher::Texts; }
    static bool Said(const std::string& text)
    {
        for (const std::string& m : Messages())
            if (m == text)
                return true;
        return false;
    }
    static bool SaidPart(const std::string& part)
    {
        for (const std::string& m : Messages())
            if (m.find(part) != std::string::npos)
                return true;
        return false;
    }

    int notified_ = 0;
    MessageCatcher catcher_;
};
