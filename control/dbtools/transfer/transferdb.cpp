/*
 * Holds the choices of a transfer and runs it over two connections of its own. FormShow sets the
 * list of aliases and the defaults, SrcChanged and DestChanged look up the catalogs, and Ok checks
 * the choices, opens both connections and runs the document copy, then the taxation copy.
 * ProgressVisible doubles as the stop signal: Abort clears it and the copies see it through
 * Aborted(). running_ keeps Ok and DropAll from starting inside a run, since messages are
 * processed while one is under way.
 */
#include "control/dbtools/transfer/transferdb.h"

#include "platform/fs/fileops.h"
#include "platform/fs/folders.h"
#include "platform/proc/application.h"
#include "support/documents/blobsave.h"
#include "support/environ/environ.h"
#include "support/environ/msgbox.h"

#include <cmath>

// Members are initialised in the order of their declaration, so host_ must stay declared before
// con1_ and con2_, which are made from it. The parameter host has been moved from by then.
cTRANSFERDB::cTRANSFERDB(cENVIRON& env, cDBTOOLHOST host)
    : ReadTaxText(SaveBlobToStream), env_(env), host_(std::move(host)), con1_(NewToolConnection(host_)),
      con2_(NewToolConnection(host_))
{
}

cTRANSFERDB::~cTRANSFERDB()
{
    FormClose();
}

bool cTRANSFERDB::Alias(int index, std::string& alias) const
{
    if (index < 0 || index >= static_cast<int>(Aliases.size()))
        return false;
    alias = Aliases[static_cast<std::size_t>(index)];
    return true;
}

void cTRANSFERDB::FillDatabaseCombo(int& index)
{
    Aliases = DatabaseAliases(env_);
    index = KeptIndex(index, Aliases.size());
}

bool cTRANSFERDB::FormShow()
{
    if (env_.Settings()->AdoMap.size() < 2) {
        ShowMsgBox("Destination database data has not been defined!", platform::MB_OK);
        return false;
    }
    FillDatabaseCombo(SrcIndex);
    FillDatabaseCombo(DestIndex);
    // Runs after both fills, because each fill replaces Aliases and may change its index; the
    // catalogs are then looked up with the final values.
    SrcChanged(SrcIndex);
    DestChanged(DestIndex);
    From = platform::TDateTime(36526); // 1 January 2000
    // Drops the time of day, so To is a whole day: 45000.75 becomes 45000.
    To = std::floor(platform::Now());
    // Overwrite and DeleteSource fall back to false at each showing, while Documents, Taxation and
    // EnableLog keep their last values.
    Overwrite = false;
    DeleteSource = false;
    return true;
}

namespace {

// The catalog of the alias at index, empty when there are no aliases or the alias has no
// definition. A negative index stands for the first entry, so -1 reads aliases[0]; any other index
// must be below the size of the list.
std::string CatalogOf(const cENVIRON& env, const std::vector<std::string>& aliases, int index)
{
    if (aliases.empty())
        return {};
    const std::string& alias = aliases[index < 0 ? 0 : static_cast<std::size_t>(index)];
    std::int32_t number = 0;
    cPDFINDEX definition;
    return FindDatabase(env, alias, number, definition) ? definition.PdfDbCatalog : std::string();
}

} // namespace

void cTRANSFERDB::SrcChanged(int index)
{
    SrcIndex = index;
    SrcCat = CatalogOf(env_, Aliases, index);
}

void cTRANSFERDB::DestChanged(int index)
{
    DestIndex = index;
    DestCat = CatalogOf(env_, Aliases, index);
}

std::string cTRANSFERDB::DefaultCatalogFolder()
{
    const std::string folder = platform::CommonAppDataFolder() + "/Tesk Marlov/orvik/dba";
    platform::ForceDirectories(folder);
    return folder;
}

// Pump comes after the text is set and may run Abort, so ProgressVisible can be false when this
// returns. With box set, the held lines are logged before the message box starts to wait.
void cTRANSFERDB::ReportProgress(const std::string& text, int line, bool box)
{
    if (EnableLog)
        held_log_.push_back(text);
    (line == 1 ? Line1 : Line2) = text;
    if (Progress.SetLine)
        Progress.SetLine(line, text);
    if (Progress.Pump)
        Progress.Pump();
    if (box) {
        FlushLog();
        ShowMsgBox(text, platform::MB_OK);
    }
}

// Unlike ReportProgress, leaves Line1, Line2 and the progress window alone: Ok uses it before the
// window is shown.
void cTRANSFERDB::ShowAndLog(const std::string& text)
{
    if (EnableLog)
        held_log_.push_back(text);
    FlushLog();
    ShowMsgBox(text, platform::MB_OK);
}

void cTRANSFERDB::FlushLog()
{
    if (held_log_.empty())
        return;
    env_.LogMessages(held_log_);
    held_log_.clear();
}

// Only asks for the stop. The copy is still on the stack at this point, and running_ stays true
// until Ok has come back from it.
void cTRANSFERDB::Abort()
{
    ProgressVisible = false;
    if (Progress.Show)
        Progress.Show(false);
}

bool cTRANSFERDB::Connect(platform::TADOConnection& connection, const std::string& connect, const char* label)
{
    try {
        // A connection stays open after a run, and ADO takes a new connection string only while it
        // is closed.
        if (connection.Connected())
            connection.Close();
        connection.SetConnectionString(connect);
        connection.Open();
        return true;
    } catch (const std::exception& e) {
        ReportProgress(std::string(label) + " error: " + ErrorText(e), 1, true);
        return false;
    }
}

