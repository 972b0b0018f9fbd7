/*
 * Decides from a document's row and the disk where its file is kept, then reads it and, when
 * asked, unpacks it. LocateDocumentFiles comes first; its result goes with the same row to
 * ReadDocumentFile, which hands back bytes and a kind. UnpackDocumentFile can then turn gzip kinds
 * 1 and 3 into plain ones. Catalog file names and archive entry names are built on one stem, and
 * no state is kept between calls.
 */
#include "support/documents/docfiles.h"

#include "platform/base/memstream.h"
#include "platform/base/text.h"
#include "platform/base/winerror.h"
#include "platform/fs/filefind.h"
#include "platform/fs/tempfile.h"
#include "support/decode/escstrip.h"
#include "support/decode/gzipfile.h"
#include "support/documents/archive.h"
#include "support/documents/zipextract.h"

namespace {

// Station 12 and number 345 give "12_345_0". Files already kept are looked up by this name, so a
// change of its form would hide them.
std::string Stem(std::int32_t station, std::int32_t seq_no)
{
    return std::to_string(station) + "_" + std::to_string(seq_no) + "_0";
}

// The kinds handed over unpacked: PDF and XPS.
bool Packed(std::int32_t kind)
{
    // Both kinds are one above their plain kind, which UnpackDocumentFile relies on when it
    // subtracts one. Kind 9 is not here, so a gzip CSV passes through still packed.
    return kind == 1 || kind == 3;
}

// The kind of a packed entry of an archive, whose name keeps only ".gz":
// that of what it unpacks to.
std::int32_t PackedKindOf(const std::string& plain)
{
    // Takes unpacked bytes but returns the packed kind. An XPS is a ZIP package, hence the ZIP
    // signature for kind 3; content with neither beginning counts as 9.
    if (plain.compare(0, 5, "%PDF-") == 0)
        return 1;
    if (plain.compare(0, 4, "PK\x03\x04") == 0)
        return 3;
    return 9;
}

bool ReadArchived(const cDOCROW& row, const std::string& archive, cDOCFILE& file, std::string& error)
{
    struct cENTRY {
        const char* Ending;
        std::int32_t Kind; // -1: packed, decided by the content
    };
    // Tried in this order, and the first entry found wins: with both a ".pdf" and a ".gz" entry,
    // the PDF is read.
    static const cENTRY entries[] = {{".pdf", 0}, {".xps", 2}, {".gz", -1}, {".zip", 4}, {".csv", 8}};
    cZIP zip(archive);
    const std::string stem = Stem(row.StationId, row.SeqNo);
    for (const cENTRY& entry : entries) {
        if (!zip.FindItem(stem + entry.Ending))
            continue;
        platform::TMemoryStream data;
        if (!zip.UnzipTo(data)) {
            error = archive + ": " + zip.LastMessage();
            return false;
        }
        file.Bytes = data.AsString();
        file.Kind = entry.Kind;
        if (file.Kind < 0) {
            // Kind 1 is there to make UnpackDocumentFile work on this copy. file.Bytes stays
            // compressed: a ".gz" entry that unpacks to "%PDF-..." is returned packed, with kind
            // 1.
            cDOCFILE plain{file.Bytes, 1};
            if (!UnpackDocumentFile(plain, error))
                return false;
            file.Kind = PackedKindOf(plain.Bytes);
        }
        return true;
    }
    error = "File " + archive + " holds no document " + stem + "!";
    return false;
}

} // namespace

const char* CatalogEnding(std::int32_t pdfzip)
{
    // The last two digits decide, so 2 and 102 both give ".xps".
    switch (pdfzip % 100) {
    case 0:
        return ".pdf";
    case 1:
        return ".pdf.gz";
    case 2:
        return ".xps";
    case 3:
        return ".xps.gz";
    default:
        return "";
    }
}

std::string CatalogDayFolder(const std::string& catalog, platform::TDateTime created)
{
    return ArchiveFolder(catalog, ArchiveDayOf(created));
}

std::string CatalogFileName(const std::string& catalog, platform::TDateTime created, std::int32_t station,
                            std::int32_t seq_no, std::int32_t pdfzip)
{
    return CatalogDayFolder(catalog, created) + "/" + Stem(station, seq_no) + CatalogEnding(pdfzip);
}

std::string DocumentArchive(const std::string& catalog, platform::TDateTime created, std::int32_t station,
                            std::int32_t seq_no)
{
    return ArchivePath(catalog, ArchiveDayOf(created), station, seq_no);
}

