// The settings registry tree: the one description of the keys and base
// values that every program reads and the configuration editor writes.
//
// Each base value is described once here: its registry name, its registry
// type, its default (what a reader keeps when the value is missing), the
// row of the preferences that edits it, how that row's text converts into
// the stored value, and the range a save accepts. The readers of the
// settings (support/environ) take names and defaults from here; the editor
// (control/prefs) takes captions, conversions and ranges; export and import
// take the value types. Nothing else spells a name or a default again.
//
// Text values are code page 1253; "TempAscii" is held as wide text in
// memory and stored as 1253 text. Switches are DWORDs 0 or 1 (any non-zero
// reads as yes); times of day are DWORDs hours * 100 + minutes.
#pragma once

#include <climits>
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

// The registry type of a base value.
enum class cREGTYPE : std::uint8_t { String, Dword, Bool };

// How the text of an editor cell becomes the stored value.
enum class cCONV : std::uint8_t {
    None,          // no editor row
    Text,          // the text unchanged
    Folder,        // like Text; held as wide text converted from 1253
    WholeNumber,   // the trimmed text as a decimal integer, 0 when it is none
    LeadingNumber, // the decimal digits at the start (after blanks, with a sign)
    YesNo,         // true exactly for "Yes"
    Choice,        // the position in the row's pick list (any case), -1 when absent
    Time,          // "%u:%u", hours at most 23, minutes at most 59
    Interval,      // UpdateIntervalMs
    Days,          // LeadingNumber of a retention list entry
    Password,      // a new password, stored as its salted hash
};

struct cSETTINGDEF {
    const char* Name;
    cREGTYPE Type;
    // Numbers and switches: the reader's default.
    std::int32_t Default;
    // The row of the preferences ("" when no editor row writes it).
    const char* Caption;
    cCONV Conv;
    // The range a save accepts for numbers (ignored for other types).
    std::int32_t Min = INT32_MIN;
    std::int32_t Max = INT32_MAX;
};

