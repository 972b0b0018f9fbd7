/*
 * Writes a document's source code and then its properties, adding up refused statements instead of
 * stopping at the first, so that the caller can decide on the commit.
 */
#include "control/dbtools/rebuild/propwriter.h"

#include "platform/db/db.h"
#include "support/environ/environ.h"

#include <exception>

int UpdateMainProperties2(const std::string& engine, platform::TADOConnection& connection, std::int32_t station,
                          std::int32_t seq_no, bool update, const cPROPERTYMAP& properties)
{
    int failures = 0;
    const auto source = properties.find("Source");
    if (source != properties.end() && source->second != "TAX") {
        try {
            platform::TADOQuery command(&connection);
            command.SetSQL("UPDATE ORVIK_MAIN SET SRC=:SRC WHERE STATIONID=" + std::to_string(station) +
                           " AND SEQNO=" + std::to_string(seq_no));
            // Bound as a parameter, so a quote in the parsed value cannot end the statement.
            command.Parameters().ParamByName("SRC").SetString(source->second.substr(0, 20));
            command.ExecSQL();
        } catch (const std::exception& e) {
            // The properties are still tried after this, and their refusals add to the same
            // counter.
            LogToEnviron(std::string("UpdateMainProperties2: error updating SRC: ") + e.what());
            ++failures;
        }
    }
    UpdateMainProperties(engine, connection, station, seq_no, properties, update, &failures);
    return failures;
}
