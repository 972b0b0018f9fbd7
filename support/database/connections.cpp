#include "support/database/connections.h"

#include "platform/base/text.h"
#include "support/environ/environ.h"
#include "support/schema/schema.h"
#include "support/text/strutil.h"

#include <exception>
#include <set>
#include <sstream>
#include <vector>

namespace {

// The settings in force, or the defaults when the program has no
// environment (tools that link the list without one).
std::shared_ptr<const cSETTINGS> CurrentSettings()
{
    return TheEnviron ? TheEnviron->Settings() : std::make_shared<const cSETTINGS>();
}

bool SameName(const std::string& a, const char* b)
{
    return CompareNoCase(platform::WideFrom1253(a), platform::WideFrom1253(b)) == 0;
}

// The rows of "SHOW FIELDS FROM <table>": column name and whether its
// default is NULL.
struct cFIELDINFO {
    std::string Name;
    bool DefaultIsNull = true;
};

std::vector<cFIELDINFO> ShowFields(platform::TADOConnection& connection, const char* table)
{
    platform::TADOQuery query(&connection);
    query.SetSQL(std::string("SHOW FIELDS FROM ") + table);
    query.Open();
    std::vector<cFIELDINFO> fields;
    for (; !query.Eof(); query.Next()) {
        cFIELDINFO f;
        f.Name = query.FieldByName("FIELD").AsString();
        f.DefaultIsNull = query.FieldByName("DEFAULT").IsNull();
        fields.push_back(std::move(f));
    }
    return fields;
}

const cFIELDINFO* FindField(const std::vector<cFIELDINFO>& fields, const char* name)
{
    for (const cFIELDINFO& f : fields) {
        if (SameName(f.Name, name))
            return &f;
    }
    return nullptr;
}

} // namespace

cCONNECTIONS::~cCONNECTIONS()
{
    CloseAll();
}

bool cCONNECTIONS::ADO_Reset1(std::int32_t number)
{
    if (auto it = Map.find(number); it != Map.end()) {
        try {
            it->second->Close();
        } catch (const std::exception&) {
        }
        it->second.reset();
    }
    auto& entry = Map[number];
    entry = NewDriver ? std::make_unique<platform::TADOConnection>(NewDriver())
                      : std::make_unique<platform::TADOConnection>();
    entry->LoginPrompt = false;

    // A copy of the definition: a reload may publish new settings while
    // this runs.
    const std::shared_ptr<const cSETTINGS> settings = CurrentSettings();
    const auto def = settings->AdoMap.find(number);
    if (def == settings->AdoMap.end() || def->second.AdoCoStr.empty())
        return false;
    const cPDFINDEX& source = def->second;

    try {
        entry->SetConnectionString(source.AdoCoStr);
        entry->Open();
    } catch (const std::exception& e) {
        LogToEnviron("Connection failed for " + source.AdoAlias + " error: " + e.what());
        return false;
    }
    LogToEnviron("Connection reinitialized for " + source.AdoAlias);

    if (source.IsMsSql())
        CheckFilesMS(*entry);
    else
        CheckFilesMy(*entry);

    if (source.IsMsSql()) {
        try {
            platform::TADOQuery command(entry.get());
            command.SetSQL("SET ANSI_PADDING OFF");
            command.ExecSQL();
        } catch (const std::exception& e) {
            std::ostringstream line;
            line << "cCONNECTIONS::ADO_Reset1: set padding error: " << e.what();
            LogToEnviron(line.str());
        }
    }
    return true;
}

void cCONNECTIONS::CloseAll()
{
    for (auto& [number, connection] : Map) {
        (void)number;
        try {
            if (connection && connection->Connected())
                connection->Close();
        } catch (const std::exception&) {
        }
        connection.reset();
    }
    Map.clear();
}

platform::TADOConnection* cCONNECTIONS::Find(std::int32_t number) const
{
    const auto it = Map.find(number);
    return it == Map.end() ? nullptr : it->second.get();
}

platform::TADOConnection* cCONNECTIONS::Ready(std::int32_t number)
{
    if (platform::TADOConnection* connection = Find(number); connection && connection->Connected()) {
        try {
            platform::TADOQuery probe(connection);
            probe.SetSQL("SELECT 1");
            probe.CommandTimeout = 30;
            probe.Open();
            return connection;
        } catch (const std::exception&) {
            // Gone since its last use: made anew below.
        }
    }
    if (!ADO_Reset1(number))
        return nullptr;
    return Find(number);
}

