#include "control/prefs/reportsources.h"

#include "platform/db/db.h"

namespace {
// The window waits for this at most, so a database that does not answer
// does not hold the program's start.
constexpr int kConnectSeconds = 5;
} // namespace

void FillReportSources(cPICKLIST& list, const cSETTINGS& settings)
{
    if (settings.AdoMap.empty())
        return;
    const cPDFINDEX& source = settings.AdoMap.begin()->second;
    try {
        platform::TADOConnection connection;
        connection.LoginPrompt = false;
        connection.ConnectionTimeout = kConnectSeconds;
        connection.SetConnectionString(source.AdoCoStr);
        connection.Open();
        platform::TADOQuery query(&connection);
        query.SetSQL("SELECT DISTINCT SRC FROM ORVIK_MAIN");
        query.Open();
        for (; !query.Eof(); query.Next())
            list.push_back(query.FieldByName("SRC").AsString());
        query.Close();
    } catch (const std::exception&) {
        // Not reachable: no choices, as without a database.
    }
}
