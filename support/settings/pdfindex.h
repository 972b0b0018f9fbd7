// One database source: an MS SQL Server or MySQL database with its
// connection strings, the folders of its PDF catalog and the settings of
// its data exchange, read from the numbered subkeys of "ADO" under the
// settings key (cENVIRON::RegReadAdo). Text is code page 1253.
#pragma once

#include "platform/base/time.h"

#include <cstdint>
#include <string>

class cPDFINDEX {
public:
    cPDFINDEX() = default;

    bool PdfZip = false;               // gzip document files before filing; off when PdfDbCatalog is set
    bool AdoUtf8Encoding = false;      // words of the word index kept in UTF-8
    bool AdoUseFullTextSearch = true;  // the source keeps a word index
    std::string AdoAlias;              // the name users and clients know the source by
    std::string SourceTempDir;         // working folder: RdbmsTempDir, "/", the source number
    std::string dbType = "adomssql";   // "adomssql" is MS SQL Server, any other text MySQL
    std::string AdoCoStr;              // connection string of the source
    std::string AdoCoStrOld;           // ... of its older database
    std::string AdoCoStrCache;         // ... of its cache database
    std::string PdfDbCatalog;          // folder of the PDF catalog
    std::string PdfDbCatalog1;         // three further catalog folders
    std::string PdfDbCatalog2;
    std::string PdfDbCatalog3;
    std::string DexExportDir;
    std::string DexSrcFilter;
    std::string FnExFields;
    std::string DexImgReloadDir;
    platform::TDateTime PdfSaveDate1 = 0; // last date of each further catalog; 0: none
    platform::TDateTime PdfSaveDate2 = 0;
    platform::TDateTime PdfSaveDate3 = 0;
    std::int32_t CacheDays = 0;
    std::int32_t DexImgPosX = 0;
    std::int32_t DexImgPosY = 0;
    std::int32_t DexImgHeight = 0;
    bool DexTransparent = false;

    // The engine as the source's users decide it: exactly "adomssql" (case
    // counts) is MS SQL Server.
    bool IsMsSql() const { return dbType == "adomssql"; }
};
