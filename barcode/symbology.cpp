#include "barcode/symbology.h"

#include <zint.h>

const std::vector<cSYMBOLOGY>& Symbologies()
{
    // EAN-13 and EAN-8 share zint's EAN symbology, which picks the kind by
    // the number of digits; the lengths keep each to its own kind rather
    // than letting a short text become an add-on symbol. PDF 417 and
    // DataMatrix hold bytes (byte compaction, base 256): a frame of 580
    // payload bytes fits either, where its digit-group text (over 3,000
    // characters) fits none.
    static const std::vector<cSYMBOLOGY> table = {
        {0, "0# (default) Code 39 (43 character set)", BARCODE_CODE39, 0, true, 0, 0, false},
        {1, "1# Code 39 Full ASCII", BARCODE_EXCODE39, 0, true, 0, 0, false},
        {2, "2# Code 39 Mod 43 (Health Industry Bar Code)", BARCODE_CODE39, 1, true, 0, 0, false},
        {3, "3# Codabar", BARCODE_CODABAR, 0, true, 0, 0, false},
        {4, "4# Code 93", BARCODE_CODE93, 0, true, 0, 0, false},
        {5, "5# Code 128", BARCODE_CODE128, 0, true, 0, 0, false},
        {6, "6# UCC/EAN 128", BARCODE_GS1_128, 0, true, 0, 0, false},
        {7, "7# Interleaved 2 of 5 (ITF25)", BARCODE_C25INTER, 0, true, 0, 0, false},
        {8, "8# UPC-A", BARCODE_UPCA, 0, true, 0, 0, false},
        {9, "9# UPC-E", BARCODE_UPCE, 0, true, 0, 0, false},
        {10, "10# EAN/JAN-13", BARCODE_EANX, 0, true, 12, 13, false},
        {11, "11# EAN/JAN-8", BARCODE_EANX, 0, true, 7, 8, false},
        {12, "12# Bookland", BARCODE_ISBNX, 0, true, 0, 0, false},
        {13, "13# Telepen", BARCODE_TELEPEN, 0, true, 0, 0, false},
        {14, "14# Telepen Numeric (double density)", BARCODE_TELEPEN_NUM, 0, true, 0, 0, false},
        {20, "20# PostNET (barcode used by USPS)", BARCODE_POSTNET, 0, false, 0, 0, false},
        {21, "21# Planet (used by USPS for package tracking)", BARCODE_PLANET, 0, false, 0, 0, false},
        {22, "22# Royal Mail (U.K. Postal)", BARCODE_RM4SCC, 0, false, 0, 0, false},
        {30, "30# MSI/Plessey", BARCODE_MSI_PLESSEY, 0, true, 0, 0, false},
        {31, "31# Code 25", BARCODE_C25IND, 0, true, 0, 0, false},
        {32, "32# Code 11", BARCODE_CODE11, 0, true, 0, 0, false},
        {40, "40# PDF 417 (2D symbology)", BARCODE_PDF417, 0, false, 0, 0, true},
        {41, "41# DataMatrix (2D symbology)", BARCODE_DATAMATRIX, 0, false, 0, 0, true},
        {42, "42# MaxiCode (2D symbology)", BARCODE_MAXICODE, 0, false, 0, 0, false},
    };
    return table;
}

const cSYMBOLOGY* FindSymbology(int number)
{
    for (const cSYMBOLOGY& s : Symbologies()) {
        if (s.number == number)
            return &s;
    }
    return nullptr;
}
