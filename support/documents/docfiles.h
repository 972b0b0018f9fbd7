// Where a filed document's files are, as its row tells: the one answer that
// every tool viewing, exporting, converting, moving or deleting documents
// takes.
//
// A document's file (its PDF, XPS, ZIP or CSV, gzip-compressed or not) is
// kept in one of three places:
// - in its row: the bytes of PDFOUT, of the kind PDFZIP (below 100);
// - in a catalog file of its kind (PDFZIP 100 and more), under the catalog
//   in the folder of the capture day: {station}_{seqno}_0 with the ending of
//   the kind (".pdf", ".pdf.gz", ".xps", ".xps.gz"; the other kinds have
//   none);
// - as an entry of its archive ZIP, {catalog}/{yyyymmdd}/{station}_{seqno}_0
//   .zip, where the signed copy of the PDF and a fiscal device's e-file lie
//   beside it. Filing leaves PDFZIP as it was for such a document, so it is
//   known by its row (no bytes in PDFOUT, a catalog) and its archive, never
//   by PDFZIP.
// The archive may be there whatever the row says (a file converted out of it
// or back into the row leaves it): it belongs to the document as long as the
// document is there.
//
// Nothing here writes an empty file in a document's place: a file that comes
// out empty is no document's.
#pragma once

#include "platform/base/time.h"

#include <cstdint>
#include <string>
#include <vector>

// What the locator needs of a document's row.
struct cDOCROW {
    std::int32_t StationId = 0;
    std::int32_t SeqNo = 0;
    platform::TDateTime Created = 0; // the capture time: its day names the folder
    std::int32_t PdfZip = 0;
    bool HasBytes = false;           // PDFOUT holds bytes (NULL and empty hold none)
    std::int64_t FiledSize = 0;      // IMGSIZE: the size of a file filed out of the row
};

enum class cDOCPLACE {
    None,    // no file: the document is its text and properties alone
    Row,     // PDFOUT
    Catalog, // the catalog file of its kind
    Archive, // its entry of the archive ZIP
    Missing, // its file should be in Path, and nothing is there
};

struct cDOCFILES {
    cDOCPLACE Place = cDOCPLACE::None;
    std::string Path; // Catalog, Archive: the file; Missing: where it should be
};

// Where the document's file is, under the catalog (1253 path; empty: none):
// - PDFZIP 100 and more: the catalog file of its kind; its row's bytes when
//   no catalog is given; Missing when neither is there;
// - bytes in the row: the row;
// - else, with a catalog, its archive when that is there; Missing when the
//   row says a file was filed out of it (IMGSIZE) and no archive is there
//   (or there is no catalog to look in); None otherwise.
cDOCFILES LocateDocumentFiles(const cDOCROW& row, const std::string& catalog);

// The document's files on disk under the catalog, those that exist: its
// archive ZIP and the catalog file of its kind (PDFZIP 100 and more).
std::vector<std::string> DocumentFilesOnDisk(const cDOCROW& row, const std::string& catalog);

// The ending of the catalog file of a kind: PDFZIP % 100 0 ".pdf", 1
// ".pdf.gz", 2 ".xps", 3 ".xps.gz"; "" for the others (kept without one).
const char* CatalogEnding(std::int32_t pdfzip);
// {catalog}/{yyyymmdd}: the day folder of a capture time.
std::string CatalogDayFolder(const std::string& catalog, platform::TDateTime created);
// {catalog}/{yyyymmdd}/{station}_{seqno}_0 and the ending of the kind.
std::string CatalogFileName(const std::string& catalog, platform::TDateTime created, std::int32_t station,
                            std::int32_t seq_no, std::int32_t pdfzip);
// {catalog}/{yyyymmdd}/{station}_{seqno}_0.zip.
std::string DocumentArchive(const std::string& catalog, platform::TDateTime created, std::int32_t station,
                            std::int32_t seq_no);

// A document's file as read from where it is kept.
struct cDOCFILE {
    std::string Bytes;
    // Its kind as PDFZIP % 100 names it: 0 PDF, 1 gzip PDF, 2 XPS, 3 gzip
    // XPS, 4 ZIP, 8 CSV, 9 gzip CSV (another kind of a row as it is).
    std::int32_t Kind = 0;
};

// Reads the file the locator found: the row's bytes (row_bytes, of the
// row's kind), the catalog file (of the row's kind), or the document's own
// entry of its archive ({station}_{seqno}_0 and ".pdf", ".xps", ".gz",
// ".zip" or ".csv", never the signed copy or the e-file; a packed entry's
// kind is that of its content). False with the reason (1253 text) when there
// is no file, it cannot be read whole, or it is empty.
bool ReadDocumentFile(const cDOCROW& row, const cDOCFILES& where, const std::string& row_bytes, cDOCFILE& file,
                      std::string& error);

// A gzip-compressed PDF or XPS (kind 1, 3) unpacked into its plain kind (0,
// 2); other kinds stay as they are (a packed CSV is handed over as kept).
// False with the reason when the data is damaged or unpacks to nothing; the
// file is unchanged then.
bool UnpackDocumentFile(cDOCFILE& file, std::string& error);
