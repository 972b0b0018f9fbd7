// Signature pictures drawn into archived documents: the first part of the
// signature image thread's pass (addsignaturethread.h).
#include "dbprocessor/signatures/addsignaturethread.h"

#include "platform/base/text.h"
#include "platform/base/time.h"
#include "platform/fs/filefind.h"
#include "platform/fs/fileops.h"
#include "platform/fs/tempfile.h"
#include "support/decode/escstrip.h"
#include "support/documents/archive.h"
#include "support/documents/pdfedit.h"
#include "support/documents/unzip.h"
#include "support/documents/zipwriter.h"

#include <exception>

namespace {

const char kCheck[] = "AddSignatureThread::CheckForSignature";
const char kSign[] = "AddSignatureThread::UpdateZipAddPng";
const char kDatabase[] = "AddSignatureThread::UpdateDatabase";

std::string WithSlash(std::string folder)
{
    if (folder.empty() || folder.back() != '/')
        folder += '/';
    return folder;
}

bool EndsWithNoCase(const std::string& name, const char* suffix)
{
    const std::string tail(suffix);
    // The length is compared first; for a name shorter than the suffix the subtraction would wrap
    // around to a huge position.
    return name.size() >= tail.size() && platform::AnsiSameText(name.substr(name.size() - tail.size()), tail);
}

// Millimetres to points.
double Points(std::int32_t millimetres)
{
    // One inch is 25.4 mm and 72 points, so 25.4 gives 72 and 10 gives about 28.35.
    return static_cast<long double>(millimetres) * 0.039370078740157482516L * 72.0L;
}

// The reader of an archive, closed on every path.
struct cZIPREADER {
    HZIP handle = nullptr;
    ~cZIPREADER() { Close(); }
    // Clears the handle, so an early Close and the destructor's call do not close the reader
    // twice.
    void Close()
    {
        if (handle)
            CloseZip(handle);
        handle = nullptr;
    }
};


} // namespace

// Finds the archive of each picture's document through the CREDAYTIME of its main row and hands
// both to UpdateZipAddPng. Problems with one picture or one source are passed over, so they do not
// hold up the others.
void AddSignatureThread::CheckForSignature()
{
    std::vector<std::string> names;
    for (const auto& [number, source] : settings_->AdoMap) {
        if (Terminated())
            return;
        if (source.DexImgReloadDir.empty() || source.DexImgHeight == 0)
            continue;
        const std::string folder = WithSlash(source.DexImgReloadDir);
        ListFiles(folder + "*.png", names);
        if (Terminated())
            return;
        if (names.empty())
            continue;
        // Opened only after pictures were found, so a source with an empty folder costs no
        // connection.
        if (!OpenCurrent(number, kCheck))
            continue;
        // UpdateZipAddPng takes the picture's position, height and transparency from current_, so
        // it has to be set before the loop.
        current_ = &source;
        current_number_ = number;

        for (const std::string& name : names) {
            if (Terminated())
                break;
            std::int32_t station = 0, seq_no = 0;
            // Such a file is neither logged nor deleted; it stays in the folder and is met again
            // at the next pass.
            if (!ParseSignatureName(name, station, seq_no))
                continue;
            // Stays 0 when the query returns no row, which is how a missing document is recognised
            // below.
            platform::TDateTime created = 0;
            try {
                platform::TADOQuery query(connection_);
                query.SetSQL("SELECT CREDAYTIME FROM ORVIK_MAIN WHERE STATIONID = :STATIONID AND SEQNO = :SEQNO");
                query.Parameters().ParamByName("STATIONID").SetInteger(station);
                query.Parameters().ParamByName("SEQNO").SetInteger(seq_no);
                query.Open();
                if (!query.Eof())
                    created = query.Fields(0).AsDateTime();
            } catch (const std::exception& e) {
                Log(kCheck, std::string("error on GETDATE: ") + e.what());
                continue;
            }
            if (created == 0) {
                Log(kCheck, "Could not find main record for " + std::to_string(station) + "/" + std::to_string(seq_no));
                continue;
            }
            // The result is not needed here: the method deletes the picture itself on success, and
            // a picture left behind is picked up by the next pass.
            UpdateZipAddPng(station, seq_no, folder + name,
                            ArchivePath(source.PdfDbCatalog, ArchiveDayOf(created), station, seq_no));
        }
    }
}

