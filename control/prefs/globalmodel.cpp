/*
 * Holds the rows behind the Global tab and applies edits to them without touching cSETTINGS. The
 * constructor lays out the rows that do not depend on the settings, Refill copies the values in
 * and rebuilds the variable rows, and the edit methods then change the rows and raise SaveEnabled.
 * Global is positional: fixed rows lie below kFixedRows, then come device rows, then scan rows,
 * and IsDeviceRow and IsScanRow tell the last two apart by caption. Adding a device must therefore
 * keep that order, and row numbers held by a caller shift when a device is added or removed.
 */
#include "control/prefs/globalmodel.h"

#include "control/prefs/cellvalue.h"
#include "control/prefs/prefpassword.h"
#include "desktop/numbercell.h"
#include "platform/base/text.h"

namespace tree = settingstree;

namespace {

// Template from which the constructor makes one cPREFROW. Def gives the caption and the
// conversion, so the caption is not repeated in the tables below.
struct cROWSPEC {
    const cSETTINGDEF* Def;
    cROWEDITOR Editor;
    // Read only for Digits rows, where SetText builds the mask from it; other editors carry 0.
    int Digits;
    // A pointer to member rather than to a list, because these tables are static while the lists
    // arrive with each model's constructor.
    cPICKLIST cPREFLISTS::*List;
};

// The fixed rows of the Properties table, in their order.
const cROWSPEC kGlobalRows[] = {
    {&tree::StationId, cROWEDITOR::Digits, 10, nullptr},
    {&tree::TempAscii, cROWEDITOR::Folder, 0, nullptr},
    {&tree::FirstTempDir, cROWEDITOR::Folder, 0, nullptr},
    {&tree::RdbmsTempDir, cROWEDITOR::Folder, 0, nullptr},
    {&tree::ScanMetaDir, cROWEDITOR::Folder, 0, nullptr},
    {&tree::ScanEmailDir, cROWEDITOR::Folder, 0, nullptr},
    {&tree::ScanEmailDbms, cROWEDITOR::Pick, 0, nullptr},
    {&tree::ScanHRDir, cROWEDITOR::Folder, 0, nullptr},
    {&tree::ScanHRDbms, cROWEDITOR::Pick, 0, nullptr},
    {&tree::UqueriesDir, cROWEDITOR::Folder, 0, nullptr},
    {&tree::UqryTimeout, cROWEDITOR::Digits, 6, nullptr},
    {&tree::MoveVerify, cROWEDITOR::Pick, 0, &cPREFLISTS::MoveVerification},
    {&tree::ListenPort, cROWEDITOR::Digits, 5, nullptr},
    {&tree::TcpTimeout, cROWEDITOR::Digits, 4, nullptr},
    {&tree::PSTimerCheck, cROWEDITOR::Digits, 8, nullptr},
    {&tree::PrnServiceCheck, cROWEDITOR::Pick, 0, &cPREFLISTS::YesNo},
    {&tree::FileRetryTime, cROWEDITOR::Digits, 5, nullptr},
    {&tree::DbRetryTimeout, cROWEDITOR::Digits, 6, nullptr},
    {&tree::MvFilesInterval, cROWEDITOR::Digits, 6, nullptr},
    {&tree::EmailScanInterval, cROWEDITOR::Digits, 6, nullptr},
    {&tree::HRScanInterval, cROWEDITOR::Digits, 6, nullptr},
    {&tree::RescanXmlForEmail, cROWEDITOR::Pick, 0, &cPREFLISTS::YesNo},
    {&tree::SendFilePriority, cROWEDITOR::Pick, 0, &cPREFLISTS::SendPriority},
    {&tree::BarcDllPath, cROWEDITOR::File, 0, nullptr},
    {&tree::ps2pdf_cmd, cROWEDITOR::File, 0, nullptr},
    {&tree::ps2pdf_params, cROWEDITOR::Text, 0, nullptr},
    {&tree::EmailSendFolder, cROWEDITOR::Folder, 0, nullptr},
    {&tree::EmailSendHow, cROWEDITOR::Pick, 0, &cPREFLISTS::SendMethod},
    {&tree::EmailSendAt, cROWEDITOR::Time, 0, nullptr},
    {&tree::ADrunAt, cROWEDITOR::Time, 0, nullptr},
    {&tree::ADloadAfter, cROWEDITOR::Digits, 4, nullptr},
    {&tree::file_upd_ms, cROWEDITOR::Pick, 0, &cPREFLISTS::UpdateInterval},
    {&tree::keep_logs_for, cROWEDITOR::Pick, 0, &cPREFLISTS::LogRetention},
    {&tree::keep_ps_for, cROWEDITOR::Pick, 0, &cPREFLISTS::PsRetention},
    {&tree::KeepBranchIdProp, cROWEDITOR::Pick, 0, &cPREFLISTS::YesNo},
    {&tree::DbtWaitTime, cROWEDITOR::Digits, 6, nullptr},
    {&tree::RestWaitTime, cROWEDITOR::Digits, 6, nullptr},
    {&tree::ScanWaitTime, cROWEDITOR::Digits, 6, nullptr},
    {&tree::TaxWaitTime, cROWEDITOR::Digits, 6, nullptr},
    {&tree::RestartAt, cROWEDITOR::Time, 0, nullptr},
    {&tree::DebugFlags, cROWEDITOR::Digits, 9, nullptr},
    {&tree::UserPwd, cROWEDITOR::Password, 0, nullptr},
};
// The extra row is the read-only catalog row the constructor appends after these 42, giving 43.
// Adding or removing an entry here means changing kFixedRows too, or device rows would start at
// the wrong index.
static_assert(std::size(kGlobalRows) + 1 == cGLOBALMODEL::kFixedRows);

const cROWSPEC kSmtpRows[] = {
    {&tree::SmtpHostPort, cROWEDITOR::File, 0, nullptr}, // its button sends the test mail
    {&tree::SmtpFrom, cROWEDITOR::Text, 0, nullptr},
    {&tree::SmtpCc, cROWEDITOR::Text, 0, nullptr},
    {&tree::SmtpBcc, cROWEDITOR::Text, 0, nullptr},
    {&tree::SmtpSubject, cROWEDITOR::Text, 0, nullptr},
    {&tree::SmtpUser, cROWEDITOR::Text, 0, nullptr},
    {&tree::SmtpPassword, cROWEDITOR::Password, 0, nullptr},
    {&tree::SmtpTls, cROWEDITOR::Pick, 0, &cPREFLISTS::YesNo},
};

// Recognises the captions FillDeviceRows gives scanned folders, such as "SCAN:2", ignoring case.
bool StartsWithScan(const std::string& key)
{
    return key.size() >= 5 && platform::AnsiSameText(key.substr(0, 5), "SCAN:");
}

} // namespace

