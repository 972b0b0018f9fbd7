// Where a document's files lie beside its database row: the PDF/XPS
// catalog file that the query window reads and the conversion writes,
// and the capture time that names their day folder.
#pragma once

#include "platform/base/time.h"

#include <cstdint>
#include <string>

namespace platform {
class TADOConnection;
class TField;
}

// The ending of the catalog file of a PDFZIP: ".pdf" for 0 and 1 (gzip),
// ".xps" for 2 and 3 (gzip), the same for 100 and more; null for a kind
// that has no catalog file of its own (ZIP, CSV ...).
const char* CatalogEnding(std::int32_t pdfzip);

// {catalog}/{yyyymmdd}/{station}_{seqno}_0{ending}: the day folder of the
// capture time. Empty when the kind has no catalog file.
std::string CatalogFile(const std::string& catalog, platform::TDateTime created, std::int32_t station,
                        std::int32_t seq_no, std::int32_t pdfzip);
// {catalog}/{yyyymmdd}.
std::string CatalogDayFolder(const std::string& catalog, platform::TDateTime created);

// The column of ORVIK_MAIN that holds the capture time on the connection:
// CREDAYTIME where the programs file documents, CREDAYTIRL on an older
// MySQL table without it. Raises EDatabaseError.
std::string CaptureColumn(platform::TADOConnection& connection);
// The capture time read from that column.
platform::TDateTime CaptureTime(const platform::TField& field);
