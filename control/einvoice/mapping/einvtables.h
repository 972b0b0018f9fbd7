// The e-invoice field mapping in its database: the tables ORVIK_EMAIL (one
// row per field value: addresses and the method code of each group) and
// ORVIK_EGRP (the group labels) of the e-mail database, the database
// definition numbered by the setting EmailDbIdx.
//
// The programs read the tables through cENVIRON::ReadEinvEmails; this is
// the writing side of the control program: the choice of the database,
// the upgrade of a table of the older layout (APGROUP bits into the EMETHOD
// column), the merge of the older registry keys EInvoiceFields and
// EInvoiceAdditional, and the save of the edited maps. Every message goes
// to a message box (ShowMsgBox, topmost, warning) unless said otherwise.
#pragma once

#include "platform/db/db.h"
#include "support/settings/einvfield.h"

#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <set>
#include <string>

class cENVIRON;
class cPDFINDEX;

// What the mapping needs of the program around it.
struct cEINVHOST {
    // Signals the running worker programs to reload their settings.
    std::function<void()> NotifyPrograms;
    // A new, closed connection (tests record the statements of an engine
    // without a server here); null: through unixODBC.
    std::function<std::unique_ptr<platform::TADOConnection>()> NewConnection;
};

using cEINVFIELDMAP = std::map<std::string, cEINVFIELD>;
using cEINVLABELMAP = std::map<std::int32_t, std::string>;

class cEINVTABLES {
public:
    cEINVTABLES(cENVIRON& env, cEINVHOST host);

    // EmailDbIdx becomes the number of the first definition (by number)
    // whose alias is alias, -1 for none (the empty entry); it is written to
    // the settings base key and then into the settings in force. False, the
    // settings in force unchanged, when the key cannot be opened ("Could
    // not open registry!") or the value is refused (its message).
    bool SaveEmailDbIdx(const std::string& alias);

    // When the window opens: a table ORVIK_EMAIL without EMETHOD gets the
    // column and its rows converted from APGROUP (ConvertApGroups). Nothing
    // without an e-mail database; errors are shown.
    void CheckEmailTable();

    // Rewrites EMETHOD of every row from its APGROUP bits, in one
    // transaction; shows "E-Invoice fields converted into new format!" or
    // the error. False on an error (nothing changed then).
    bool ConvertApGroups(platform::TADOConnection& connection);
    // Connects to the e-mail database for the "Convert" button: null, with
    // the error shown, when the connection fails; null, silently, without
    // an e-mail database.
    std::unique_ptr<platform::TADOConnection> ConnectEmailDatabase();

    // Merges the older registry keys into fields: EInvoiceFields (value
    // name upper-cased = field value, data = addresses; group 0 to the
    // spooler where it has no method) and then EInvoiceAdditional (a method
    // pattern applied to the field values present). Nothing without
    // EInvoiceFields. False when a key could not be read (a plain message
    // box); what was read until then stays merged.
    bool RegReadEinvFields(cEINVFIELDMAP& fields);

    // Writes the maps into the tables in one transaction: the rows of
    // deleted go, every field of fields is updated or inserted, the labels
    // replace ORVIK_EGRP. The labels are checked first (no ";", no two
    // alike without regard to case). False, with the message shown and the
    // tables as they were, on any failure; also without an e-mail database
    // ("No e-mail database selected!").
    bool SaveToDatabase(const cEINVFIELDMAP& fields, const std::set<std::string>& deleted,
                        const cEINVLABELMAP& labels);

    // The message of the first label that may not be saved, "" when all may.
    static std::string CheckLabels(const cEINVLABELMAP& labels);

private:
    // The definition numbered EmailDbIdx in the settings in force.
    bool EmailDatabase(cPDFINDEX& definition) const;
    // A connection to the definition, opened; throws EDatabaseError.
    std::unique_ptr<platform::TADOConnection> Connect(const cPDFINDEX& definition) const;

    cENVIRON& env_;
    cEINVHOST host_;
};
