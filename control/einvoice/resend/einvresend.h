// Sending a fiscally signed document again as an e-invoice: the model of
// the dialog "Resend document (E-Invoice)" (TEinvForm).
//
// The database tools' query window hands the stored document's signature,
// recipients and text to the dialog (SetDocument); the operator corrects
// the signature's parts and the recipients; Send checks them, finds the
// device's catalog and builds the job's path in the tax-signing spooler's
// mail folder. WriteResendJob then places the job there: the document as
// the ".bx3" file and the recipients beside it as ".snd", one address a
// line.
#pragma once

#include "support/settings/einvfield.h"

#include <map>
#include <string>
#include <vector>

// The parts of an EAFDSS signature, as the dialog's four edits show them.
struct cEINVSIGNATURE {
    std::string Eafdss;      // characters 63 to 73: the device name
    std::string Daily;       // 41 to 44
    std::string Progressive; // 45 to 52
    std::string DateTime;    // 53 to 62, YYMMDDhhmm
};

// The signature edit's text split into its parts: the first 119 characters
// without their white space; a part beyond the end of the text is empty or
// short.
cEINVSIGNATURE SplitSignature(const std::string& text);

// Where the catalogs of the fiscal devices are found.
struct cEINVCATALOGS {
    // Device name (as registered) -> its catalog folder.
    std::map<std::string, std::string> Devices;
    // The tax-signing spooler's client folder: the catalog of any device
    // without its own; empty when the spooler is not set up.
    std::string ClientSaveDir;
};

class cEINVRESEND {
public:
    // The signature edit holds at most this many characters.
    static constexpr std::size_t SignatureMaxLength = 120;

    // Fills the model: the text, the signature (split into the four parts)
    // and one recipient per part of the recipients text split at ";".
    void SetDocument(const std::string& signature, const std::string& recipients, const std::string& text);
    // The signature edit changed: its text is kept (cut to its maximum) and
    // split into the four parts.
    void SetSignature(const std::string& text);

    // The operator's "Replace by mapping" on recipient index: the addresses
    // of the mapping whose field value is the item's trimmed text take the
    // item's place, one item per address. False when the index names no
    // item; true (and nothing changed) when no mapping has the value.
    bool ReplaceByMapping(std::size_t index, const std::map<std::string, cEINVFIELD>& mappings);

    // Checks the parts and the recipients and builds TargetPath. True when
    // the job may be written; false with the message to show. On success
    // Recipients holds the addresses, trimmed, one per item, none empty.
    bool Send(const cEINVCATALOGS& catalogs, const unsigned char* pcre_tables, std::string& message);

    std::string Text;
    std::string Signature;
    cEINVSIGNATURE Parts;
    std::vector<std::string> Recipients;
    // After Send: <catalog>/mail/<Daily><Progressive><DateTime><Eafdss>.bx3.
    std::string TargetPath;
};

// Places a resent document in the mail folder: moves document to the
// checked target path (its folder made when missing) and writes the
// recipients beside it under the same name with ".snd", each address
// followed by CR LF. The ".snd" is written whole under a temporary name
// and renamed into place before the document moves in, so the spooler
// never takes a job without its recipients; when the move fails the ".snd"
// is removed again. 0 or the Windows error of the failing step.
unsigned long WriteResendJob(const std::string& document, const std::string& target_path,
                             const std::vector<std::string>& recipients);
