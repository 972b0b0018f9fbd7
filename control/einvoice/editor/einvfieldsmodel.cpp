/*
 * Connects the window to the field and label maps in the environment and to the e-mail database
 * behind tables_. Reload is the common path in: it reads the database into the settings and fills
 * Grid from them. Edits stay in Grid until Save turns them back into maps, writes them and
 * reloads. Methods that change stored data for other programs also call NotifyPrograms when the
 * host supplies it. CSV import goes into Grid, while the group export reads the stored settings.
 */
#include "control/einvoice/editor/einvfieldsmodel.h"

#include "platform/base/text.h"
#include "platform/base/winerror.h"
#include "platform/fs/filefind.h"
#include "platform/fs/privatefile.h"
#include "support/decode/filebytes.h"
#include "support/environ/environ.h"
#include "support/environ/msgbox.h"

namespace {

constexpr unsigned kWarning = platform::MB_TOPMOST | platform::MB_ICONWARNING;

void Warn(const std::string& text)
{
    ShowMsgBox(text, kWarning);
}

} // namespace

// host_ is declared before tables_ and so is copied before host is moved away. Swapping the two
// members would leave host_ with a moved-from value.
cEINVFIELDSMODEL::cEINVFIELDSMODEL(cENVIRON& env, cEINVHOST host)
    : env_(env), host_(host), tables_(env, std::move(host))
{
}

cEINVLABELMAP cEINVFIELDSMODEL::Labels() const
{
    return env_.Settings()->EinvGroups;
}

void cEINVFIELDSMODEL::Reload()
{
    env_.ReadEinvEmails();
    // Fetched after ReadEinvEmails so that the grid is filled from the maps just read.
    const auto settings = env_.Settings();
    Grid.Fill(settings->EinvEmails, settings->EinvGroups);
}

void cEINVFIELDSMODEL::Open()
{
    const auto settings = env_.Settings();
    DatabaseList.assign(1, std::string());
    DatabaseIndex = 0;
    const auto email = settings->AdoMap.find(settings->EmailDbIdx);
    for (const auto& [number, definition] : settings->AdoMap) {
        DatabaseList.push_back(definition.AdoAlias);
        // Aliases are compared, and the first match wins because DatabaseIndex is then no longer
        // 0. With databases 1, 2 and 5, different aliases and EmailDbIdx 5, the list has four
        // entries and the index becomes 3. An unknown EmailDbIdx leaves the empty entry selected.
        if (DatabaseIndex == 0 && email != settings->AdoMap.end() && definition.AdoAlias == email->second.AdoAlias)
            DatabaseIndex = static_cast<int>(DatabaseList.size()) - 1;
    }
    tables_.CheckEmailTable();
    Reload();
}

void cEINVFIELDSMODEL::ChooseDatabase()
{
    // at throws when DatabaseIndex is outside the list, so callers must pass a valid position.
    // Index 0 hands over the empty alias.
    tables_.SaveEmailDbIdx(DatabaseList.at(static_cast<std::size_t>(DatabaseIndex)));
    if (host_.NotifyPrograms)
        host_.NotifyPrograms();
    Reload();
}

void cEINVFIELDSMODEL::LoadFromRegistry()
{
    ShowMsgBox("This will merge any existing OLD TYPE (registry) records in global database.", platform::MB_OK);
    tables_.SaveEmailDbIdx(DatabaseList.at(static_cast<std::size_t>(DatabaseIndex)));
    const auto settings = env_.Settings();
    // A copy, so the registry records are merged without touching the settings until
    // UpdateSettings puts the result back. The empty set passed to SaveToDatabase means no field
    // is deleted.
    cEINVFIELDMAP fields = settings->EinvEmails;
    const cEINVLABELMAP labels = settings->EinvGroups;
    tables_.RegReadEinvFields(fields);
    tables_.SaveToDatabase(fields, {}, labels);
    env_.UpdateSettings([&fields](cSETTINGS& s) { s.EinvEmails = fields; });
    Grid.Fill(fields, labels);
    if (host_.NotifyPrograms)
        host_.NotifyPrograms();
}