namespace settingstree {

// Keys. Paths below HKEY_LOCAL_MACHINE, "\" separated, without a leading "\".
inline constexpr std::string_view BaseKey = "Software\\Tesk Marlov\\Orvik";
inline constexpr std::string_view PortMonitorKey = "SOFTWARE\\Tesk Marlov\\Tesk Spooler";
// Subkeys of the base key.
inline constexpr std::string_view MapsKey = "maps";
inline constexpr std::string_view AdoKey = "ADO";
inline constexpr std::string_view BatchDataKey = "BatchData";
inline constexpr std::string_view UpdRequestKey = "UpdRequest";
inline constexpr std::string_view UpdServiceKey = "UpdService";
inline constexpr std::string_view EafdssKey = "EAFDSS";
inline constexpr std::string_view ScanKey = "SCAN";
inline constexpr std::string_view ScheduleKey = "SCHEDULE";
inline constexpr std::string_view NeglectKey = "NEGLECT";
inline constexpr std::string_view SubstituteKey = "SUBSTITUTE";
inline constexpr std::string_view DexchangeKey = "DEXCHANGE";
// The port monitor's spool folder (a string of PortMonitorKey).
inline constexpr cSETTINGDEF FirstTempDir{"FirstTempDir", cREGTYPE::String, 0, "Port Monitor catalog", cCONV::Folder};
// "\SCAN" pairs, "\SCHEDULE\CRONTAB<n>" values, "\SUBSTITUTE\<n>" values.
inline constexpr std::string_view ScanMethodPrefix = "Method";
inline constexpr std::string_view ScanFolderPrefix = "Folder";
inline constexpr std::string_view CrontabPrefix = "CRONTAB";
inline constexpr const char* ScheduleValues[8] = {"MINUTE", "HOUR", "MDAY", "MONTH",
                                                  "COMMAND", "PARAMS", "STARTIN", "RUNHOW"};
inline constexpr const char* SubstituteValues[3] = {"pname", "origin", "newval"};

constexpr std::int32_t kNoRange = INT32_MIN;

// Table 1: folders and programs.
inline constexpr cSETTINGDEF TempAscii{"TempAscii", cREGTYPE::String, 0, "Temp. ASCII catalog", cCONV::Folder};
inline constexpr cSETTINGDEF RdbmsTempDir{"RdbmsTempDir", cREGTYPE::String, 0, "RDBMS working catalog", cCONV::Folder};
inline constexpr cSETTINGDEF ScanMetaDir{"ScanMetaDir", cREGTYPE::String, 0, "Scan Meta catalog", cCONV::Folder};
inline constexpr cSETTINGDEF ScanEmailDir{"ScanEmailDir", cREGTYPE::String, 0, "Scan Email DB import catalog", cCONV::Folder};
inline constexpr cSETTINGDEF ScanHRDir{"ScanHRDir", cREGTYPE::String, 0, "Scan HR DB import catalog", cCONV::Folder};
inline constexpr cSETTINGDEF UqueriesDir{"UqueriesDir", cREGTYPE::String, 0, "User queries catalog", cCONV::Folder};
inline constexpr cSETTINGDEF EmailSendFolder{"EmailSendFolder", cREGTYPE::String, 0, "Email Send wait catalog", cCONV::Folder};
inline constexpr cSETTINGDEF BarcDllPath{"BarcDllPath", cREGTYPE::String, 0, "Barcode DLL catalog", cCONV::Text};
inline constexpr cSETTINGDEF ps2pdf_cmd{"ps2pdf_cmd", cREGTYPE::String, 0, "Ghostscript executable", cCONV::Text};
inline constexpr cSETTINGDEF ps2pdf_params{"ps2pdf_params", cREGTYPE::String, 0, "Ghostscript parameters (ps2pdf)", cCONV::Text};
inline constexpr const char* DefaultPs2PdfParams =
    "-dBATCH -dNOPAUSE -dNOOUTERSAVE -dUseCIEColor -sProcessColorModel=DeviceCMYK -sDEVICE=pdfwrite";

// Table 2: numbers.
inline constexpr cSETTINGDEF StationId{"StationId", cREGTYPE::Dword, 0, "Station Id", cCONV::WholeNumber, 1, 99999999};
inline constexpr cSETTINGDEF ListenPort{"ListenPort", cREGTYPE::Dword, 20004, "TCP/IP listen port", cCONV::WholeNumber, 1, 65535};
inline constexpr cSETTINGDEF TcpTimeout{"TcpTimeout", cREGTYPE::Dword, 0, "TCP/IP timeout (sec.)", cCONV::WholeNumber, 0};
// What an archive in a parse folder may unpack to (no editor row).
inline constexpr cSETTINGDEF ZipMaxUnpackedMB{"ZipMaxUnpackedMB", cREGTYPE::Dword, 2048, "", cCONV::None};
inline constexpr cSETTINGDEF ZipMaxRatio{"ZipMaxRatio", cREGTYPE::Dword, 100, "", cCONV::None};
inline constexpr cSETTINGDEF UqryTimeout{"UqryTimeout", cREGTYPE::Dword, 3600, "User queries timeout (sec.)", cCONV::LeadingNumber, 0};
inline constexpr cSETTINGDEF MoveVerify{"MoveVerify", cREGTYPE::Dword, 0, "Move files verification", cCONV::Choice, 0, 2};
inline constexpr cSETTINGDEF PSTimerCheck{"PSTimerCheck", cREGTYPE::Dword, 600, "Print Spooler service check every (sec)", cCONV::LeadingNumber, 0};
inline constexpr cSETTINGDEF FileRetryTime{"FileRetryTime", cREGTYPE::Dword, 600, "File print/send retry timeout (sec.)", cCONV::WholeNumber, 0};
inline constexpr cSETTINGDEF DbRetryTimeout{"DbRetryTimeout", cREGTYPE::Dword, 600, "Database retry timeout (sec.)", cCONV::WholeNumber, 0};
inline constexpr cSETTINGDEF MvFilesInterval{"MvFilesInterval", cREGTYPE::Dword, 60, "Check for files to move every (sec.)", cCONV::WholeNumber, 0};
inline constexpr cSETTINGDEF EmailScanInterval{"EmailScanInterval", cREGTYPE::Dword, 3600, "Email DB scan every (sec.)", cCONV::WholeNumber, 0};
inline constexpr cSETTINGDEF HRScanInterval{"HRScanInterval", cREGTYPE::Dword, 3600, "HR DB scan every (sec.)", cCONV::WholeNumber, 0};
inline constexpr cSETTINGDEF EmailSendInterval{"EmailSendInterval", cREGTYPE::Dword, 5400, "", cCONV::None};
inline constexpr cSETTINGDEF SendFilePriority{"SendFilePriority", cREGTYPE::Dword, 2, "Send file priority", cCONV::Choice, 0, 3};
inline constexpr cSETTINGDEF EmailSendHow{"EmailSendHow", cREGTYPE::Dword, 0, "Email Send method", cCONV::Choice, 0, 2};
inline constexpr cSETTINGDEF EmailSendAt{"EmailSendAt", cREGTYPE::Dword, 0, "Email Send time", cCONV::Time};
inline constexpr cSETTINGDEF ADrunAt{"ADrunAt", cREGTYPE::Dword, 0, "Active Directory read at", cCONV::Time};
inline constexpr cSETTINGDEF ADloadAfter{"ADloadAfter", cREGTYPE::Dword, 120, "AD results load after (minutes)", cCONV::LeadingNumber, 0};
inline constexpr cSETTINGDEF RestartAt{"RestartAt", cREGTYPE::Dword, 0, "Auto restart service time", cCONV::Time};
inline constexpr cSETTINGDEF file_upd_ms{"file_upd_ms", cREGTYPE::Dword, 3600000, "Check for file updates every", cCONV::Interval, 1};
inline constexpr cSETTINGDEF keep_logs_for{"keep_logs_for", cREGTYPE::Dword, 0, "Keep logs for", cCONV::Days, 0};
inline constexpr cSETTINGDEF keep_ps_for{"keep_ps_for", cREGTYPE::Dword, 0, "Keep postscript for", cCONV::Days, 0};
inline constexpr cSETTINGDEF DbtWaitTime{"DbtWaitTime", cREGTYPE::Dword, 0, ".DBT processing delay time (sec)", cCONV::LeadingNumber, 0};
inline constexpr cSETTINGDEF RestWaitTime{"RestWaitTime", cREGTYPE::Dword, 3, "Wait time before moving files (sec)", cCONV::LeadingNumber, 0};
inline constexpr cSETTINGDEF ScanWaitTime{"ScanWaitTime", cREGTYPE::Dword, 60, "Wait time before processing scan files (sec)", cCONV::LeadingNumber, 0};
inline constexpr cSETTINGDEF TaxWaitTime{"TaxWaitTime", cREGTYPE::Dword, 120, "Wait time before processing TAX files (sec)", cCONV::LeadingNumber, 0};
inline constexpr cSETTINGDEF DebugFlags{"DebugFlags", cREGTYPE::Dword, 0, "Debug Flags", cCONV::LeadingNumber};
inline constexpr cSETTINGDEF EmailDbIdx{"EmailDbIdx", cREGTYPE::Dword, -1, "", cCONV::None};

// Table 3: switches.
inline constexpr cSETTINGDEF PrnServiceCheck{"PrnServiceCheck", cREGTYPE::Bool, 0, "Print Spooler service check on every printout", cCONV::YesNo};
inline constexpr cSETTINGDEF RescanXmlForEmail{"RescanXmlForEmail", cREGTYPE::Bool, 0, "Rescan XML", cCONV::YesNo};
inline constexpr cSETTINGDEF KeepBranchIdProp{"KeepBranchIdProp", cREGTYPE::Bool, 1, "Keep Branch Id property", cCONV::YesNo};
inline constexpr cSETTINGDEF Capture{"Capture", cREGTYPE::Bool, 0, "", cCONV::None};
inline constexpr cSETTINGDEF AcceptTcp{"AcceptTcp", cREGTYPE::Bool, 1, "", cCONV::None};
inline constexpr cSETTINGDEF Printing{"Printing", cREGTYPE::Bool, 1, "", cCONV::None};
inline constexpr cSETTINGDEF BatchType{"BatchType", cREGTYPE::Bool, 0, "", cCONV::None};
inline constexpr cSETTINGDEF MySetGreek{"MySetGreek", cREGTYPE::Bool, 0, "", cCONV::None};
inline constexpr cSETTINGDEF AllowSourceEdit{"AllowSourceEdit", cREGTYPE::Bool, 0, "", cCONV::None};

// Table 4: e-mail and access.
inline constexpr cSETTINGDEF SmtpHostPort{"SmtpHostPort", cREGTYPE::String, 0, "SMTP server host[:port]", cCONV::Text};
inline constexpr cSETTINGDEF SmtpFrom{"SmtpFrom", cREGTYPE::String, 0, "SMTP From", cCONV::Text};
inline constexpr cSETTINGDEF SmtpCc{"SmtpCc", cREGTYPE::String, 0, "SMTP CC (delimited list)", cCONV::Text};
inline constexpr cSETTINGDEF SmtpBcc{"SmtpBcc", cREGTYPE::String, 0, "SMTP BCC (delimited list)", cCONV::Text};
inline constexpr cSETTINGDEF SmtpSubject{"SmtpSubject", cREGTYPE::String, 0, "SMTP Subject", cCONV::Text};
// The relay's login and TLS, which every program that sends mail uses.
inline constexpr cSETTINGDEF SmtpUser{"SmtpUser", cREGTYPE::String, 0, "SMTP user (login)", cCONV::Text};
inline constexpr cSETTINGDEF SmtpPassword{"SmtpPassword", cREGTYPE::String, 0, "SMTP password", cCONV::Password};
inline constexpr cSETTINGDEF SmtpTls{"SmtpTls", cREGTYPE::Bool, 0, "SMTP STARTTLS", cCONV::YesNo};
inline constexpr cSETTINGDEF ScanEmailDbms{"ScanEmailDbms", cREGTYPE::String, 0, "Email database alias", cCONV::Text};
inline constexpr cSETTINGDEF ScanHRDbms{"ScanHRDbms", cREGTYPE::String, 0, "HR database alias", cCONV::Text};
inline constexpr cSETTINGDEF UserPwd{"UserPwd", cREGTYPE::String, 0, "New Password", cCONV::Password};

// Further values of the system's programs.
inline constexpr cSETTINGDEF DeliveryRoots{"DeliveryRoots", cREGTYPE::String, 0, "", cCONV::None};
inline constexpr cSETTINGDEF PriceListFile{"PriceListFile", cREGTYPE::String, 0, "", cCONV::None};

// Table 5: one document definition, the values of "\maps\<number>" (the
// definition's number), in the order the editor writes them; Caption is
// the row of the definition's Source table that edits it. "Alias" is the
// definition's name (its String Id), written on its own.
namespace maps {
inline constexpr cSETTINGDEF Encoding{"Encoding", cREGTYPE::Dword, 0, "Encoding", cCONV::None};
inline constexpr cSETTINGDEF EscFile{"EscFile", cREGTYPE::String, 0, "Escape sequences file", cCONV::Folder};
inline constexpr cSETTINGDEF FileTypesOther{"FileTypesOther", cREGTYPE::String, 0, "Input file types other than TXT (delimited list)", cCONV::Folder};
inline constexpr cSETTINGDEF GenericFilter{"GenericFilter", cREGTYPE::String, 0, "Generic filter key", cCONV::Text};
inline constexpr cSETTINGDEF GenFilterType{"GenFilterType", cREGTYPE::Dword, 0, "Generic filter type", cCONV::Choice};
inline constexpr cSETTINGDEF RejectFilterTab{"RejectFilterTab", cREGTYPE::Dword, 0, "New TAB on rejection", cCONV::LeadingNumber};
inline constexpr cSETTINGDEF LinesPerPage{"LinesPerPage", cREGTYPE::Dword, 66, "Lines per page", cCONV::LeadingNumber};
inline constexpr cSETTINGDEF PageSeparator{"PageSeparator", cREGTYPE::Dword, 12, "Page separator (ascii values)", cCONV::None};
inline constexpr cSETTINGDEF ProcessCRasNL{"ProcessCRasNL", cREGTYPE::Bool, 0, "Process CR as New Line", cCONV::YesNo};
inline constexpr cSETTINGDEF FirstPageLine{"FirstPageLine", cREGTYPE::Dword, 0, "First line pos. rule (1st page only)", cCONV::LeadingNumber};
inline constexpr cSETTINGDEF FirstLinePos{"FirstLinePos", cREGTYPE::Dword, 0, "First line 2nd page correction", cCONV::Choice};
inline constexpr cSETTINGDEF LastLinePos{"LastLinePos", cREGTYPE::Dword, 0, "Last line min. position", cCONV::None};
inline constexpr cSETTINGDEF LastLinePos2{"LastLinePos2", cREGTYPE::Dword, 0, "", cCONV::None};
inline constexpr cSETTINGDEF FirstItemPos{"FirstItemPos", cREGTYPE::Dword, 0, "First item pos. rule", cCONV::LeadingNumber};
inline constexpr cSETTINGDEF FirstFooterPos{"FirstFooterPos", cREGTYPE::String, 0, "First footer pos. rules", cCONV::Text};
inline constexpr cSETTINGDEF FloatFieldReset{"FloatFieldReset", cREGTYPE::String, 0, "Float fields reset", cCONV::Text};
inline constexpr cSETTINGDEF SaveImage{"SaveImage", cREGTYPE::Bool, 0, "Save image in database", cCONV::YesNo};
inline constexpr cSETTINGDEF TxtDbPref{"TxtDbPref", cREGTYPE::Dword, -1, "TXT database preference", cCONV::None};
inline constexpr cSETTINGDEF ForwardEafdss{"ForwardEafdss", cREGTYPE::Bool, 0, "Forward EAFDSS files", cCONV::YesNo};
inline constexpr cSETTINGDEF ScanFolder{"ScanFolder", cREGTYPE::String, 0, "Scan catalog", cCONV::Folder};
inline constexpr cSETTINGDEF ScanModel{"ScanModel", cREGTYPE::String, 0, "Scan model", cCONV::Text};
inline constexpr cSETTINGDEF EafdssPackage{"EafdssPackage", cREGTYPE::Bool, 0, "EAFDSS packaged data", cCONV::YesNo};
inline constexpr cSETTINGDEF InitialWord{"InitialWord", cREGTYPE::String, 0, "Initial word (to be substituted)", cCONV::Text};
inline constexpr cSETTINGDEF Alias{"Alias", cREGTYPE::String, 0, "String Id", cCONV::Text};

// A print action's own key is "cp" followed by its place on the
// definition's page (1 for the Master); keys of older installations may
// carry other names ("Master"). A subkey named after an action's name
// holds that action's barcode settings: values whose names begin with
// "MRV_", and nothing else.
inline constexpr std::string_view ActionKeyPrefix = "cp";
inline constexpr std::string_view BarcodeValuePrefix = "MRV_";

// Table 6: one print action, in the order the editor writes them.
inline constexpr cSETTINGDEF Aname{"Aname", cREGTYPE::String, 0, "Copy alias", cCONV::Text};
inline constexpr cSETTINGDEF ServerIp{"ServerIp", cREGTYPE::String, 0, "Forward Host(IP):port", cCONV::Text};
inline constexpr cSETTINGDEF Printer{"Printer", cREGTYPE::String, 0, "Destination printer", cCONV::Text};
inline constexpr cSETTINGDEF PrnTimeout{"PrnTimeout", cREGTYPE::Dword, 10000, "Printer timeout (ms)", cCONV::LeadingNumber};
inline constexpr cSETTINGDEF PrnOutDir{"PrnOutDir", cREGTYPE::String, 0, "Printer output catalog", cCONV::Text};
inline constexpr cSETTINGDEF PrnOutCopy{"PrnOutCopy", cREGTYPE::String, 0, "Printer output copy", cCONV::Text};
inline constexpr cSETTINGDEF PrnExType{"PrnExType", cREGTYPE::String, 0, "Output file type (extension)", cCONV::Text};
inline constexpr cSETTINGDEF PrnCpyFilterKey{"PrnCpyFilterKey", cREGTYPE::String, 0, "Copy filter key", cCONV::Text};
inline constexpr cSETTINGDEF PrnCpyFilterType{"PrnCpyFilterType", cREGTYPE::Dword, 0, "Copy filter type", cCONV::Choice};
inline constexpr cSETTINGDEF PrnOutZip{"PrnOutZip", cREGTYPE::Bool, 0, "Enable outfile compression", cCONV::YesNo};
inline constexpr cSETTINGDEF MakeEinvCopy{"MakeEinvCopy", cREGTYPE::String, 0, "Additional E-Invoice copy", cCONV::None};
inline constexpr cSETTINGDEF PrintDpi{"PrintDpi", cREGTYPE::Dword, 300, "Printer DPI (for PDF source)", cCONV::LeadingNumber};
inline constexpr cSETTINGDEF PageSize{"PageSize", cREGTYPE::Dword, 9, "Page size", cCONV::None};
inline constexpr cSETTINGDEF UserWidth{"UserWidth", cREGTYPE::Dword, 0, "User size width", cCONV::LeadingNumber};
inline constexpr cSETTINGDEF UserHeight{"UserHeight", cREGTYPE::Dword, 0, "User size height", cCONV::LeadingNumber};
inline constexpr cSETTINGDEF PaperSource{"PaperSource", cREGTYPE::Dword, 7, "Paper source", cCONV::None};
inline constexpr cSETTINGDEF Orientation{"Orientation", cREGTYPE::Dword, 0, "Orientation", cCONV::Choice};
inline constexpr cSETTINGDEF Duplex{"Duplex", cREGTYPE::Dword, 0, "Duplex", cCONV::Choice};
inline constexpr cSETTINGDEF Copies{"Copies", cREGTYPE::Dword, 1, "Copies", cCONV::LeadingNumber};
inline constexpr cSETTINGDEF Font{"Font", cREGTYPE::String, 0, "Font", cCONV::Text};
inline constexpr cSETTINGDEF OpaqueText{"OpaqueText", cREGTYPE::Bool, 1, "Opaque text", cCONV::YesNo};
inline constexpr cSETTINGDEF XmlFile{"XmlFile", cREGTYPE::String, 0, "XML form", cCONV::Text};
inline constexpr cSETTINGDEF RawTextInfo{"RawTextInfo", cREGTYPE::String, 0, "Raw text info.", cCONV::None};
inline constexpr cSETTINGDEF MakeBarcode{"MakeBarcode", cREGTYPE::Dword, 0, "Barcode creation", cCONV::Choice};
inline constexpr cSETTINGDEF Barcode39{"Barcode39", cREGTYPE::String, 0, "Data Barcode #1/39 params", cCONV::None};
inline constexpr cSETTINGDEF Barcode239{"Barcode239", cREGTYPE::String, 0, "Data Barcode #2/39 params", cCONV::None};
inline constexpr cSETTINGDEF BarDataSep{"BarDataSep", cREGTYPE::String, 0, "Barcode data separator", cCONV::Text};
inline constexpr cSETTINGDEF Barcode128{"Barcode128", cREGTYPE::String, 0, "Id Barcode c128 params", cCONV::None};
inline constexpr cSETTINGDEF EmailFinding{"EmailFinding", cREGTYPE::Dword, 0, "Email finding", cCONV::Choice};
inline constexpr cSETTINGDEF SubstitutionWord{"SubstitutionWord", cREGTYPE::String, 0, "Substitution word", cCONV::Text};
inline constexpr cSETTINGDEF QrCodePosX{"QrCodePosX", cREGTYPE::Dword, 0, "Esend QR code pos X (mm)", cCONV::LeadingNumber};
inline constexpr cSETTINGDEF QrCodePosY{"QrCodePosY", cREGTYPE::Dword, 0, "Esend QR code pos Y (mm)", cCONV::LeadingNumber};
inline constexpr cSETTINGDEF QrCodeWidth{"QrCodeWidth", cREGTYPE::Dword, 0, "Esend QR code min width (mm)", cCONV::LeadingNumber};
inline constexpr cSETTINGDEF MyQrCodePosX{"MyQrCodePosX", cREGTYPE::Dword, 0, "myDATA QR code pos X (mm)", cCONV::LeadingNumber};
inline constexpr cSETTINGDEF MyQrCodePosY{"MyQrCodePosY", cREGTYPE::Dword, 0, "myDATA QR code pos Y (mm)", cCONV::LeadingNumber};
inline constexpr cSETTINGDEF MyQrCodeWidth{"MyQrCodeWidth", cREGTYPE::Dword, 0, "myDATA QR code min width (mm)", cCONV::LeadingNumber};
inline constexpr cSETTINGDEF MyMarkPrint{"MyMarkPrint", cREGTYPE::Bool, 0, "Print myDATA MARK string", cCONV::YesNo};
inline constexpr cSETTINGDEF MyMarkPosX{"MyMarkPosX", cREGTYPE::Dword, 0, "myDATA MARK str. pos X (mm)", cCONV::LeadingNumber};
inline constexpr cSETTINGDEF MyMarkPosY{"MyMarkPosY", cREGTYPE::Dword, 0, "myDATA MARK str. pos Y (mm)", cCONV::LeadingNumber};
inline constexpr cSETTINGDEF MyMarkFont{"MyMarkFont", cREGTYPE::String, 0, "myDATA MARK str. font", cCONV::Text};

// The 23 values of a definition (without "Alias") and the 40 of a print
// action, each in the order written.
const std::vector<const cSETTINGDEF*>& DefinitionValues();
const std::vector<const cSETTINGDEF*>& ActionValues();
// True for the value names of a print action's barcode settings.
bool IsBarcodeValue(std::string_view name);
// True for a subkey of a definition that holds a barcode set-up and not a
// print action: some barcode value and no other value. Any other subkey
// (an empty one too) is read as a print action, as it always was.
bool IsBarcodeSetupKey(const std::vector<std::string>& value_names);
} // namespace maps

// Every base value, in the order the settings reader reads them.
const std::vector<const cSETTINGDEF*>& BaseValues();
// The description of a base value by its name (any case); null for a name
// the tree does not know.
const cSETTINGDEF* FindBaseValue(std::string_view name);
// Values whose data is a secret: never shown, logged or exported.
bool IsSecretValue(std::string_view name);

} // namespace settingstree

// --- Conversions between a cell's text and the stored value ---------------------

// The trimmed text as a decimal integer; 0 when it is not one ("2x" gives 0).
std::int32_t SettingWholeNumber(std::string_view text);
// The decimal digits at the start of the text after leading blanks, with an
// optional sign; 0 when there are none ("7days" gives 7, "Unlimited" 0).
std::int32_t SettingLeadingNumber(std::string_view text);
// "%u:%u" into hours * 100 + minutes, hours at most 23 and minutes at most
// 59 ("25:75" gives 2359, "9" 900, "abc" 0).
std::int32_t SettingTimeValue(std::string_view text);
// "%02d:%02d" of hours * 100 + minutes (830 shows "08:30").
std::string SettingTimeText(std::int32_t value);
// "5 minutes" gives 300000, "2 hours" 7200000, anything else 0.
std::int32_t UpdateIntervalMs(std::string_view text);
// Whole minutes, or whole hours from 60 minutes on ("1 hour", "2 hours").
std::string UpdateIntervalText(std::int32_t ms);
// The first list entry whose leading number is days ("Unlimited" counts as
// 0), else the days followed by " days".
std::string DaysText(std::int32_t days, const std::vector<std::string>& list);
