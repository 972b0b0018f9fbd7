// The price list of the point-of-sale database (imports.h).
#include "dbprocessor/imports/imports.h"

#include "platform/base/stringlist.h"
#include "platform/base/text.h"
#include "platform/fs/file.h"
#include "platform/fs/fileops.h"

#include <exception>

namespace {

// Compared without regard to case, so a source named "shelfprobe" matches too.
const char kAlias[] = "ShelfProbe";

// The folder in which the temporary file is made, so that the rename stays inside one folder:
// "/tmp/PLU.txt" gives "/tmp", "/PLU.txt" gives "/", and a bare "PLU.txt" gives ".".
std::string FolderOf(const std::string& path)
{
    const std::size_t slash = path.rfind('/');
    return slash == std::string::npos ? std::string(".") : slash == 0 ? std::string("/") : path.substr(0, slash);
}

// Writes the text under a new temporary name beside path and renames it
// over path; 0 or the Windows error. A failure leaves path as it was.
platform::DWORD WriteWhole(const std::string& path, const std::string& text)
{
    std::string temp;
    if (const platform::DWORD err = platform::GetTempFileName(FolderOf(path), "PLU", temp))
        return err;
    platform::DWORD err = 0;
    {
        // The handle has a block of its own, so the file is closed before it is renamed or deleted
        // below.
        platform::FileHandle out;
        err = out.Open(temp, platform::GENERIC_WRITE, 0, platform::CREATE_ALWAYS);
        if (err == 0)
            err = out.Write(text.data(), text.size());
        if (err == 0)
            err = out.Flush();
    }
    if (err == 0)
        err = platform::MoveFileEx(temp, path, platform::MOVEFILE_REPLACE_EXISTING | platform::MOVEFILE_WRITE_THROUGH);
    // Covers a failed rename as well as a failed write. The result of the deletion is dropped, so
    // the caller gets the error that came first.
    if (err != 0)
        platform::DeleteFile(temp);
    return err;
}

} // namespace

std::string cDBIMPORTS::PriceListTarget() const
{
    if (!PriceListPath.empty())
        return PriceListPath;
    const std::string& configured = env_.Settings()->PriceListFile;
    return configured.empty() ? env_.DataDir + "/PLU.txt" : configured;
}

void cDBIMPORTS::DoReadPos()
{
    env_.LogMessage("DoReadPos() is starting...");
    const std::shared_ptr<const cSETTINGS> s = env_.Settings();
    // Points into the map of the snapshot s, which has to stay alive for as long as source is
    // used. The first match in map order wins.
    const cPDFINDEX* source = nullptr;
    for (const auto& [number, def] : s->AdoMap) {
        (void)number;
        if (platform::AnsiSameText(def.AdoAlias, kAlias)) {
            source = &def;
            break;
        }
    }
    if (!source) {
        env_.LogMessage(std::string("Error: alias ") + kAlias + " not found");
        return;
    }
    platform::TADOConnection connection;
    connection.LoginPrompt = false;
    try {
        // Nothing has been written yet at this point, so a source that cannot be opened leaves the
        // earlier list in place.
        connection.SetConnectionString(source->AdoCoStr);
        connection.Open();
    } catch (const std::exception& e) {
        env_.LogMessage(std::string("TMainForm::DoReadPos error: ") + e.what());
        return;
    }
    platform::TStringList lines;
    try {
        platform::TADOQuery query(&connection);
        query.SetSQL("SELECT ITM_ID, DSPL_DESCR FROM PLU");
        query.Open();
        // Fields 0 and 1 follow the order of the SELECT: an id " 42 " with the description "Milk "
        // gives the line "42;Milk".
        for (; !query.Eof(); query.Next())
            lines.Add(platform::Trim(query.Fields(0).AsString()) + ";" + platform::Trim(query.Fields(1).AsString()));
    } catch (const std::exception& e) {
        // A list cut short would look complete to whoever reads it: the
        // earlier one stays.
        env_.LogMessage(std::string("Read PLU error: ") + e.what());
        return;
    }
    if (const platform::DWORD err = WriteWhole(PriceListTarget(), lines.Text()))
        env_.LogMessage(std::string("Save PLU.txt error: ") + platform::ErrorText(err));
}
