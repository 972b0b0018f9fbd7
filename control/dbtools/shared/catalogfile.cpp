/*
 * Builds the path of a document's catalog file from its capture time, station, sequence number and
 * PDFZIP, and reads that capture time from whichever column the table has. CaptureColumn gives the
 * column to select, CaptureTime turns its field into a day number, and CatalogFile puts the path
 * together.
 */
#include "control/dbtools/shared/catalogfile.h"

#include "control/dbtools/shared/dbsource.h"
#include "platform/db/db.h"
#include "support/documents/archive.h"

const char* CatalogEnding(std::int32_t pdfzip)
{
    // The remainder drops the hundreds: 102 gives 2 and so ".xps".
    switch (pdfzip % 100) {
    case 0:
    case 1:
        return ".pdf";
    case 2:
    case 3:
        return ".xps";
    default:
        return nullptr;
    }
}

std::string CatalogDayFolder(const std::string& catalog, platform::TDateTime created)
{
    return ArchiveFolder(catalog, ArchiveDayOf(created));
}

std::string CatalogFile(const std::string& catalog, platform::TDateTime created, std::int32_t station,
                        std::int32_t seq_no, std::int32_t pdfzip)
{
    // Negative kinds are stopped here because -100 % 100 is 0, which would pass as ".pdf".
    const char* ending = pdfzip < 0 ? nullptr : CatalogEnding(pdfzip);
    if (!ending)
        return {};
    return CatalogDayFolder(catalog, created) + "/" + std::to_string(station) + "_" + std::to_string(seq_no) + "_0" +
           ending;
}

std::string CaptureColumn(platform::TADOConnection& connection)
{
    return HasColumn(MainColumns(connection), "CREDAYTIME") ? "CREDAYTIME" : "CREDAYTIRL";
}

platform::TDateTime CaptureTime(const platform::TField& field)
{
    return field.DataType() == platform::ftDateTime ? field.AsDateTime() : field.AsFloat();
}