// Keeps a reference to lists, and the rows point into it, so the cPREFLISTS must outlive the
// model. Values stay empty until Refill, except for the report command.
cGLOBALMODEL::cGLOBALMODEL(const cPREFLISTS& lists) : lists_(lists)
{
    auto make = [&](const cROWSPEC& row_def) {
        cPREFROW row;
        row.Caption = row_def.Def->Caption;
        row.Def = row_def.Def;
        row.Editor = row_def.Editor;
        row.Digits = row_def.Digits;
        row.PickList = row_def.List ? &(lists_.*row_def.List) : nullptr;
        return row;
    };
    for (const cROWSPEC& row_def : kGlobalRows)
        Global.push_back(make(row_def));
    // Has no Def, so it must stay the last fixed row: Refill converts the rows before it through
    // Def and fills this one by hand.
    cPREFROW eafdss;
    eafdss.Caption = "EAFDSS data catalog";
    eafdss.Editor = cROWEDITOR::ReadOnly;
    Global.push_back(eafdss);
    for (const cROWSPEC& row_def : kSmtpRows)
        Smtp.push_back(make(row_def));

    const char* report_captions[] = {"Report run command", "Document date days back", "Sources (delimited list)",
                                     "Output directory"};
    // Runs parallel to report_captions; entry i of both describes Report row i.
    const cROWEDITOR report_editors[] = {cROWEDITOR::ReadOnly, cROWEDITOR::Pick, cROWEDITOR::PickTyped,
                                         cROWEDITOR::Folder};
    for (int i = 0; i < 4; ++i) {
        cPREFROW row;
        row.Caption = report_captions[i];
        row.Editor = report_editors[i];
        Report.push_back(row);
    }
    // Set once here, since Refill writes only report rows 1 to 3 and SetText refuses a ReadOnly
    // row.
    Report[0].Value = Report[0].Filled = kSignReportCommand;
    Report[1].PickList = &lists_.DaysBack;
    Report[2].PickList = &lists_.ReportSources;
}

