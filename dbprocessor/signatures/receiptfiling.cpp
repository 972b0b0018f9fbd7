// Retail receipts filed into one document per branch and day: the second
// part of the signature image thread's pass (addsignaturethread.h).
#include "dbprocessor/signatures/addsignaturethread.h"

#include "dbprocessor/filing/docfiler.h"
#include "platform/base/text.h"
#include "platform/base/time.h"
#include "platform/fs/file.h"
#include "platform/fs/filefind.h"
#include "platform/fs/fileops.h"
#include "support/decode/escstrip.h"
#include "support/documents/archive.h"
#include "support/documents/pdfedit.h"
#include "support/documents/unzip.h"
#include "support/documents/zipwriter.h"
#include "support/settings/records.h"

#include <algorithm>
#include <exception>

namespace {

const char kProcess[] = "AddSignatureThread::ProcessLiaFiles";
const char kExtend[] = "AddSignatureThread::UpdateZipExtendPdf";

std::string WithSlash(std::string folder)
{
    // An empty folder would turn into "/", so the caller screens out empty settings first.
    if (folder.empty() || folder.back() != '/')
        folder += '/';
    return folder;
}

// A temporary file deleted on every path.
struct cTEMPFILE {
    // Empty means there is nothing to delete.
    std::string path;
    ~cTEMPFILE()
    {
        if (!path.empty())
            platform::DeleteFile(path);
    }
};

// Gives 0 when the attributes cannot be read, which a caller cannot tell from an empty file.
std::uint64_t SizeOf(const std::string& path)
{
    platform::FileInfo info;
    return platform::GetFileAttributesEx(path, info) == 0 ? info.Size : 0;
}

} // namespace

// Walks the document definitions rather than the sources, so two definitions with the same source
// are handled one after the other, each with its own folder. The chosen source is left in current_
// and current_number_ for ProcessLiaFiles.
void AddSignatureThread::CheckForLiaFiles()
{
    std::vector<std::string> names;
    for (const cIFKEYMAP& map : settings_->Maps) {
        if (Terminated())
            return;
        if (map.TxtDbPref == 0 || map.ScanFolder.empty() || !map.ScanModel.empty())
            continue;
        const auto source = settings_->AdoMap.find(map.TxtDbPref);
        if (source == settings_->AdoMap.end())
            continue;
        // Points into the settings snapshot, which settings_ keeps alive for the whole pass.
        current_ = &source->second;
        current_number_ = source->first;
        const std::string folder = WithSlash(platform::WideTo1253(map.ScanFolder)) + "lianiki";
        if (!platform::DirectoryExists(folder))
            continue;
        ListFiles(folder + "/*.lia", names);
        // The connection is opened in there, so a folder without receipts costs no database
        // connection.
        if (!names.empty())
            ProcessLiaFiles(folder, names);
    }
}

