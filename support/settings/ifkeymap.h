// Document definitions and their print actions.
//
// A document definition (cIFKEYMAP) says how one kind of captured document
// is recognised and cleaned, and owns its print actions (cPRACTION), each of
// which makes one output of the document. Both are read from the registry
// key "maps" under the settings base key, one subkey per definition named by
// its number, one subkey of that per action.
#pragma once

#include "support/settings/records.h"

#include <cstdint>
#include <map>
#include <string>
#include <vector>

class cPRACTION {
public:
    explicit cPRACTION(const std::string& name);

    std::string Aname;
    std::string ServerIp;       // another machine that receives the document
    std::u16string Printer;     // printer name
    std::string PrnExType;
    std::string PrnCpyFilterKey;
    std::u16string PrnOutDir;   // output folder
    std::string PrnOutCopy;
    std::string BarDataSep;     // barcode data separator (cBARDATA)
    std::string SubstitutionWord;
    bool PrnOutZip = false;
    bool MyMarkPrint = false;
    std::string MakeEinvCopy = "0;0;Master";
    std::string XmlFile;        // the action's XML form
    std::string Font;           // font text (StrToFont)
    std::string MyMarkFont;     // font text (StrToFont)
    cRAWTEXTINFO RawTextInfo;
    cBAR39INFO Barcode39;
    cBAR39INFO Barcode239;
    cBAR128INFO Barcode128;
    std::int32_t PrnTimeout = 10000; // milliseconds
    std::int32_t PrnCpyFilterType = 0;
    std::int32_t PrintDpi = 300;
    std::int32_t PageSize = 9;       // DMPAPER_A4
    std::int32_t UserWidth = 0;
    std::int32_t UserHeight = 0;
    std::int32_t PaperSource = 7;    // DMBIN_AUTO
    std::int32_t Orientation = 0;
    std::int32_t Duplex = 0;
    std::int32_t Copies = 1;
    std::int32_t MakeBarcode = 0;
    std::int32_t EmailFinding = 0;
    std::int32_t QrCodePosX = 0, QrCodePosY = 0, QrCodeWidth = 0;
    std::int32_t MyQrCodePosX = 0, MyQrCodePosY = 0, MyQrCodeWidth = 0;
    std::int32_t MyMarkPosX = 0, MyMarkPosY = 0;
    bool OpaqueText = true;
};

class cIFKEYMAP {
public:
    explicit cIFKEYMAP(std::int32_t id);

    bool ProcessCRasNL = false;  // a lone CR ends a line too
    bool ForwardEafdss = false;
    bool SaveImage = false;
    bool EafdssPackage = false;
    std::uint8_t PageSeparator = 12; // ends a page besides the form feed
    std::int32_t Id;                 // the definition's number (its subkey)
    std::int32_t Encoding = 0;
    std::int32_t LinesPerPage = 66;
    std::int32_t FirstPageLine = 0;
    std::int32_t FirstLinePos = 0;
    std::int32_t LastLinePos = 0;
    std::int32_t LastLinePos2 = 0;
    std::int32_t FirstItemPos = 0;
    std::int32_t GenFilterType = 0;
    std::int32_t RejectFilterTab = 0;
    // A line number (from 1) and two columns: the last two words of that
    // line of every page move to the columns; a line of 0 or less: off.
    std::int32_t FloatFieldReset[3] = {0, 0, 0};
    std::int32_t TxtDbPref = -1;     // database source of the documents; -1 none
    std::string Alias;               // "New Id %d" until named
    std::string FirstFooterPos;
    std::u16string EscFile;
    std::u16string ScanFolder;       // parse folder
    std::string ScanModel;
    std::u16string FileTypesOther;
    std::string GenericFilter;
    std::string InitialWord;
    std::vector<cPRACTION> Actions;  // in their sorted order
};

// True when the action neither forwards nor prints to a printer, or outputs
// its print data as it is (RAW or PCL).
bool TakesRawData(const cPRACTION& action);

// The name shown for an e-invoice copy group: its stored name, else
// "Mainstream" for 0 and "Additional copy #<n>" for the others.
std::string GetCopyName(const std::map<std::int32_t, std::string>& groups, std::int32_t group);

// Orders the subkey names of "maps" by their number (a name that is not a
// number counts as 0).
bool CompareMapKeys(const std::string& a, const std::string& b);
// Orders the action subkeys of a definition: "Master" (any case) first,
// then by the number from the third character on (cp2 before cp10).
bool CompareActionKeys(const std::string& a, const std::string& b);
// The name an action gets from its place when its key has no "Aname":
// "Master", "Copy", "Copy #3", "Copy #4", ...
std::string ActionPositionName(std::size_t position);
