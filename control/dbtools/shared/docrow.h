// A document's row as the tools read it to find its files
// (support/documents/docfiles.h): the columns of ORVIK_MAIN that place
// them, on the table at hand, and the row's facts taken from a query that
// selected them.
#pragma once

#include "platform/base/time.h"
#include "support/documents/docfiles.h"

#include <cstdint>
#include <string>

namespace platform {
class TADOConnection;
class TADOQuery;
class TField;
}

// The columns of ORVIK_MAIN on a connection that tell where a document's
// files are.
struct cDOCCOLUMNS {
    // The capture time: CREDAYTIME where the programs file documents,
    // CREDAYTIRL on an older MySQL table without it.
    std::string Capture = "CREDAYTIME";
    // IMGSIZE is there: a document filed out of its row says so.
    bool ImgSize = true;
    // "CREDAYTIME, PDFZIP, IMGSIZE" (without IMGSIZE when it is not there):
    // what a query selects for DocumentRowOf.
    std::string SelectList() const;
};

// The columns of the table on the connection. Raises EDatabaseError.
cDOCCOLUMNS DocumentColumnsOf(platform::TADOConnection& connection);

// The row facts of the query's current record, which selected
// columns.SelectList(); has_bytes: its PDFOUT holds bytes.
cDOCROW DocumentRowOf(platform::TADOQuery& query, const cDOCCOLUMNS& columns, std::int32_t station,
                      std::int32_t seq_no, bool has_bytes);

// The column of ORVIK_MAIN that holds the capture time on the connection
// (cDOCCOLUMNS::Capture). Raises EDatabaseError.
std::string CaptureColumn(platform::TADOConnection& connection);
// The capture time read from that column.
platform::TDateTime CaptureTime(const platform::TField& field);
