// The property rebuild window's events: the String Id, its print actions
// and stations, and OK, which loads the scan model and runs one pass.
#include "control/dbtools/rebuild/reprop.h"

#include "platform/db/db.h"
#include "support/environ/environ.h"
#include "support/environ/msgbox.h"

#include <cmath>
#include <cstdlib>
#include <exception>

const std::vector<std::string>& ReProPWhatItems()
{
    // The position of a caption is its cREPROPWHAT value, for example "Re-Parse" at 7. The form
    // hands the list index to What unchanged, so the order here and in the enumeration must change
    // together.
    static const std::vector<std::string> items = {"All properties", "Sign only", "E.TXT", "Trim space",
                                                   "AFM (reparce to fill)", "DOCDATE", "Pname+Prop_cnt",
                                                   "Re-Parse"};
    return items;
}

cREPROP::cREPROP(cENVIRON& env, cDBTOOLHOST host)
    : env_(env), host_(std::move(host)), connection_(NewToolConnection(host_))
{
}

// Defined here, where TADOConnection is a complete type; the header only declares it, and
// unique_ptr needs the full type to delete it.
cREPROP::~cREPROP() = default;

// The result points into the loaded settings and is not a copy, so it is meant for short use.
const cIFKEYMAP* cREPROP::FindDefinition(const std::string& alias) const
{
    for (const cIFKEYMAP& map : env_.Settings()->Maps)
        if (map.Alias == alias)
            return &map;
    return nullptr;
}

// The output is written only on success; after a false the caller's database still holds its
// former value.
bool cREPROP::DatabaseOf(const cIFKEYMAP& definition, cPDFINDEX& database) const
{
    if (definition.TxtDbPref < 0)
        return false;
    const auto settings = env_.Settings();
    const auto found = settings->AdoMap.find(definition.TxtDbPref);
    if (found == settings->AdoMap.end())
        return false;
    database = found->second;
    return true;
}

bool cREPROP::MsSql() const
{
    return database_.dbType == "adomssql";
}

void cREPROP::SetStatus(const std::string& text)
{
    Status = text;
    if (View.SetStatus)
        View.SetStatus(text);
}

void cREPROP::Pump()
{
    if (View.Pump)
        View.Pump();
}

// The label goes only to the log; the status line shows the bare text. A null label logs the text
// alone.
void cREPROP::Report(const char* label, const std::string& text)
{
    env_.LogMessage(label ? std::string(label) + ": " + text : text);
    SetStatus(text);
}

std::int32_t cREPROP::StationNumber() const
{
    const char* text = StationText.c_str();
    char* end = nullptr;
    const long value = std::strtol(text, &end, 10);
    // The first test catches text without a number, the second anything left after it: "12" gives
    // 12, while "", "abc" and "12a" give 0.
    if (end == text || *end != '\0')
        return 0;
    return static_cast<std::int32_t>(value);
}

std::string cREPROP::Connect()
{
    try {
        connection_->SetConnectionString(database_.AdoCoStr);
        connection_->Open();
        return {};
    } catch (const std::exception& e) {
        return ErrorText(e);
    }
}

// Adds to the list without clearing it, so callers empty Stations first.
void cREPROP::ReadStations(const char* sql)
{
    platform::TADOQuery query(connection_.get());
    query.SetSQL(sql);
    query.Open();
    for (; !query.Eof(); query.Next())
        Stations.push_back(query.Fields(0).AsString());
}

void cREPROP::FormShow()
{
    StrIds.clear();
    StrIdEnabled = true;
    TypeEnabled = true;
    // The whole part of the value is the day and the fraction the time, so rounding down gives
    // today at midnight: 45000.75 becomes 45000.
    Till = std::floor(platform::Now());
    TillEnabled = true;
    OkEnabled = true;
    SetStatus("Not processing");
    for (const cIFKEYMAP& map : env_.Settings()->Maps)
        StrIds.push_back(map.Alias);
    if (StrIds.empty()) {
        StrIdIndex = -1;
        StrIdText.clear();
        ShowMsgBox("No data available!", platform::MB_OK);
        return;
    }
    // The first String Id is only preselected. Its types and stations are not loaded until
    // ComboStrIdChange runs, though entering the station box loads the stations.
    StrIdIndex = 0;
    StrIdText = StrIds[0];
}