// Unpacks the document's PDF to a temporary file, draws the picture into it and lets
// UpdateDatabase run the archive change inside its transaction. Drawing comes before the database
// work, so a picture that cannot be drawn leaves both rows and archive untouched.
bool AddSignatureThread::UpdateZipAddPng(std::int32_t station, std::int32_t seq_no, const std::string& picture,
                                         const std::string& zip)
{
    if (!platform::FileExists(zip)) {
        Log(kSign, "Could not open ZIP file " + zip);
        return false;
    }
    // The archive is read, signed and written back as one step: no other
    // writer changes it in between.
    const cARCHIVELOCK lock(zip, ArchiveLockTimeoutMs);
    if (!lock.Locked()) {
        Log(kSign, "Could not lock ZIP file " + zip + ", error " + std::to_string(lock.Error()));
        return false;
    }
    cZIPREADER reader;
    reader.handle = OpenZipFile(zip, nullptr);
    if (!reader.handle) {
        Log(kSign, "Could not open ZIP file " + zip);
        return false;
    }
    sZIPENTRY count;
    // Index -1 asks for the archive as a whole; the Index field then holds the number of entries,
    // which bounds the loop below.
    if (const ZRESULT r = GetZipItem(reader.handle, -1, &count)) {
        Log(kSign, "GetZipItem(-1) error: " + ZipResultText(r).substr(0, 255));
        return false;
    }
    int chosen = -1;
    std::string chosen_name;
    for (int i = 0; i < count.Index; ++i) {
        sZIPENTRY item;
        if (const ZRESULT r = GetZipItem(reader.handle, i, &item)) {
            Log(kSign, "GetZipItem(" + std::to_string(i) + ") error: " + ZipResultText(r).substr(0, 255));
            return false;
        }
        // Must come before the ".pdf" test, since "a.sign.pdf" also ends in ".pdf" and would
        // otherwise be chosen for signing.
        if (item.Name.size() >= 9 && EndsWithNoCase(item.Name, ".sign.pdf")) {
            Log(kSign, "Already signed: " + zip);
            return false;
        }
        // Keeps the first match but lets the loop run on, because a signed copy may stand after
        // the PDF it was made from.
        if (chosen < 0 && item.Name.size() >= 4 && EndsWithNoCase(item.Name, ".pdf")) {
            chosen = i;
            chosen_name = item.Name;
        }
    }
    if (chosen < 0) {
        Log(kSign, "Could not find PDF into " + zip);
        return false;
    }

    // Has to live until the archive has been written, since the entry added below is read from
    // this file.
    platform::TTempFile temp;
    temp.Name = platform::WideTo1253(MakeTempFile("pdf"));
    if (const ZRESULT r = UnzipItem(reader.handle, chosen, temp.Name)) {
        Log(kSign, "UnzipItem(" + std::to_string(chosen) + ") error: " + ZipResultText(r).substr(0, 255));
        return false;
    }
    // The archive is about to be rewritten, so the reader gives it up now rather than at the end
    // of the method.
    reader.Close();

    if (!DrawImageIntoPdf(platform::WideFrom1253(temp.Name), platform::WideFrom1253(picture),
                          current_->DexTransparent, Points(current_->DexImgPosX), Points(current_->DexImgPosY),
                          Points(current_->DexImgHeight))) {
        Log(kSign, "Could not add sign into PDF " + zip);
        return false;
    }

    ZipEntryMap entries;
    // Drops the four characters of ".pdf": "12_345.pdf" becomes "12_345.sign.pdf". The original
    // entry keeps its name, and the new one is what the "Already signed" test finds later.
    entries[platform::WideFrom1253(chosen_name.substr(0, chosen_name.size() - 4) + ".sign.pdf")] =
        platform::WideFrom1253(temp.Name);
    // The function captures local variables by reference, which is sound because UpdateDatabase
    // calls it before returning and does not keep it.
    const bool recorded = UpdateDatabase(station, seq_no, [&] {
        std::string error;
        if (!AppendFilesToZip(lock, platform::WideFrom1253(zip), entries, error)) {
            Log(kSign, "Could not add signed PDF into " + zip + ", error: " + error);
            return false;
        }
        return true;
    });
    // On failure the picture is the only thing that makes the next pass try again, so it must not
    // be removed.
    if (recorded)
        platform::DeleteFile(picture);
    return recorded;
}