void CheckFilesMS(platform::TADOConnection& connection)
{
    try {
        // The table the statements' unqualified name reaches, never one of
        // the same name in another schema of the database.
        for (const std::string& column : schema::ServerColumns(connection, schema::cENGINE::MsSql, "ORVIK_PROP")) {
            if (SameName(column, "PRID"))
                return;
        }
        platform::TADOQuery query(&connection);
        query.SetSQL("SELECT CONSTRAINT_NAME FROM INFORMATION_SCHEMA.TABLE_CONSTRAINTS WHERE TABLE_NAME = "
                     "'ORVIK_PROP' AND CONSTRAINT_TYPE='PRIMARY KEY' AND TABLE_SCHEMA = "
                     "OBJECT_SCHEMA_NAME(OBJECT_ID('ORVIK_PROP'))");
        query.Open();
        if (query.Eof())
            return;
        const std::string key = query.FieldByName("CONSTRAINT_NAME").AsString();
        if (key.empty())
            return;
        query.Close();
        platform::TADOQuery command(&connection);
        command.SetSQL("ALTER TABLE ORVIK_PROP DROP CONSTRAINT " + QuoteIdentifier(key, true));
        command.ExecSQL();
        command.SetSQL("ALTER TABLE ORVIK_PROP ADD PRID INT NOT NULL IDENTITY PRIMARY KEY");
        command.ExecSQL();
    } catch (const std::exception& e) {
        LogToEnviron(std::string("Error on CheckFilesMS() ") + e.what());
    }
}

void ApplyGreekCollation(platform::TADOConnection& connection)
{
    // Text travels as Unicode between this side and the server (the
    // driver converts from the code page), so Greek letters arrive as
    // they are. Telling the server that the client writes ISO 8859-7
    // ("SET character_set_client='greek'") would make it read the
    // driver's UTF-8 bytes as Greek ones and store garbage; only the
    // Greek collation of the connection is taken.
    try {
        platform::TADOQuery command(&connection);
        command.SetSQL("SET collation_connection='greek_general_ci' ");
        command.ExecSQL();
        LogToEnviron("Did apply for Greek on MySql");
    } catch (const std::exception& e) {
        LogToEnviron(std::string("SET CHARSET... error ") + e.what());
    }
}

void CheckFilesMy(platform::TADOConnection& connection)
{
    platform::TADOQuery command(&connection);
    auto run = [&command](const std::string& sql) {
        command.SetSQL(sql);
        command.ExecSQL();
    };

    if (CurrentSettings()->MySetGreek)
        ApplyGreekCollation(connection);

    try {
        const std::vector<cFIELDINFO> main = ShowFields(connection, "ORVIK_MAIN");
        // What filing writes and the tools read, missing from the table
        // maker's MySQL script (support/schema lists them and why).
        for (const schema::cADDEDCOLUMN& column : schema::AddedColumns(schema::cENGINE::MySql)) {
            if (std::string(column.Table) == "ORVIK_MAIN" && !FindField(main, column.Name))
                run(schema::AddColumnStatement(column));
        }

        if (!FindField(ShowFields(connection, "ORVIK_PROP"), "PRID")) {
            run("ALTER TABLE ORVIK_PROP DROP PRIMARY KEY");
            run("ALTER TABLE ORVIK_PROP ADD PRID INT NOT NULL AUTO_INCREMENT PRIMARY KEY FIRST");
        }

        for (const char* table : {"ORVIK_MAIN", "ORVIK_PROP", "ORVIK_LEX"}) {
            const std::vector<cFIELDINFO> fields = ShowFields(connection, table);
            const cFIELDINFO* subseq = FindField(fields, "SUBSEQ");
            if (subseq && subseq->DefaultIsNull) {
                // Rows filed while the column had no default hold NULL; a
                // server in strict mode refuses to make such a column NOT
                // NULL, and the upkeep would fail at every connect. They
                // get the value the new default gives.
                run(std::string("UPDATE ") + table + " SET SUBSEQ=0 WHERE SUBSEQ IS NULL");
                run(std::string("ALTER TABLE ") + table + " MODIFY SUBSEQ INT NOT NULL DEFAULT 0");
            }
        }
    } catch (const std::exception& e) {
        LogToEnviron(std::string("Error on CheckFilesMy() ") + e.what());
    }
}

int CompareNoCase(const std::u16string& a, const std::u16string& b)
{
    return WideCompareNoCase(a, b);
}

std::string QuoteIdentifier(const std::string& name, bool ms_sql)
{
    const char open = ms_sql ? '[' : '`';
    const char close = ms_sql ? ']' : '`';
    std::string quoted(1, open);
    for (char c : name) {
        quoted += c;
        if (c == close)
            quoted += close;
    }
    quoted += close;
    return quoted;
}