void cTRANSFERDB::Ok()
{
    if (running_)
        return;
    std::string src_alias, dest_alias;
    if (!Alias(SrcIndex, src_alias) || !Alias(DestIndex, dest_alias))
        return;
    if (SrcIndex == DestIndex) {
        ShowMsgBox("Source and destination can not be identical!", platform::MB_OK);
        return;
    }
    // Refuses the whole run, the documents included, even when both kinds are chosen.
    if (Overwrite && Taxation) {
        ShowMsgBox("Can not overwrite taxation records!", platform::MB_OK);
        return;
    }
    std::int32_t number = 0;
    cPDFINDEX source, destination;
    if (!FindDatabase(env_, src_alias, number, source))
        return;
    if (source.AdoCoStr.empty()) {
        ShowAndLog("Source connection string not defined!");
        return;
    }
    if (!FindDatabase(env_, dest_alias, number, destination))
        return;
    if (destination.AdoCoStr.empty()) {
        ShowAndLog("Destination connection string not defined!");
        return;
    }
    // The destination is not tried when the source fails. When only the destination fails, the
    // source stays open until the next Connect or FormClose.
    if (!Connect(*con1_, source.AdoCoStr, "ADOCon1") || !Connect(*con2_, destination.AdoCoStr, "ADOCon2"))
        return;
    // Made before running_ is set, so a failure returns without a run to undo. The file lives
    // until Ok returns.
    cTRANSF files;
    if (!files.Made) {
        ShowMsgBox(files.Error, platform::MB_OK);
        return;
    }

    running_ = true;
    // Must be true before the copies start, as Aborted() is its negation and would stop them at
    // once.
    ProgressVisible = true;
    Line1.clear();
    Line2.clear();
    if (Progress.Show)
        Progress.Show(true);
    if (Documents)
        TransferDocuments(files, destination);
    if (Taxation && !Aborted())
        TransferTaxRecords(destination);
    FlushLog();
    ProgressVisible = false;
    if (Progress.Show)
        Progress.Show(false);
    running_ = false;
}

void cTRANSFERDB::DropAll()
{
    if (running_)
        return;
    // Cancel is the default button, so a bare Enter drops nothing.
    if (ShowMsgBox("Will drop all tables of Destination database!\r\nAre you sure?",
                   platform::MB_OKCANCEL | platform::MB_ICONQUESTION | platform::MB_DEFBUTTON2) != platform::IDOK)
        return;
    std::string dest_alias;
    if (!Alias(DestIndex, dest_alias))
        return;
    // Identical source and destination are allowed here, unlike in Ok, but need a second
    // confirmation.
    if (SrcIndex == DestIndex &&
        ShowMsgBox("Destination is identical to Source! Will drop all tables of Source!\r\nAre you sure?",
                   platform::MB_OKCANCEL | platform::MB_ICONQUESTION | platform::MB_DEFBUTTON2) != platform::IDOK)
        return;
    std::int32_t number = 0;
    cPDFINDEX destination;
    if (!FindDatabase(env_, dest_alias, number, destination))
        return;
    if (destination.AdoCoStr.empty()) {
        ShowMsgBox("Destination connection string not defined!", platform::MB_OK);
        return;
    }
    try {
        if (con2_->Connected())
            con2_->Close();
        con2_->SetConnectionString(destination.AdoCoStr);
        con2_->Open();
    } catch (const std::exception& e) {
        ShowMsgBox(ErrorText(e), platform::MB_OK);
        return;
    }
    // Each table has its own try, so a drop that fails is shown and the remaining tables are still
    // dropped.
    for (const char* table : {"ORVIK_MAIN", "ORVIK_PROP", "ORVIK_WORD", "ORVIK_LEX"}) {
        const std::string drop = std::string("DROP TABLE ") + table;
        try {
            con2_->Execute(drop);
        } catch (const std::exception& e) {
            ShowMsgBox(drop + " error: " + ErrorText(e), platform::MB_OK);
        }
    }
    ShowMsgBox("Drop request completed!", platform::MB_OK);
}

// Reached from the form's close and again from the destructor, so it has to bear a second call.
void cTRANSFERDB::FormClose()
{
    CloseConnection(con1_.get());
    CloseConnection(con2_.get());
}

void cTRANSACTIONS::Begin(bool source)
{
    if (source) {
        source_.BeginTrans();
        // Set before the destination begins: if that raises, Rollback still finds the source open
        // and undoes it.
        source_open_ = true;
    }
    destination_.BeginTrans();
    destination_open_ = true;
}

// Each flag is cleared only after its commit succeeded. If the destination's commit raises, both
// sides can still be rolled back; if the source's raises, only the source is, and the record then
// exists in both databases.
void cTRANSACTIONS::Commit()
{
    destination_.CommitTrans();
    destination_open_ = false;
    if (source_open_) {
        source_.CommitTrans();
        source_open_ = false;
    }
}

std::pair<std::string, std::string> cTRANSACTIONS::Rollback()
{
    std::pair<std::string, std::string> failures;
    auto roll = [](platform::TADOConnection& connection, bool& open, std::string& failure) {
        if (!open)
            return;
        // Cleared before the attempt, so a rollback that failed is not tried again by the
        // destructor. The catch also keeps the exception from leaving that destructor.
        open = false;
        try {
            connection.RollbackTrans();
        } catch (const std::exception& e) {
            failure = ErrorText(e);
        }
    };
    roll(source_, source_open_, failures.first);
    roll(destination_, destination_open_, failures.second);
    return failures;
}
