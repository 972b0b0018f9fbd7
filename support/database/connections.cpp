#include "support/database/connections.h"

#include "support/environ/environ.h"

cCONNECTIONS::~cCONNECTIONS()
{
    CloseAll();
}

platform::TADOConnection* cCONNECTIONS::Find(std::int32_t number) const
{
    auto it = Map.find(number);
    return it == Map.end() ? nullptr : it->second.get();
}

bool cCONNECTIONS::ADO_Reset1(std::int32_t number)
{
    if (auto it = Map.find(number); it != Map.end() && it->second) {
        try {
            it->second->Close();
        } catch (const std::exception&) {
            // a connection that cannot even close is replaced all the same
        }
    }
    // The entry is made (or replaced) before the settings are looked at.
    auto& connection = Map[number];
    connection = std::make_unique<platform::TADOConnection>();

    if (!TheEnviron)
        return false;
    const std::shared_ptr<const cSETTINGS> settings = TheEnviron->Settings();
    auto def = settings->AdoMap.find(number);
    if (def == settings->AdoMap.end() || def->second.AdoCoStr.empty())
        return false;
    const cPDFINDEX& source = def->second;
    try {
        connection->SetConnectionString(source.AdoCoStr);
        connection->Open();
        TheEnviron->LogMessage("Connection reinitialized for " + source.AdoAlias);
    } catch (const std::exception& e) {
        TheEnviron->LogMessage("Connection failed for " + source.AdoAlias + " error: " + e.what());
        return false;
    }
    if (source.IsMsSql()) {
        try {
            connection->Execute("SET ANSI_PADDING OFF");
        } catch (const std::exception& e) {
            TheEnviron->LogMessage(std::string("cCONNECTIONS::ADO_Reset1: set padding error: ") + e.what());
        }
    }
    return true;
}

void cCONNECTIONS::CloseAll()
{
    for (auto& [number, connection] : Map) {
        if (!connection)
            continue;
        try {
            if (connection->Connected())
                connection->Close();
        } catch (const std::exception&) {
            // errors on the way out are of no use to anyone
        }
    }
    Map.clear();
}