void cEINVFIELDSMODEL::Convert(platform::TADOConnection& connection)
{
    tables_.ConvertApGroups(connection);
    Reload();
}

void cEINVFIELDSMODEL::Refresh()
{
    Reload();
}

bool cEINVFIELDSMODEL::Save()
{
    cEINVFIELDMAP fields;
    std::set<std::string> deleted;
    cEINVLABELMAP labels;
    // The stored fields serve as the "before" side, from which Transfer finds the values that have
    // left the grid.
    Grid.Transfer(env_.Settings()->EinvEmails, fields, deleted, labels);
    if (!tables_.SaveToDatabase(fields, deleted, labels))
        return false;
    Reload();
    if (host_.NotifyPrograms)
        host_.NotifyPrograms();
    return true;
}

bool cEINVFIELDSMODEL::LoadCsvFile(bool import)
{
    // Cleared before the checks, so a failed load cannot leave records of an earlier file on show.
    Preview.clear();
    if (FileName.empty()) {
        Warn("You have not defined file to open!");
        return false;
    }
    if (!platform::FileExists(FileName)) {
        Warn("File does not exist: " + FileName);
        return false;
    }
    if (platform::Trim(Separator).empty()) {
        Warn("You have not defined a separator!");
        return false;
    }
    std::string bytes;
    if (!ReadFileBytes(FileName, bytes)) {
        Warn("Failed to open file!");
        return false;
    }
    Preview = ParseRecordFile(bytes, Encoding, Separator);
    if (import) {
        const cEINVLABELMAP labels = Labels();
        for (const cCSVRECORD& record : Preview) {
            std::string error;
            // A refused record brings its own warning and the loop goes on with the next. The
            // labels supply titles for group columns that PlaceRecord has to add.
            if (!Grid.PlaceRecord(record, Purpose, labels, error))
                Warn(error + "\r\n(record will be ignored)");
        }
        Warn("Data loaded.");
    }
    return true;
}

bool cEINVFIELDSMODEL::Export(const std::function<bool(const std::string& question)>& overwrite)
{
    if (FileName.empty()) {
        Warn("You have not defined file where to save!");
        return false;
    }
    if (platform::FileExists(FileName) && !overwrite("File " + FileName + " already exists!\r\nOverwrite?"))
        return false;
    if (platform::Trim(Separator).empty()) {
        Warn("You have not defined a separator!");
        return false;
    }
    ExportCsvFiles(FileName);
    return true;
}

// Works from the stored settings, so edits not yet saved are left out. If one field has groups 0
// and 3 and another has group 1, highest is 3 and four files are written, the one for group 2
// empty. With no methods at all, group 0 still gets an empty file.
void cEINVFIELDSMODEL::ExportCsvFiles(const std::string& name)
{
    const auto settings = env_.Settings();
    std::uint32_t highest = 0;
    // Methods is ordered by group, so its last key is the highest group of that field.
    for (const auto& [value, field] : settings->EinvEmails)
        if (!field.Methods.empty())
            highest = std::max(highest, field.Methods.rbegin()->first);
    const char separator = Separator.empty() ? ';' : Separator[0];
    for (std::uint32_t g = 0; g <= highest; ++g) {
        std::string bytes;
        for (const auto& [value, field] : settings->EinvEmails)
            if (field.Methods.count(g))
                bytes += RecordLine({value, field.Email}, separator, Encoding);
        const platform::DWORD error =
            platform::ReplaceFileBytes(GroupFileName(name, static_cast<int>(g)), bytes);
        // A failure is reported and the remaining groups are still written.
        if (error != platform::ERROR_SUCCESS)
            Warn("Failed to open file " + name + ", error: " + std::string(platform::ErrorText(error)));
    }
}

bool cEINVFIELDSMODEL::ExportGrid(const std::string& name)
{
    const platform::DWORD error = platform::ReplaceFileBytes(name, Grid.GridFile());
    if (error != platform::ERROR_SUCCESS) {
        Warn(std::string(platform::ErrorText(error)));
        return false;
    }
    return true;
}