// Replaces the contents of every table with what s holds, dropping unsaved edits. Value and Filled
// are set together, so that a later difference between them marks a cell that was edited.
void cGLOBALMODEL::Refill(cSETTINGS& s)
{
    // A send method outside its list becomes the first entry, held too.
    if (s.EmailSendHow < 0 || s.EmailSendHow >= static_cast<std::int32_t>(lists_.SendMethod.size()))
        s.EmailSendHow = 0;

    // Stops one short of kFixedRows, at index 41, because row 42 has a null Def that must not be
    // dereferenced.
    for (std::size_t i = 0; i + 1 < kFixedRows; ++i) {
        cPREFROW& row = Global[i];
        row.Value = row.Filled = CellText(*row.Def, s, row.PickList);
    }
    Global[kFixedRows - 1].Value = Global[kFixedRows - 1].Filled = s.ClientSaveDir;
    FillDeviceRows(s);
    for (cPREFROW& row : Smtp)
        row.Value = row.Filled = CellText(*row.Def, s, row.PickList);

    Report[1].Value = Report[1].Filled = std::to_string(s.SignRptDaysBack);
    Report[2].Value = Report[2].Filled = s.SignRptSources;
    Report[3].Value = Report[3].Filled = s.SignRptOutDir;

    Schedule.clear();
    // The order of the fields is the column order of the grid: column 0 is MINUTE and column 7 is
    // RUNHOW. SetScheduleText addresses cells by these numbers.
    for (const cSCHEDULE& e : s.Schedules)
        Schedule.push_back({e.MINUTE, e.HOUR, e.MDAY, e.MONTH, e.COMMAND, e.PARAMS, e.STARTIN, e.RUNHOW});
    Schedule.emplace_back();

    Neglected.assign(s.Neglected.begin(), s.Neglected.end());

    Substitutes.clear();
    // Flattens the nested map into one row per pair, so a name with two pairs gives two rows
    // repeating the name.
    for (const auto& [name, pairs] : s.Substitutes)
        for (const auto& [origin, value] : pairs)
            Substitutes.push_back({name, origin, value});
    Substitutes.emplace_back();

    PasswordMissing = !PrefPasswordIsSet();
    SaveEnabled = false;
}

// Rebuilds everything after the fixed rows. Devices are written before scanned folders, the order
// AddEafdss relies on to find its insertion point.
void cGLOBALMODEL::FillDeviceRows(const cSETTINGS& s)
{
    // Cuts off the device and scan rows of an earlier refill, which would otherwise be doubled.
    // The fixed rows are already there from the constructor.
    Global.resize(kFixedRows);
    for (const auto& [serial, catalog] : s.EafdssDevices) {
        cPREFROW row;
        // Captions are upper-cased here and in CheckSerial, so the duplicate tests can compare
        // them with plain equality.
        row.Caption = platform::AnsiUpperCase(serial);
        row.Value = row.Filled = catalog;
        row.Editor = cROWEDITOR::Folder;
        Global.push_back(row);
    }
    for (const cSCANDIR& dir : s.ScanDirs) {
        cPREFROW row;
        row.Caption = "SCAN:" + std::to_string(dir.Method);
        row.Value = row.Filled = dir.Folder;
        row.Editor = cROWEDITOR::Folder;
        Global.push_back(row);
    }
}