// Takes each receipt through the same order: find or insert the row, put the pages into the
// archive, correct the row's size, delete the file. A failure before the archive step is complete
// moves on to the next name and leaves the file in place, so the next pass tries it again.
void AddSignatureThread::ProcessLiaFiles(const std::string& folder, const std::vector<std::string>& names)
{
    const std::int32_t n = current_number_;
    if (!OpenCurrent(n, kProcess))
        return;
    {
        // The main thread's filing records sources too: the cache and its
        // recording lock are shared, the connection is this thread's.
        cDOCFILER recorder(env_, connections_, sources_);
        // Done once per folder, before rows that carry this source are inserted.
        recorder.UpdateOrvikSrc(n, *connection_, "LIANIKI");
    }
    const std::int32_t station = settings_->StationId;

    for (const std::string& name : names) {
        if (Terminated())
            return;
        sRECEIPTNAME receipt;
        if (!ParseReceiptName(name, receipt)) {
            Log(kProcess, "Filename not good: " + name);
            continue;
        }
        const std::string path = folder + "/" + name;
        // The application that drops receipts may still be writing this one.
        platform::FileInfo info;
        // A file whose attributes cannot be read is passed over like one that has not rested yet,
        // without a log line.
        if (platform::GetFileAttributesEx(path, info) != 0 || !env_.IsFileRested(info.LastWriteTime))
            continue;
        const std::uint32_t size = FileSizeOf(path);

        // Zero stands for "no row yet". That is unambiguous because a new number is accepted below
        // only when it is above zero.
        std::int32_t seq_no = 0;
        platform::TDateTime created = 0;
        bool existed = false;
        try {
            platform::TADOQuery query(connection_);
            // The document id holds branch and day, so "7_240315_a.lia" and "7_240315_b.lia" both
            // look for "LIANIKI.7.240315" and meet in one row.
            query.SetSQL("SELECT SEQNO, CREDAYTIME FROM ORVIK_MAIN WHERE STATIONID = :STATIONID AND DOCID = :DOCID");
            query.Parameters().ParamByName("STATIONID").SetInteger(station);
            query.Parameters().ParamByName("DOCID").SetString(receipt.DocId);
            query.Open();
            if (!query.Eof()) {
                seq_no = query.Fields(0).AsInteger();
                // The row's creation time, not today's date, picks the archive folder below. A
                // receipt that arrives days later therefore still reaches the archive its document
                // started in.
                created = query.Fields(1).AsDateTime();
            }
        } catch (const std::exception& e) {
            Log(kProcess, std::string("error on query: ") + e.what());
            // Without an answer it is unknown whether the document exists; going on would risk a
            // second row for the same branch and day.
            continue;
        }
        if (seq_no != 0) {
            existed = true;
        } else {
            seq_no = env_.GetCounter(true);
            if (seq_no <= 0) {
                Log(kProcess, "error on execute: no sequence number for " + name);
                continue;
            }
            // One clock reading serves both the row and the archive path. Two readings around
            // midnight could store the archive under one day while later passes look for it under
            // the other.
            const platform::SYSTEMTIME now = platform::GetLocalTime();
            platform::SystemTimeToDateTime(now, created);
            try {
                platform::TADOQuery insert(connection_);
                insert.SetSQL("INSERT INTO ORVIK_MAIN (STATIONID, SEQNO, BRANCHID, DOCID, CREDAYTIME, IMGSIZE, SRC, "
                              "DOCDATE) VALUES (:STATIONID, :SEQNO, :BRANCHID, :DOCID, :CREDAYTIME, :IMGSIZE, :SRC, "
                              ":DOCDATE)");
                insert.Parameters().ParamByName("STATIONID").SetInteger(station);
                insert.Parameters().ParamByName("SEQNO").SetInteger(seq_no);
                insert.Parameters().ParamByName("BRANCHID").SetInteger(receipt.Branch);
                insert.Parameters().ParamByName("DOCID").SetString(receipt.DocId);
                insert.Parameters().ParamByName("CREDAYTIME").SetString(platform::FormatSystemTime(now));
                // The first receipt makes up the whole document, so its file size is already the
                // right value and needs no update after archiving.
                insert.Parameters().ParamByName("IMGSIZE").SetInteger(static_cast<std::int32_t>(size));
                insert.Parameters().ParamByName("SRC").SetString("LIANIKI");
                insert.Parameters().ParamByName("DOCDATE").SetString(receipt.DocDate);
                // The insert stands on its own, outside any explicit transaction with the archive.
                // If the archive step fails, the next pass finds this row and continues with the
                // same sequence number instead of spending another.
                insert.ExecSQL();
            } catch (const std::exception& e) {
                Log(kProcess, std::string("error on execute: ") + e.what());
                continue;
            }
        }

        const std::string day_folder = ArchiveFolder(current_->PdfDbCatalog, ArchiveDayOf(created));
        if (!platform::DirectoryExists(day_folder))
            platform::ForceDirectories(day_folder);
        // The folder is tested again instead of relying on the result of ForceDirectories, so one
        // created by somebody else in the meantime is accepted too.
        if (!platform::DirectoryExists(day_folder)) {
            Log(kProcess, "could not create dir " + day_folder + ", error: " +
                              platform::ErrorText(platform::GetLastError()));
            continue;
        }
        const std::string zip = ArchivePath(current_->PdfDbCatalog, ArchiveDayOf(created), station, seq_no);
        std::uint64_t item_size = 0;
        // The row stays but the file is not deleted, which is what makes the retry possible.
        if (!UpdateZipExtendPdf(zip, path, receipt.ItemName, item_size))
            continue;
        // This also covers a row left by a pass whose archive step failed: its size is set from
        // what was really stored.
        if (existed) {
            // The row tells the size of the document as the archive holds it.
            try {
                platform::TADOQuery update(connection_);
                update.SetSQL("UPDATE ORVIK_MAIN SET IMGSIZE = :IMGSIZE WHERE STATIONID = :STATIONID AND SEQNO = "
                              ":SEQNO");
                // The size is capped at 2147483647, the largest value of the 32-bit parameter; a
                // plain cast of a larger size could turn negative.
                update.Parameters().ParamByName("IMGSIZE").SetInteger(
                    static_cast<std::int32_t>(std::min<std::uint64_t>(item_size, 0x7FFFFFFF)));
                update.Parameters().ParamByName("STATIONID").SetInteger(station);
                update.Parameters().ParamByName("SEQNO").SetInteger(seq_no);
                update.ExecSQL();
            } catch (const std::exception& e) {
                // Only logged, with no move to the next name: the pages are already in the
                // archive, so the file must still be deleted below.
                Log(kProcess, std::string("error on execute: ") + e.what());
            }
        }
        // In the archive now: filed again it would add its pages twice.
        platform::DeleteFile(path);
    }
}