cDOCFILES LocateDocumentFiles(const cDOCROW& row, const std::string& catalog)
{
    cDOCFILES files;
    // From 100 up the archive is not consulted. With a catalog given, the row's bytes are not
    // either: a catalog file that is not there means Missing even when HasBytes is set.
    if (row.PdfZip >= 100) {
        if (catalog.empty()) {
            files.Place = row.HasBytes ? cDOCPLACE::Row : cDOCPLACE::Missing;
            return files;
        }
        files.Path = CatalogFileName(catalog, row.Created, row.StationId, row.SeqNo, row.PdfZip);
        files.Place = platform::FileExists(files.Path) ? cDOCPLACE::Catalog : cDOCPLACE::Missing;
        return files;
    }
    if (row.HasBytes) {
        files.Place = cDOCPLACE::Row;
        return files;
    }
    if (!catalog.empty()) {
        files.Path = DocumentArchive(catalog, row.Created, row.StationId, row.SeqNo);
        if (platform::FileExists(files.Path)) {
            files.Place = cDOCPLACE::Archive;
            return files;
        }
    }
    // FiledSize tells a lost file from a document that had none. Missing keeps the archive path,
    // if there was a catalog, for ReadDocumentFile's message; None drops it.
    files.Place = row.FiledSize > 0 ? cDOCPLACE::Missing : cDOCPLACE::None;
    if (files.Place == cDOCPLACE::None)
        files.Path.clear();
    return files;
}

std::vector<std::string> DocumentFilesOnDisk(const cDOCROW& row, const std::string& catalog)
{
    std::vector<std::string> files;
    if (catalog.empty())
        return files;
    // The archive and the catalog file can both exist, so the result holds up to two paths, the
    // archive first.
    const std::string archive = DocumentArchive(catalog, row.Created, row.StationId, row.SeqNo);
    if (platform::FileExists(archive))
        files.push_back(archive);
    if (row.PdfZip >= 100) {
        const std::string file = CatalogFileName(catalog, row.Created, row.StationId, row.SeqNo, row.PdfZip);
        if (platform::FileExists(file))
            files.push_back(file);
    }
    return files;
}

bool ReadDocumentFile(const cDOCROW& row, const cDOCFILES& where, const std::string& row_bytes, cDOCFILE& file,
                      std::string& error)
{
    // Reset first, so that bytes and kind of an earlier read do not survive a failure.
    file = cDOCFILE{};
    switch (where.Place) {
    case cDOCPLACE::Row:
        file.Bytes = row_bytes;
        file.Kind = row.PdfZip % 100;
        break;
    case cDOCPLACE::Catalog: {
        platform::TMemoryStream data;
        if (!data.LoadFromFile(where.Path)) {
            error = "Cannot read " + where.Path + ": " + platform::ErrorText(platform::GetLastError());
            return false;
        }
        file.Bytes = data.AsString();
        file.Kind = row.PdfZip % 100;
        break;
    }
    case cDOCPLACE::Archive:
        if (!ReadArchived(row, where.Path, file, error))
            return false;
        break;
    case cDOCPLACE::Missing:
        error = "File " + where.Path + " does not exist!";
        return false;
    case cDOCPLACE::None:
        error = "No file";
        return false;
    }
    // Checked after the switch, so it covers the row, the catalog file and the archive entry
    // alike.
    if (file.Bytes.empty()) {
        error = "Empty file!";
        return false;
    }
    return true;
}

bool UnpackDocumentFile(cDOCFILE& file, std::string& error)
{
    if (!Packed(file.Kind))
        return true;
    // Through files: the one gzip reader of the system reads files.
    platform::TTempFile packed, plain;
    packed.Name = platform::WideTo1253(MakeTempFile("gz"));
    plain.Name = platform::WideTo1253(MakeTempFile("bin"));
    platform::TMemoryStream data;
    data.Write(file.Bytes.data(), static_cast<std::int64_t>(file.Bytes.size()));
    platform::TMemoryStream unpacked;
    // The chain stops at its first failing step, so the order matters: the packed file is written
    // before it is unpacked, and the result is loaded after that. The caller's file is touched
    // only once the chain has succeeded.
    if (packed.Name.empty() || plain.Name.empty() || !data.SaveToFile(packed.Name) ||
        !GunzipFile(platform::WideFrom1253(packed.Name), platform::WideFrom1253(plain.Name)) ||
        !unpacked.LoadFromFile(plain.Name) || unpacked.Size() == 0) {
        error = "Failed to uncompress the document's file";
        return false;
    }
    file.Bytes = unpacked.AsString();
    // Kind 1 becomes 0 and kind 3 becomes 2.
    file.Kind -= 1;
    return true;
}
