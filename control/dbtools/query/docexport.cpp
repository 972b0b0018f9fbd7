// ExportDocumentFile: a stored document's file or text as a file of the
// window's work folder.
//
// The document's file is taken where its row says it is
// (LocateDocumentFiles): its row, the catalog file of its kind, or its
// entry of the dated archive ZIP, the catalog being the window's "PDF /
// XPS catalog". A compressed file is handed over decompressed; nothing
// empty is ever handed over.
#include "control/dbtools/query/querydb.h"

#include "control/dbtools/shared/docrow.h"
#include "platform/base/random.h"
#include "platform/db/db.h"
#include "platform/fs/file.h"
#include "platform/fs/filefind.h"
#include "platform/fs/fileops.h"
#include "support/documents/docfiles.h"
#include "support/environ/msgbox.h"

#include <exception>

namespace {

// The name ending of an exported file of a kind.
const char* EndingOf(std::int32_t kind)
{
    switch (kind) {
    case 0:
        return ".pdf";
    case 2:
        return ".xps";
    case 4:
        return ".zip";
    default:
        return ".bin";
    }
}

// A new file of the work folder holding bytes; never one that was there.
platform::DWORD WriteNewFile(const std::string& name, const std::string& bytes)
{
    platform::FileHandle file;
    if (const platform::DWORD err = file.Open(name, platform::GENERIC_WRITE, 0, platform::CREATE_NEW))
        return err;
    const platform::DWORD err = file.Write(bytes.data(), bytes.size());
    file.Close();
    if (err)
        platform::DeleteFile(name);
    return err;
}

} // namespace

bool cQUERYDB::ExportDocumentFile(const cDOCKEY& key, cEXPORTMODE mode, std::string& file)
{
    file.clear();
    const std::string folder = WorkFolder();
    if (folder.empty())
        return false;
    const bool document = mode == cEXPORTMODE::Document;

    cDOCFILE content;
    try {
        const cDOCCOLUMNS columns = document ? DocumentColumnsOf(*con_) : cDOCCOLUMNS{};
        platform::TADOQuery query(con_.get());
        query.SetSQL(std::string(document ? "SELECT PDFOUT, " + columns.SelectList() : "SELECT TEXTIN") +
                     " FROM ORVIK_MAIN WHERE STATIONID=" + std::to_string(key.StationId) +
                     " AND SEQNO=" + std::to_string(key.SeqNo) + " ");
        query.Open();
        if (query.Eof())
            return false;
        content.Bytes = query.Fields(0).AsBytes();
        if (document) {
            const cDOCROW row = DocumentRowOf(query, columns, key.StationId, key.SeqNo, !content.Bytes.empty());
            const cDOCFILES where = LocateDocumentFiles(row, Catalog);
            if (where.Place == cDOCPLACE::None || (where.Place == cDOCPLACE::Missing && where.Path.empty())) {
                ShowMessage(Catalog.empty() ? std::string("Empty file!")
                                            : "File " + DocumentArchive(Catalog, row.Created, key.StationId, key.SeqNo) +
                                                  " does not exist! Error " + std::to_string(platform::ERROR_FILE_NOT_FOUND));
                return false;
            }
            if (where.Place == cDOCPLACE::Missing) {
                ShowMessage("File " + where.Path + " does not exist! Error " +
                            std::to_string(platform::ERROR_FILE_NOT_FOUND));
                return false;
            }
            const std::string row_bytes = std::move(content.Bytes);
            std::string error;
            if (!ReadDocumentFile(row, where, row_bytes, content, error)) {
                ShowMessage(error);
                return false;
            }
            if (!UnpackDocumentFile(content, error))
                return false;
        } else if (content.Bytes.empty()) {
            ShowMessage("Empty file!");
            return false;
        }
    } catch (const std::exception& e) {
        ShowMessage(ErrorText(e));
        return false;
    }

    const char* ending = document ? EndingOf(content.Kind) : ".txt";
    std::string name;
    for (;;) {
        std::uint32_t number = 0;
        if (!platform::SecureRandomRange(0, 999999999, number))
            return false;
        name = folder + "/" + std::to_string(number) + ending;
        if (!platform::FileExists(name))
            break;
    }
    if (const platform::DWORD err = WriteNewFile(name, content.Bytes)) {
        ShowMessage("Cannot create file \"" + name + "\". " + platform::ErrorText(err));
        return false;
    }
    file = name;
    return true;
}