// Has two ways to finish. If the archive already has the item, its PDF is unpacked to a temporary
// file, the receipt is appended to that and the result is stored under the same name. If the
// archive or the item does not exist yet, the receipt itself becomes the item. item_size is
// meaningful only when the result is true.
bool AddSignatureThread::UpdateZipExtendPdf(const std::string& zip, const std::string& pdf, const std::string& item,
                                            std::uint64_t& item_size)
{
    // Held until the method returns, so reading the old PDF and writing the merged one form a
    // single step. The same lock object is handed to AddFilesToZip.
    const cARCHIVELOCK lock(zip, ArchiveLockTimeoutMs);
    if (!lock.Locked()) {
        Log(kExtend, "could not update " + zip + ", error: could not lock the archive, error " +
                         std::to_string(lock.Error()));
        return false;
    }
    ZipEntryMap entries;
    std::string error;
    if (platform::FileExists(zip)) {
        HZIP reader = OpenZipFile(zip, nullptr);
        if (!reader) {
            Log(kExtend, "Could not open ZIP file " + zip);
            return false;
        }
        int index = -1;
        sZIPENTRY entry;
        const ZRESULT found = FindZipItem(reader, item.c_str(), true, &index, &entry);
        if (found != ZR_OK) {
            Log(kExtend, "GetZipItem(-1) error: " + ZipResultText(found));
            // From here control falls through to the end of the method, where the receipt is added
            // as a new item.
            CloseZip(reader);
        } else {
            cTEMPFILE merged;
            merged.path = platform::WideTo1253(MakeTempFile("pdf"));
            const std::string& temp = merged.path;
            const ZRESULT unzipped = UnzipItem(reader, index, temp);
            // The reader must let go of the archive before AddFilesToZip rewrites it, and nothing
            // more is read from it after this.
            CloseZip(reader);
            bool ok = false;
            if (unzipped != ZR_OK) {
                Log(kExtend, "GetZipItem(-1) error: " + ZipResultText(unzipped));
            } else if (!MergePdfDocuments(platform::WideFrom1253(temp), platform::WideFrom1253(pdf))) {
                Log(kExtend, "Failed to append PDF");
            } else {
                // The merge changed the temporary file in place, so that file, not the receipt, is
                // what goes into the archive.
                entries[platform::WideFrom1253(item)] = platform::WideFrom1253(temp);
                ok = AddFilesToZip(lock, platform::WideFrom1253(zip), entries, error);
                if (!ok)
                    Log(kExtend, "could not update " + zip + ", error: " + error);
                // Measured here because the temporary file is deleted when merged leaves this
                // block.
                item_size = SizeOf(temp);
            }
            return ok;
        }
    }
    entries[platform::WideFrom1253(item)] = platform::WideFrom1253(pdf);
    if (!AddFilesToZip(lock, platform::WideFrom1253(zip), entries, error)) {
        Log(kExtend, "could not update " + zip + ", error: " + error);
        return false;
    }
    // A lone receipt is the whole item, so its own size is the item's size.
    item_size = SizeOf(pdf);
    return true;
}
