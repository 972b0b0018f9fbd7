/*
 * Maintains the field mapping of the e-mail database: it stores which database is chosen, upgrades
 * its table, merges older registry values and writes edited maps back. Database work starts from
 * the definition that EmailDbIdx selects in the settings in force and gets a newly opened
 * connection. The row changes then run under a cTRANSACTION, which rolls back unless Commit was
 * reached. Failures arrive as exceptions, are shown to the user and end as false, null or a plain
 * return. In the upgrade, the EMETHOD column has to exist before the rows are converted.
 */
#include "control/einvoice/mapping/einvtables.h"

#include "platform/base/text.h"
#include "platform/db/dbconnstr.h"
#include "platform/registry/registry.h"
#include "support/database/connections.h"
#include "support/environ/environ.h"
#include "support/environ/msgbox.h"
#include "support/schema/schema.h"
#include "support/settings/settingstree.h"

#include <algorithm>

namespace {

constexpr unsigned kWarning = platform::MB_TOPMOST | platform::MB_ICONWARNING;

// A server's error as shown: its own text, never a password of the
// connection string that the driver may have quoted.
std::string ErrorText(const std::exception& e)
{
    return platform::BlankConnectionPasswords(e.what());
}

std::string BaseKeyPath()
{
    return "\\" + std::string(settingstree::BaseKey);
}

// Rolls back a transaction that was not committed when the work ends.
class cTRANSACTION {
public:
    // Begins the transaction at once and keeps only a reference, so the connection must outlive
    // this object. SaveToDatabase therefore declares its connection outside the try block that
    // holds the transaction.
    explicit cTRANSACTION(platform::TADOConnection& connection) : connection_(connection)
    {
        connection_.BeginTrans();
    }
    ~cTRANSACTION()
    {
        // After a successful Commit no transaction is open and nothing is left to do. The inner
        // catch is needed because an exception leaving a destructor ends the program; a failed
        // rollback is only logged, while the error that caused it goes on to the caller's handler.
        if (connection_.InTransaction()) {
            try {
                connection_.RollbackTrans();
            } catch (const std::exception& e) {
                LogToEnviron(std::string("Rollback failed: ") + ErrorText(e));
            }
        }
    }
    void Commit() { connection_.CommitTrans(); }

private:
    platform::TADOConnection& connection_;
};

// Runs a counting statement whose text and parameters the caller has already set. The query is
// closed again so that the caller can give the same object its next statement. A result without a
// row counts as 0.
std::int64_t Count(platform::TADOQuery& query)
{
    query.Open();
    const std::int64_t count = query.Eof() ? 0 : query.Fields(0).AsLargeInt();
    query.Close();
    return count;
}

} // namespace

cEINVTABLES::cEINVTABLES(cENVIRON& env, cEINVHOST host) : env_(env), host_(std::move(host)) {}

bool cEINVTABLES::EmailDatabase(cPDFINDEX& definition) const
{
    const auto settings = env_.Settings();
    const auto found = settings->AdoMap.find(settings->EmailDbIdx);
    // A number that AdoMap lacks leaves definition as it came, and callers take false to mean that
    // there is no e-mail database. The -1 stored for the empty choice ends here too, as long as no
    // definition carries that number.
    if (found == settings->AdoMap.end())
        return false;
    definition = found->second;
    return true;
}

// Lets a failure to open pass as an exception; each of the callers catches it and shows its text
// through ErrorText.
std::unique_ptr<platform::TADOConnection> cEINVTABLES::Connect(const cPDFINDEX& definition) const
{
    auto connection = host_.NewConnection ? host_.NewConnection() : std::make_unique<platform::TADOConnection>();
    connection->LoginPrompt = false;
    connection->SetConnectionString(definition.AdoCoStr);
    connection->Open();
    return connection;
}

bool cEINVTABLES::SaveEmailDbIdx(const std::string& alias)
{
    // Stays -1 for the empty choice and also for an alias that no definition has. If definitions 2
    // and 5 share the alias, the loop stops at 2 and that number is stored.
    std::int32_t number = -1;
    if (!alias.empty()) {
        const auto settings = env_.Settings();
        for (const auto& [n, definition] : settings->AdoMap)
            if (definition.AdoAlias == alias) {
                number = n;
                break;
            }
    }
    // The settings in force take the choice only once it is stored: until
    // the next start they must say what the registry says.
    try {
        platform::TRegistry reg;
        reg.SetRootKey(platform::HKEY_LOCAL_MACHINE);
        if (!reg.OpenKey(BaseKeyPath(), true)) {
            ShowMsgBox("Could not open registry!", kWarning);
            return false;
        }
        reg.WriteInteger("EmailDbIdx", number);
    } catch (const std::exception& e) {
        ShowMsgBox(ErrorText(e), kWarning);
        return false;
    }
    env_.UpdateSettings([number](cSETTINGS& s) { s.EmailDbIdx = number; });
    return true;
}

