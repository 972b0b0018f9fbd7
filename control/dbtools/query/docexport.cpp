// ExportDocumentFile: a stored document's file or text as a file of the
// window's work folder.
//
// The document's own storage kind says where its file is: a row that holds
// the file (PDFOUT) gives it; a document stored outside the database
// (PDFZIP 100 or more), or filed into the dated archive of the catalog
// without bytes in its row, is looked up in the catalog as
// <catalog>/<yyyymmdd>/<station>_<number>_0.*. An archive ZIP there gives
// the document's own entry; a compressed file is handed over decompressed.
#include "control/dbtools/query/querydb.h"

#include "platform/base/random.h"
#include "platform/base/text.h"
#include "platform/db/db.h"
#include "platform/fs/file.h"
#include "platform/fs/filefind.h"
#include "platform/fs/fileops.h"
#include "support/decode/gzipfile.h"
#include "support/documents/zipextract.h"
#include "support/environ/msgbox.h"
#include "support/text/pathnames.h"

#include <exception>

namespace {

struct cENDINGS {
    const char* Stored;
    const char* Finished;
};

cENDINGS EndingsOf(int pdfzip)
{
    switch (pdfzip % 100) {
    case 0:
        return {".pdf", ".pdf"};
    case 1:
        return {".pdf.gz", ".pdf"};
    case 2:
        return {".xps", ".xps"};
    case 3:
        return {".xps.gz", ".xps"};
    case 4:
        return {".zip", ".zip"};
    default:
        return {".bin", ".bin"};
    }
}

bool Compressed(int pdfzip)
{
    return pdfzip % 100 == 1 || pdfzip % 100 == 3;
}

// A new file of the work folder holding bytes; never one that was there.
platform::DWORD WriteNewFile(const std::string& name, const std::string& bytes)
{
    platform::FileHandle file;
    if (const platform::DWORD err =
            file.Open(name, platform::GENERIC_WRITE, 0, platform::CREATE_NEW))
        return err;
    return file.Write(bytes.data(), bytes.size());
}

std::uint64_t SizeOf(const std::string& name)
{
    platform::FileInfo info;
    return platform::GetFileAttributesEx(name, info) == 0 ? info.Size : 0;
}

// The day folder name of a capture time "yyyy-mm-dd hh:nn:ss".
std::string DayFolder(const std::string& created)
{
    std::string day;
    for (char c : created.substr(0, 10))
        if (c != '-')
            day += c;
    return day;
}

} // namespace

bool cQUERYDB::ExportDocumentFile(const cDOCKEY& key, cEXPORTMODE mode, std::string& file)
{
    file.clear();
    const std::string folder = WorkFolder();
    if (folder.empty())
        return false;
    const bool document = mode == cEXPORTMODE::Document;

    std::string bytes, created;
    int pdfzip = 0;
    try {
        platform::TADOQuery query(con_.get());
        query.SetSQL(std::string(document ? "SELECT PDFOUT, PDFZIP, " : "SELECT TEXTIN, ") + " " + kDateColumn +
                     " FROM ORVIK_MAIN WHERE STATIONID=" + std::to_string(key.StationId) +
                     " AND SEQNO=" + std::to_string(key.SeqNo) + " ");
        query.Open();
        if (query.Eof())
            return false;
        bytes = query.Fields(0).AsBytes();
        if (document)
            pdfzip = query.Fields(1).AsInteger();
        created = query.FieldByName(kDateColumn).AsString();
    } catch (const std::exception& e) {
        ShowMessage(ErrorText(e));
        return false;
    }

    const cENDINGS endings = document ? EndingsOf(pdfzip) : cENDINGS{".txt", ".txt"};
    std::string base, stored, finished;
    for (;;) {
        std::uint32_t number = 0;
        if (!platform::SecureRandomRange(0, 999999999, number))
            return false;
        base = folder + "/" + std::to_string(number);
        stored = base + endings.Stored;
        finished = base + endings.Finished;
        if (!platform::FileExists(stored) && !platform::FileExists(finished))
            break;
    }
    const auto drop = [&] {
        platform::DeleteFile(stored);
        platform::DeleteFile(finished);
    };

    const std::string catalog = Catalog;
    bool compressed = document && Compressed(pdfzip);
    if (document && !catalog.empty() && (pdfzip >= 100 || bytes.empty())) {
        const std::string entry = std::to_string(key.StationId) + "_" + std::to_string(key.SeqNo) + "_0";
        std::string day_folder = catalog;
        if (day_folder.back() != '/')
            day_folder += '/';
        day_folder += DayFolder(created);
        const std::string pattern = day_folder + "/" + entry + ".*";
        std::vector<platform::FileInfo> found;
        platform::DWORD err = platform::FindFiles(pattern, found);
        if (err == 0 && found.empty())
            err = platform::ERROR_FILE_NOT_FOUND;
        if (err != 0) {
            ShowMessage("File " + pattern + " does not exist! Error " + std::to_string(err));
            return false;
        }
        const std::string source = day_folder + "/" + found[0].Name;
        const std::string ext = platform::AnsiLowerCase(ExtractFileExt(found[0].Name));
        if (ext == ".zip" && pdfzip % 100 != 4) {
            // The dated archive: the document's own entry, plain or packed.
            cZIP zip(source);
            platform::TMemoryStream data;
            const char* const entries[] = {".pdf", ".xps", ".gz"};
            bool taken = false;
            for (const char* e : entries) {
                if (zip.FindItem(entry + e) && zip.UnzipTo(data)) {
                    compressed = std::string(e) == ".gz";
                    const bool xps = std::string(e) == ".xps" || (compressed && pdfzip % 100 == 3);
                    finished = base + (xps ? ".xps" : ".pdf");
                    stored = finished + (compressed ? ".gz" : "");
                    taken = true;
                    break;
                }
            }
            if (!taken) {
                ShowMessage("File " + source + " holds no document " + entry + "!");
                return false;
            }
            if (const platform::DWORD werr =
                    WriteNewFile(stored, std::string(static_cast<const char*>(data.Memory()), data.Size()))) {
                ShowMessage("Failed to copy " + source + " to " + stored + "! Error " + std::to_string(werr));
                drop();
                return false;
            }
        } else {
            // A packed file decompressed into the kind its row names.
            compressed = ext == ".gz";
            stored = base + ext;
            finished = compressed ? base + (pdfzip % 100 == 3 ? ".xps" : ".pdf") : stored;
            if (const platform::DWORD cerr = platform::CopyFile(source, stored, true)) {
                ShowMessage("Failed to copy " + source + " to " + stored + "! Error " + std::to_string(cerr));
                return false;
            }
        }
    } else if (const platform::DWORD werr = WriteNewFile(stored, bytes)) {
        ShowMessage("Cannot create file \"" + stored + "\". " + platform::ErrorText(werr));
        drop();
        return false;
    }

    if (SizeOf(stored) == 0) {
        ShowMessage("Empty file!");
        drop();
        return false;
    }
    if (compressed && stored != finished) {
        const bool ok = GunzipFile(platform::WideFrom1253(stored), platform::WideFrom1253(finished));
        platform::DeleteFile(stored);
        if (!ok) {
            platform::DeleteFile(finished);
            return false;
        }
    }
    file = compressed ? finished : stored;
    return true;
}