void cREPROP::ComboStrIdChange()
{
    Stations.clear();
    Types.clear();
    TypeIndex = -1;
    // The new String Id may belong to another database, so the old connection is dropped before
    // anything else; an error while closing does not matter here.
    try {
        connection_->Close();
    } catch (const std::exception&) {
    }
    if (StrIdIndex >= 0 && StrIdIndex < static_cast<int>(StrIds.size()))
        StrIdText = StrIds[StrIdIndex];
    const cIFKEYMAP* definition = FindDefinition(StrIdText);
    if (!definition) {
        ShowMsgBox("String Id not found", platform::MB_OK);
        return;
    }
    // The types come from the settings alone and are filled before the database is looked up, so
    // they are listed even when the connection fails.
    for (const cPRACTION& action : definition->Actions)
        Types.push_back(action.Aname);
    if (!Types.empty())
        TypeIndex = 0;
    if (!DatabaseOf(*definition, database_)) {
        ShowMsgBox("Database not (properly) defined for " + StrIdText, platform::MB_OK);
        return;
    }
    if (const std::string error = Connect(); !error.empty()) {
        ShowMsgBox(error, platform::MB_OK);
        return;
    }
    try {
        ReadStations("SELECT DISTINCT(STATIONID) FROM ORVIK_MAIN ORDER BY STATIONID");
    } catch (const std::exception& e) {
        ShowMsgBox(ErrorText(e), platform::MB_OK);
    }
    // With no stations read, the station text keeps what it had.
    if (!Stations.empty())
        StationText = Stations[0];
}

// Reloads the stations without a message box: a failed connection goes to the log, and a failed
// query leaves the numbers read so far. The station text is not touched.
void cREPROP::EditStIdEnter()
{
    Stations.clear();
    const cIFKEYMAP* definition = FindDefinition(StrIdText);
    if (!definition || !DatabaseOf(*definition, database_))
        return;
    try {
        connection_->Close();
    } catch (const std::exception&) {
    }
    if (const std::string error = Connect(); !error.empty()) {
        env_.LogMessage("Connection failed for " + database_.AdoAlias + " error: " + error);
        return;
    }
    try {
        ReadStations("SELECT DISTINCT STATIONID FROM ORVIK_MAIN ORDER BY STATIONID");
    } catch (const std::exception&) {
    }
}

void cREPROP::BitBtnOkClick()
{
    // What is -1 until an item is chosen. This range check also makes the cast to cREPROPWHAT
    // below valid.
    if (What < 0 || What > static_cast<int>(cREPROPWHAT::ReParse)) {
        ShowMsgBox("[What] not specified!", platform::MB_OK | platform::MB_ICONWARNING | platform::MB_TOPMOST);
        return;
    }
    // A stop request left from an earlier pass would otherwise end this one before its first
    // document.
    stop_ = false;
    StrIdEnabled = false;
    TypeEnabled = false;
    TillEnabled = false;
    const cIFKEYMAP* found = FindDefinition(StrIdText);
    if (!found) {
        ShowMsgBox("String Id not found", platform::MB_OK);
        return;
    }
    // The pass works on a copy: a reload of the settings during the pass
    // does not pull the definition away under it.
    const cIFKEYMAP definition = *found;
    if (!DatabaseOf(definition, database_)) {
        ShowMsgBox("Database not (properly) defined for " + StrIdText, platform::MB_OK);
        return;
    }
    profiles_.clear();
    if (!definition.ScanModel.empty()) {
        std::string folder = env_.Settings()->ScanMetaDir;
        // The emptiness test comes first because back() on an empty string is undefined. A folder
        // "meta" becomes "meta/" before the model's name is added.
        if (folder.empty() || folder.back() != '/')
            folder += '/';
        if (!ReadScanProfiles(folder + definition.ScanModel, profiles_)) {
            ShowMsgBox("Database not (properly) defined for " + StrIdText, platform::MB_OK);
            return;
        }
    }
    SetStatus("Connect...");
    // Every pass works on the definition's database: connected here when
    // neither the String Id nor the station box has connected it yet.
    if (!connection_->Connected()) {
        if (const std::string error = Connect(); !error.empty()) {
            ShowMsgBox(error, platform::MB_OK);
            return;
        }
    }
    OkEnabled = false;
    // Set before the pass starts: while the pass pumps messages, BitBtnCanClick and FormClose look
    // at this flag to request a stop instead of closing.
    running_ = true;
    CancelCaption = "Stop";
    switch (static_cast<cREPROPWHAT>(What)) {
    case cREPROPWHAT::DocDate:
        RepairDocDates();
        break;
    case cREPROPWHAT::PnameCount:
        PropNameCount();
        break;
    case cREPROPWHAT::ReParse:
        ReparseForProp(definition);
        break;
    // The items 0 to 4, from AllProperties to Afm, share this pass.
    default:
        RebuildProperties(definition);
        break;
    }
    // Cleared before the window is closed: the close leads back to FormClose, which refuses while
    // running_ is set.
    running_ = false;
    CancelCaption = "Cancel";
    if (View.Close)
        View.Close();
    else
        FormClose();
}

void cREPROP::BitBtnCanClick()
{
    SetStatus("Waiting for termination");
    if (running_)
        stop_ = true;
    else if (View.Close)
        View.Close();
}

// Closes the connection only when no pass is using it. During a pass it sets the stop request and
// answers false, and the pass closes the window itself when it ends.
bool cREPROP::FormClose()
{
    if (running_) {
        stop_ = true;
        return false;
    }
    try {
        connection_->Close();
    } catch (const std::exception&) {
    }
    return true;
}