// The presence of EMETHOD alone decides: where the column exists, neither the table nor its rows
// are touched, so calling this at each opening of the window does not repeat the conversion. The
// column is added first because the UPDATE in ConvertApGroups names it.
void cEINVTABLES::CheckEmailTable()
{
    cPDFINDEX definition;
    if (!EmailDatabase(definition))
        return;
    std::unique_ptr<platform::TADOConnection> connection;
    try {
        connection = Connect(definition);
    } catch (const std::exception& e) {
        ShowMsgBox(ErrorText(e), kWarning);
        return;
    }
    const schema::cENGINE engine = schema::EngineOf(definition.dbType);
    if (engine == schema::cENGINE::MySql && env_.Settings()->MySetGreek)
        ApplyGreekCollation(*connection);
    try {
        const std::vector<std::string> columns = schema::ServerColumns(*connection, engine, "ORVIK_EMAIL");
        // The comparison ignores case, so a server that reports the name as "emethod" is not sent
        // the statement that adds the column.
        if (std::any_of(columns.begin(), columns.end(),
                        [](const std::string& c) { return platform::AnsiSameText(c, "EMETHOD"); }))
            return;
        connection->Execute(schema::kEmethodColumnStatement);
    } catch (const std::exception& e) {
        ShowMsgBox(std::string(engine == schema::cENGINE::MsSql ? "Error on CheckFilesMS() " : "Error on CheckFilesMy() ") +
                       ErrorText(e),
                   kWarning);
        return;
    }
    ConvertApGroups(*connection);
}

bool cEINVTABLES::ConvertApGroups(platform::TADOConnection& connection)
{
    try {
        cTRANSACTION transaction(connection);
        // All rows are read into the map before the first update, because one query object serves
        // both the SELECT and the UPDATE. Rows sharing a FLDVALUE become one entry: if they hold
        // APGROUP 1 and then 4, 4 stays, and the UPDATE writes its code to both rows.
        std::map<std::string, std::int32_t> groups;
        // Declared after the transaction, so it is destroyed first and the query is gone before a
        // rollback runs.
        platform::TADOQuery query(&connection);
        query.SetSQL("SELECT FLDVALUE, APGROUP FROM ORVIK_EMAIL");
        query.Open();
        for (; !query.Eof(); query.Next())
            groups[query.FieldByName("FLDVALUE").AsString()] = query.FieldByName("APGROUP").AsInteger();
        query.SetSQL("UPDATE ORVIK_EMAIL SET EMETHOD=:EMETHOD WHERE FLDVALUE=:FLDVALUE");
        for (const auto& [value, apgroup] : groups) {
            query.Parameters().ParamByName("EMETHOD").SetString(cEINVFIELD::MethodCodeOfApGroup(apgroup));
            query.Parameters().ParamByName("FLDVALUE").SetString(value);
            query.ExecSQL();
        }
        transaction.Commit();
    } catch (const std::exception& e) {
        // Leaving the try block has already destroyed the transaction object and so attempted the
        // rollback; the message box does not hold the transaction open while it waits for the
        // user.
        ShowMsgBox("Error on CheckFilesMS() " + ErrorText(e), kWarning);
        return false;
    }
    ShowMsgBox("E-Invoice fields converted into new format!", kWarning);
    return true;
}

std::unique_ptr<platform::TADOConnection> cEINVTABLES::ConnectEmailDatabase()
{
    cPDFINDEX definition;
    if (!EmailDatabase(definition))
        return nullptr;
    try {
        return Connect(definition);
    } catch (const std::exception& e) {
        ShowMsgBox(ErrorText(e), kWarning);
        return nullptr;
    }
}

bool cEINVTABLES::RegReadEinvFields(cEINVFIELDMAP& fields)
{
    platform::TRegistry reg;
    reg.SetRootKey(platform::HKEY_LOCAL_MACHINE);
    const std::string base = BaseKeyPath();
    try {
        if (!reg.KeyExists(base + "\\EInvoiceFields"))
            return true;
        if (!reg.OpenKeyReadOnly(base + "\\EInvoiceFields")) {
            ShowMessage("RegReadEinvFields: could not open registry!");
            return false;
        }
        for (const std::string& name : reg.GetValueNames()) {
            const std::string email = reg.ReadString(name);
            // The map compares keys exactly, so both passes upper-case the value name: a value
            // "acme" under EInvoiceAdditional finds the entry that "Acme" made under
            // EInvoiceFields.
            const std::string key = platform::AnsiUpperCase(name);
            if (email.empty() || key.empty())
                continue;
            auto found = fields.find(key);
            if (found == fields.end())
                fields.emplace(key, cEINVFIELD(email, true));
            else
                found->second.Methods.emplace(0, EINV_LEVYSPOOLER);
        }
        reg.CloseKey();
        if (!reg.KeyExists(base + "\\EInvoiceAdditional"))
            return true;
        if (!reg.OpenKeyReadOnly(base + "\\EInvoiceAdditional")) {
            ShowMessage("RegReadEinvFields: could not open registry!");
            return false;
        }
        // Has to follow the first pass, since a pattern may belong to an entry which that pass has
        // just added. This pass creates no entries; a pattern for an unknown field value is
        // skipped.
        for (const std::string& name : reg.GetValueNames()) {
            const std::string pattern = reg.ReadString(name);
            const auto found = fields.find(platform::AnsiUpperCase(name));
            if (pattern.empty() || name.empty() || found == fields.end())
                continue;
            cEINVFIELD::ApplyAdditional(found->second, pattern);
        }
    } catch (const std::exception& e) {
        ShowMessage(e.what());
        return false;
    }
    return true;
}

