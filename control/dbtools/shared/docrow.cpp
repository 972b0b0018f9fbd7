/*
 * Finds out which placement columns ORVIK_MAIN has and turns a query record into a cDOCROW. Call
 * DocumentColumnsOf first, put its SelectList into the query, then pass the same columns object to
 * DocumentRowOf for each record; with a different one, FieldByName could ask for a column that was
 * not selected.
 */
#include "control/dbtools/shared/docrow.h"

#include "control/dbtools/shared/dbsource.h"
#include "platform/db/db.h"

std::string cDOCCOLUMNS::SelectList() const
{
    return Capture + ", PDFZIP" + (ImgSize ? ", IMGSIZE" : "");
}

cDOCCOLUMNS DocumentColumnsOf(platform::TADOConnection& connection)
{
    const std::vector<std::string> names = MainColumns(connection);
    cDOCCOLUMNS columns;
    columns.Capture = HasColumn(names, "CREDAYTIME") ? "CREDAYTIME" : "CREDAYTIRL";
    columns.ImgSize = HasColumn(names, "IMGSIZE");
    return columns;
}

cDOCROW DocumentRowOf(platform::TADOQuery& query, const cDOCCOLUMNS& columns, std::int32_t station,
                      std::int32_t seq_no, bool has_bytes)
{
    cDOCROW row;
    row.StationId = station;
    row.SeqNo = seq_no;
    row.Created = CaptureTime(query.FieldByName(columns.Capture));
    row.PdfZip = query.FieldByName("PDFZIP").AsInteger();
    row.HasBytes = has_bytes;
    if (columns.ImgSize) {
        const platform::TField& size = query.FieldByName("IMGSIZE");
        // A null size is stored as 0; without the column, FiledSize keeps the default of cDOCROW.
        row.FiledSize = size.IsNull() ? 0 : size.AsLargeInt();
    }
    return row;
}

std::string CaptureColumn(platform::TADOConnection& connection)
{
    return DocumentColumnsOf(connection).Capture;
}

platform::TDateTime CaptureTime(const platform::TField& field)
{
    // A column that is not a datetime is read as a number that already counts days.
    return field.DataType() == platform::ftDateTime ? field.AsDateTime() : field.AsFloat();
}