// The caller passes the archive work as a function so that it runs after all statements have
// succeeded and before the commit. A refused statement thus leaves the archive unchanged, and a
// failed archive write takes the rows back.
bool AddSignatureThread::UpdateDatabase(std::int32_t station, std::int32_t seq_no,
                                        const std::function<bool()>& archive)
{
    // Read once, so the property and the change-log row carry the same time.
    const std::string now = platform::FormatSystemTime(platform::GetLocalTime());
    try {
        connection_->BeginTrans();
        platform::TADOQuery query(connection_);
        // Removing an earlier SIGNED row first keeps the insert from adding a second one for the
        // same document.
        query.SetSQL("DELETE FROM ORVIK_PROP WHERE STATIONID = :STATIONID AND SEQNO = :SEQNO AND PNAME = :PNAME");
        query.Parameters().ParamByName("STATIONID").SetInteger(station);
        query.Parameters().ParamByName("SEQNO").SetInteger(seq_no);
        query.Parameters().ParamByName("PNAME").SetString("SIGNED");
        query.ExecSQL();
        query.SetSQL("INSERT INTO ORVIK_PROP (STATIONID, SEQNO, PNAME, PVALUE) VALUES (:STATIONID, :SEQNO, :PNAME, "
                     ":PVALUE)");
        query.Parameters().ParamByName("STATIONID").SetInteger(station);
        query.Parameters().ParamByName("SEQNO").SetInteger(seq_no);
        query.Parameters().ParamByName("PNAME").SetString("SIGNED");
        query.Parameters().ParamByName("PVALUE").SetString(now);
        query.ExecSQL();
        query.SetSQL("INSERT INTO orvik_changelog (STATIONID, SEQNO, ACTION, USERID, ACTIONDATE) VALUES (:STATIONID, "
                     ":SEQNO, :ACTION, :USERID, :ACTIONDATE)");
        query.Parameters().ParamByName("STATIONID").SetInteger(station);
        query.Parameters().ParamByName("SEQNO").SetInteger(seq_no);
        query.Parameters().ParamByName("ACTION").SetInteger(1);
        query.Parameters().ParamByName("USERID").SetString("Desktop User");
        query.Parameters().ParamByName("ACTIONDATE").SetString(now);
        query.ExecSQL();
        // The last step that can still be answered with a plain rollback; nothing has been
        // committed yet.
        if (!archive()) {
            connection_->RollbackTrans();
            return false;
        }
        connection_->CommitTrans();
        return true;
    } catch (const std::exception& e) {
        Log(kDatabase, std::string("Error: ") + e.what());
        try {
            // The exception may come from BeginTrans itself, when there is no transaction to roll
            // back.
            if (connection_->InTransaction())
                connection_->RollbackTrans();
        } catch (const std::exception&) {
            // Rolled back by the server when the connection is gone.
        }
        // Reported as not recorded, so the caller keeps the picture.
        return false;
    }
}