std::string cEINVTABLES::CheckLabels(const cEINVLABELMAP& labels)
{
    for (auto it = labels.begin(); it != labels.end(); ++it) {
        if (it->second.find(';') != std::string::npos)
            return "Character (;) not allowed in label name!";
        // Compares each label with those of lower group numbers, so each pair is looked at once.
        // With 0 "Sales", 1 "Post" and 2 "SALES", the match is found at group 2 and the message
        // names "SALES". Two empty labels count as alike too.
        for (auto lower = labels.begin(); lower != it; ++lower)
            if (platform::AnsiSameText(lower->second, it->second))
                return "Label " + it->second + " exists twice!";
    }
    return std::string();
}

bool cEINVTABLES::SaveToDatabase(const cEINVFIELDMAP& fields, const std::set<std::string>& deleted,
                                 const cEINVLABELMAP& labels)
{
    cPDFINDEX definition;
    if (!EmailDatabase(definition)) {
        ShowMsgBox("No e-mail database selected!", kWarning);
        return false;
    }
    if (definition.AdoCoStr.empty()) {
        ShowMsgBox("Connection string is empty!", kWarning);
        return false;
    }
    std::unique_ptr<platform::TADOConnection> connection;
    try {
        connection = Connect(definition);
    } catch (const std::exception& e) {
        ShowMsgBox(ErrorText(e), kWarning);
        return false;
    }
    // Checked before the transaction begins, so a refused label leaves nothing to roll back.
    if (const std::string problem = CheckLabels(labels); !problem.empty()) {
        ShowMsgBox(problem, kWarning);
        return false;
    }

    try {
        cTRANSACTION transaction(*connection);
        platform::TADOQuery query(connection.get());
        query.SetSQL("DELETE FROM ORVIK_EMAIL WHERE FLDVALUE=:FLDVALUE");
        for (const std::string& value : deleted) {
            // A value present in both sets is kept: its row is updated below instead of being
            // deleted and inserted anew, which leaves columns that the UPDATE does not name as
            // they are.
            if (fields.count(value))
                continue;
            query.Parameters().ParamByName("FLDVALUE").SetString(value);
            query.ExecSQL();
        }
        for (const auto& [value, field] : fields) {
            // The same query object alternates between the count and the write, so the statement
            // and its parameters are set afresh for each step. The count picks the statement, and
            // both variants use the same three parameters.
            query.SetSQL("SELECT COUNT(*) FROM ORVIK_EMAIL WHERE FLDVALUE=:FLDVALUE");
            query.Parameters().ParamByName("FLDVALUE").SetString(value);
            const bool exists = Count(query) > 0;
            query.SetSQL(exists ? "UPDATE ORVIK_EMAIL SET EMAIL=:EMAIL, EMETHOD=:EMETHOD WHERE FLDVALUE=:FLDVALUE"
                                : "INSERT INTO ORVIK_EMAIL (FLDVALUE, EMAIL, EMETHOD) VALUES(:FLDVALUE, :EMAIL, :EMETHOD)");
            query.Parameters().ParamByName("FLDVALUE").SetString(value);
            query.Parameters().ParamByName("EMAIL").SetString(field.Email);
            query.Parameters().ParamByName("EMETHOD").SetString(cEINVFIELD::MethodCode(field.Methods));
            query.ExecSQL();
        }
        // Emptying the table is what removes the labels of groups that no longer exist. It belongs
        // to the same transaction, so a failure further down brings the former labels back.
        query.SetSQL("DELETE FROM ORVIK_EGRP");
        query.ExecSQL();
        for (const auto& [group, label] : labels) {
            query.SetSQL("SELECT COUNT(*) FROM ORVIK_EGRP WHERE GRPID=:GRPID");
            query.Parameters().ParamByName("GRPID").SetInteger(group);
            const bool exists = Count(query) > 0;
            query.SetSQL(exists ? "UPDATE ORVIK_EGRP SET GRPNAME=:GRPNAME WHERE GRPID=:GRPID"
                                : "INSERT INTO ORVIK_EGRP (GRPID, GRPNAME) VALUES(:GRPID, :GRPNAME)");
            query.Parameters().ParamByName("GRPID").SetInteger(group);
            query.Parameters().ParamByName("GRPNAME").SetString(label);
            query.ExecSQL();
        }
        transaction.Commit();
    } catch (const std::exception& e) {
        ShowMsgBox("Error on CheckFilesMS() " + ErrorText(e), kWarning);
        return false;
    }
    return true;
}