std::vector<cPREFROW>& cGLOBALMODEL::Table(cPREFTABLE table)
{
    return table == cPREFTABLE::Global ? Global : table == cPREFTABLE::Smtp ? Smtp : Report;
}

// Looks a setting up by the address of its definition, not by caption. Report, device, scan and
// catalog rows have a null Def and are never found this way.
int cGLOBALMODEL::RowOf(cPREFTABLE table, const cSETTINGDEF& def) const
{
    const std::vector<cPREFROW>& rows = table == cPREFTABLE::Global ? Global : table == cPREFTABLE::Smtp ? Smtp : Report;
    for (std::size_t i = 0; i < rows.size(); ++i)
        if (rows[i].Def == &def)
            return static_cast<int>(i);
    return -1;
}

bool cGLOBALMODEL::IsScanRow(std::size_t row) const
{
    return row >= kFixedRows && row < Global.size() && StartsWithScan(Global[row].Caption);
}

bool cGLOBALMODEL::IsDeviceRow(std::size_t row) const
{
    return row >= kFixedRows && row < Global.size() && !StartsWithScan(Global[row].Caption);
}

// Validates before storing, so a refused text leaves Value and SaveEnabled as they were. A row out
// of range or read-only is ignored and returns empty, just like an accepted text.
std::string cGLOBALMODEL::SetText(cPREFTABLE table, std::size_t row, const std::string& text)
{
    std::vector<cPREFROW>& rows = Table(table);
    if (row >= rows.size() || rows[row].Editor == cROWEDITOR::ReadOnly)
        return {};
    const cPREFROW& r = rows[row];
    if (r.Editor == cROWEDITOR::Digits || r.Editor == cROWEDITOR::Time) {
        // Time rows share the clock rule, while Digits rows get a mask of their own width, for
        // example 5 for ListenPort.
        const desktop::NumberCellRule rule =
            r.Editor == cROWEDITOR::Time ? desktop::kClockTime : desktop::DigitsMask(r.Digits);
        if (std::string refused = desktop::NumberCellRefusal(r.Caption, text, rule); !refused.empty())
            return refused;
    }
    // Re-entering the same text must not enable Save. Filled is left alone, so it still tells what
    // the refill showed.
    if (rows[row].Value != text) {
        rows[row].Value = text;
        SaveEnabled = true;
    }
    return {};
}

void cGLOBALMODEL::PickReportSource(const std::string& source)
{
    std::string& value = Report[2].Value;
    // Joins with a semicolon and no leading separator: an empty cell and "A" give "A", then "B"
    // gives "A;B". Picking a source twice lists it twice.
    value = value.empty() ? source : value + ";" + source;
    SaveEnabled = true;
}

void cGLOBALMODEL::SetScheduleText(std::size_t row, std::size_t column, const std::string& text)
{
    if (row >= Schedule.size() || column >= 8)
        return;
    Schedule[row][column] = text;
    // Tested after the store, and growing by one row keeps an empty row at the end. Any text
    // written to the last row triggers it, even an empty one.
    if (row + 1 == Schedule.size())
        Schedule.emplace_back();
    SaveEnabled = true;
}

void cGLOBALMODEL::SetSubstituteText(std::size_t row, std::size_t column, const std::string& text)
{
    if (row >= Substitutes.size() || column >= 3)
        return;
    Substitutes[row][column] = text;
    SaveEnabled = true;
}

