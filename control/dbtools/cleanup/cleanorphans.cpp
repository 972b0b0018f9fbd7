/*
 * Deletes the rows of ORVIK_PROP and ORVIK_LEX whose STATIONID and SEQNO have no row in
 * ORVIK_MAIN. The alias list has to be filled and an index chosen before Do, which connects to
 * that source and cleans one table after the other. For a table, one query lists the orphaned keys
 * and a prepared DELETE then runs once per key, with progress going out through StatusChanged. The
 * connection stays open after Do until FormClose, which the destructor also calls.
 */
#include "control/dbtools/cleanup/cleanorphans.h"

#include "support/environ/msgbox.h"

#include <cstdio>

cCLEANORPHANS::cCLEANORPHANS(cENVIRON& env, cDBTOOLHOST host)
    : env_(env), host_(std::move(host)), connection_(NewToolConnection(host_))
{
}

cCLEANORPHANS::~cCLEANORPHANS()
{
    FormClose();
}

void cCLEANORPHANS::FillDatabaseList()
{
    Aliases = DatabaseAliases(env_);
    DbIndex = KeptIndex(DbIndex, Aliases.size());
}

void cCLEANORPHANS::SetStatus(const std::string& text)
{
    Status = text;
    if (StatusChanged)
        StatusChanged(text);
}

void cCLEANORPHANS::Do()
{
    if (DbIndex < 0 || DbIndex >= static_cast<int>(Aliases.size()))
        return;
    cPDFINDEX source;
    if (!SourceOfAlias(env_, Aliases[static_cast<std::size_t>(DbIndex)], source) ||
        !ConnectToSource(*connection_, source))
        return;
    // Cleared only once connected, so a failed lookup or connection leaves the result of the run
    // before.
    Deleted.clear();
    SetStatus("Processing...");
    // The tables by the names the schema gives them: MySQL on Linux tells
    // table names apart by case.
    for (const char* table : {"ORVIK_PROP", "ORVIK_LEX"})
        Deleted.emplace_back(table, DeleteOrphans(table));
    SetStatus("Finished");
}

int cCLEANORPHANS::DeleteOrphans(const std::string& table)
{
    int deleted = 0;
    platform::TADOQuery list(connection_.get());
    try {
        // The LEFT JOIN leaves T2 null where no document matches. DISTINCT reduces a document's
        // many rows to one key: 40 orphaned word rows of one document need one DELETE.
        list.SetSQL("SELECT DISTINCT T1.STATIONID, T1.SEQNO FROM " + table +
                    " T1  LEFT JOIN ORVIK_MAIN T2 ON (T2.STATIONID=T1.STATIONID AND T2.SEQNO=T1.SEQNO)  WHERE "
                    "T2.STATIONID IS NULL");
        list.Open();
    } catch (const std::exception& e) {
        ShowMessage(ErrorText(e));
        return deleted;
    }
    try {
        platform::TADOQuery command(connection_.get());
        command.SetSQL("DELETE FROM " + table + " WHERE STATIONID=:STATIONID AND SEQNO=:SEQNO");
        const int total = list.RecordCount();
        int count = 0;
        for (; !list.Eof(); list.Next()) {
            char line[80];
            std::snprintf(line, sizeof line, "Processing record %d of %d", ++count, total);
            SetStatus(line);
            command.Parameters().ParamByName("STATIONID").SetInteger(list.FieldByName("STATIONID").AsInteger());
            command.Parameters().ParamByName("SEQNO").SetInteger(list.FieldByName("SEQNO").AsInteger());
            command.ExecSQL();
            // Counts keys, not rows. After an error the keys done so far are still returned, and
            // Do goes on with the next table.
            ++deleted;
        }
    } catch (const std::exception& e) {
        ShowMessage(ErrorText(e));
    }
    list.Close();
    return deleted;
}

void cCLEANORPHANS::FormClose()
{
    CloseConnection(connection_.get());
}
