// One captured document prepared for one print action: its bytes, the
// marker lines cut off its end, its pages of lines, its fiscal signature
// and its e-mail recipients, and the names derived from them (the output
// file name and the title).
//
// The destination dispatch loads a record per print action that needs the
// document's data, checks it and hands a copy to the print thread, which
// composes the pages from the copy. Copies are independent: each has a
// buffer of its own and its pages point into that buffer, so the folder
// thread may drop its record, or the settings may be reloaded, while a
// print thread still works on its copy.
//
// Marker lines carry what the issuing application attaches for the output
// (the output file name, the e-invoicing mark and QR codes, the Id
// barcode). They follow the document in the reverse of the order in which
// they are cut: the document, then "~~~XFILENAME~~~", "~~~MYUID~~~",
// "~~~MYAUTHCODE~~~", "~~~QRCODE~~~", "~~~MYDATA~~~", "~~~MARKMSG~~~",
// "~~~MYPROVIDER~~~" and last "~~~MYBARCODEX~~~", each optional. Each one
// is cut at its first occurrence and its text runs to the end of what is
// left, so a marker written out of that order ends up inside the text of
// the one cut before it.
//
// Text is code page 1253.
#pragma once

#include "platform/base/memstream.h"
#include "support/decode/pcl.h"
#include "support/forms/docpages.h"
#include "support/settings/ifkeymap.h"

#include <cstdint>
#include <map>
#include <string>
#include <vector>

class cXMLPAGEDATA;

class cFILEDATA {
public:
    // An empty record: Loaded, action 1, no data (a print thread's record
    // before it receives its copy).
    cFILEDATA();
    // Loads the document file for print action number action (from 1) of
    // the definition: reads it whole, cuts the markers off its end and
    // splits the rest into pages by the definition's page rules. Logs
    // "About to load from file..."; a file that cannot be read leaves
    // Loaded false and nothing else done.
    cFILEDATA(const std::string& file_name, const cIFKEYMAP& definition, std::int32_t action);
    cFILEDATA(const cFILEDATA& other);
    cFILEDATA& operator=(const cFILEDATA& other);
    cFILEDATA(cFILEDATA&& other) noexcept;
    cFILEDATA& operator=(cFILEDATA&& other) noexcept;
    ~cFILEDATA() = default;

    // The output file name of the document, always one safe file-name
    // component, or "" when the document names none: prefix followed by
    // XFileName when that marker was given; otherwise, from the last page,
    // prefix, a date as ddmmyy (from a YYMMDD6 field of at least 6
    // characters, else today), an S11 field of exactly 11 characters and a
    // PROGRESSIVE8 field of exactly 8 (the form's Source and Text objects
    // of those names, case ignored, later ones overwriting earlier ones).
    std::string MakeOutFileName(const std::string& prefix, const cXMLPAGEDATA& form) const;
    // The document's title: the texts of the form objects whose
    // Special_Meaning is "DocTitle", in Sequence order, joined without a
    // separator; a Source object gives its field area on the first page, a
    // Text object its Text, where "%<flags and width>OFPAGES%" stands for
    // the page count written with those flags and width. Made one safe
    // file-name component when not empty; "" for a document without pages
    // or a form that names no title.
    std::string GetDocTitle(const cXMLPAGEDATA& form) const;

    // --- Fiscal and e-invoice checks ---------------------------------------------
    // A PCL (text) document is fit for the fiscal device forwarding.
    bool CheckEafdssPcl();
    bool CheckEafdssText(const cXMLPAGEDATA& form);
    // A PCL (text) document is fit for the e-invoice hand-off; column is the
    // e-mail column of the e-mail tables (0 for the foreign e-invoice
    // destinations).
    bool CheckEinvoicePcl(const std::vector<cPCLCOMMAND>& commands);
    bool CheckEinvoiceText(const cXMLPAGEDATA& form, std::int32_t column);
    // Finds the signing device's files of the document; sets ABtxtBase.
    bool FindABtxt();

    bool Loaded = false;
    bool EinvoiceReady = false;
    bool ForeignEinvoice = false;
    // The print action's Printer is "\\PROVIDER" (any case): the document
    // is not printed for it.
    bool ProviderTarget = false;
    std::int32_t ActionNo = 1;
    std::string FileName;
    std::string MyBarcodeX;
    std::string MyProvider;
    std::string MarkMsg;
    std::string QrCode;
    std::string MyData;
    std::string MyAuthCode;
    std::string MyUid;
    std::string XFileName;
    cIFKEYMAP Definition{0};
    // The document after the markers, with the 0 bytes the page splitting
    // wrote into it; Pages point into it.
    platform::TMemoryStream Data;
    std::string Signature;
    std::u16string ABtxtBase;
    // Recipient -> security level (-1: not given).
    std::map<std::string, std::int32_t> Recipients;
    TDocPages Pages;

private:
    // Points the lines of Pages, copied from other's, into this Data.
    void RebasePages(const cFILEDATA& other);
};

// The markers in the order they are cut off a document, each with the
// record's field that receives its text.
struct cMARKER {
    const char* Text;
    std::string cFILEDATA::*Field;
};
extern const cMARKER FileDataMarkers[8];

// Cuts the markers off the end of data, in the order of FileDataMarkers,
// into the record's fields.
void CutMarkers(std::string& data, cFILEDATA& record);