void cGLOBALMODEL::AddSubstitute()
{
    Substitutes.emplace_back();
    SaveEnabled = true;
}

void cGLOBALMODEL::RemoveSubstitute(std::size_t row)
{
    if (row >= Substitutes.size())
        return;
    // Blanks the cells instead of erasing the row, so the indices of the other rows stay valid.
    Substitutes[row] = cSUBSTROW{};
    SaveEnabled = true;
}

void cGLOBALMODEL::AddNeglected()
{
    Neglected.push_back("...");
    SaveEnabled = true;
}

void cGLOBALMODEL::SetNeglected(std::size_t index, const std::string& text)
{
    if (index >= Neglected.size())
        return;
    Neglected[index] = text;
    SaveEnabled = true;
}

bool cGLOBALMODEL::RemoveNeglected(int index)
{
    if (index < 0 || static_cast<std::size_t>(index) >= Neglected.size())
        return false;
    // Erasing moves later items down by one, so indices above this one are stale afterwards.
    Neglected.erase(Neglected.begin() + index);
    SaveEnabled = true;
    return true;
}

// Expects exactly 11 chars as typed; surrounding blanks count, since nothing is trimmed. On
// success serial receives the upper-case form, "abc12345678" becoming "ABC12345678"; on failure it
// is not written.
std::string cGLOBALMODEL::CheckSerial(const std::string& typed, std::string& serial) const
{
    if (typed.size() != 11)
        return "EAFDSS serial should be 11 chars., not " + std::to_string(typed.size());
    serial = platform::AnsiUpperCase(typed);
    return std::string();
}

// Blank input and a serial already listed both return empty without adding a row or enabling Save,
// so an empty result does not prove that a row was added.
std::string cGLOBALMODEL::AddEafdss(const std::string& typed)
{
    if (platform::Trim(typed).empty())
        return std::string();
    std::string serial;
    std::string message = CheckSerial(typed, serial);
    if (!message.empty())
        return message;
    for (std::size_t i = kFixedRows; i < Global.size(); ++i)
        if (Global[i].Caption == serial)
            return std::string();
    cPREFROW row;
    row.Caption = serial;
    row.Editor = cROWEDITOR::Folder;
    // Devices come before the scanned folders.
    std::size_t at = kFixedRows;
    // Walks past the existing devices and stops at the first scan row or the end. With devices at
    // 43 and 44 the new row goes in at 45, and a scan row that was there moves to 46.
    while (at < Global.size() && IsDeviceRow(at))
        ++at;
    Global.insert(Global.begin() + static_cast<std::ptrdiff_t>(at), row);
    SaveEnabled = true;
    return std::string();
}

// Renames a device in place, so its folder in Value stays with it. The selection is checked before
// the text, so a blank text without a selected device still returns the message.
std::string cGLOBALMODEL::EditEafdss(int row, const std::string& typed)
{
    if (row < 0 || !IsDeviceRow(static_cast<std::size_t>(row)))
        return "Need select an Eafdss first!";
    if (platform::Trim(typed).empty())
        return std::string();
    std::string serial;
    std::string message = CheckSerial(typed, serial);
    if (!message.empty())
        return message;
    for (std::size_t i = kFixedRows; i < Global.size(); ++i)
        if (static_cast<int>(i) != row && Global[i].Caption == serial)
            return std::string();
    Global[static_cast<std::size_t>(row)].Caption = serial;
    SaveEnabled = true;
    return std::string();
}

// Only device rows can be erased; fixed and scan rows are refused with the message. Rows after the
// erased one move up by one.
std::string cGLOBALMODEL::RemoveEafdss(int row)
{
    if (row < 0 || !IsDeviceRow(static_cast<std::size_t>(row)))
        return "Need select an Eafdss first!";
    Global.erase(Global.begin() + row);
    SaveEnabled = true;
    return std::string();
}
