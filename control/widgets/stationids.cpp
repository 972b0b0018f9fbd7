/*
 * Looks up a source by alias in the settings, connects to it and reads its station numbers.
 * FillStationIds is the combo box layer over ListStationIds: it takes the alias from one box, sets
 * its hint and puts the numbers in the other. On success the connection is left open on the
 * returned source for the caller; a new call closes it first.
 */
#include "control/widgets/stationids.h"

#include "desktop/qtext.h"
#include "platform/db/db.h"
#include "platform/db/dbconnstr.h"
#include "support/environ/environ.h"
#include "support/environ/msgbox.h"

#include <QComboBox>

#include <exception>

namespace {

const cPDFINDEX* SourceOf(const cSETTINGS& settings, const std::string& alias)
{
    for (const auto& [number, entry] : settings.AdoMap)
        if (entry.AdoAlias == alias)
            return &entry;
    return nullptr;
}

} // namespace

std::optional<cPDFINDEX> ListStationIds(const std::string& alias, std::vector<std::string>& stations,
                                        platform::TADOConnection& connection)
{
    stations.clear();
    if (connection.Connected())
        connection.Close();
    if (!TheEnviron)
        return std::nullopt;
    const auto settings = TheEnviron->Settings();
    // source points into the settings' map, so it is used only while settings is held, and a copy
    // is returned.
    const cPDFINDEX* source = SourceOf(*settings, alias);
    if (!source)
        return std::nullopt;
    try {
        connection.SetConnectionString(source->AdoCoStr);
        connection.Open();
    } catch (const std::exception& e) {
        ShowMessage(platform::BlankConnectionPasswords(e.what()));
        return std::nullopt;
    }
    platform::TADOQuery query(&connection);
    try {
        query.SetSQL("SELECT DISTINCT(STATIONID) FROM ORVIK_PNAME ORDER BY STATIONID");
        query.Open();
    } catch (const std::exception& e) {
        ShowMessage(e.what());
        return std::nullopt;
    }
    // A failure between rows is shown, but the numbers read so far stay in the list and the source
    // is still returned.
    try {
        for (; !query.Eof(); query.Next())
            stations.push_back(query.Fields(0).AsString());
    } catch (const std::exception& e) {
        ShowMessage(e.what());
    }
    return *source;
}

std::optional<cPDFINDEX> FillStationIds(QComboBox* databases, QComboBox* stations,
                                        platform::TADOConnection& connection)
{
    stations->clear();
    // Closed here too, since the early returns below never reach ListStationIds.
    if (connection.Connected())
        connection.Close();
    if (databases->currentIndex() < 0 || !TheEnviron)
        return std::nullopt;
    const std::string alias = desktop::QTo1253(databases->currentText());
    {
        const auto settings = TheEnviron->Settings();
        const cPDFINDEX* source = SourceOf(*settings, alias);
        if (!source)
            return std::nullopt;
        // The hint is set before connecting, so it describes the chosen source even when the
        // connection fails.
        databases->setToolTip(desktop::QFrom1253(platform::MaskConnectionString(source->AdoCoStr)));
    }
    std::vector<std::string> numbers;
    std::optional<cPDFINDEX> source = ListStationIds(alias, numbers, connection);
    for (const std::string& n : numbers)
        stations->addItem(desktop::QFrom1253(n));
    return source;
}
