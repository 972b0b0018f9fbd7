// The fiscal signature that a signing device (EAFDSS) prints on a document,
// and where that device's files live.
//
// The printed line has 77 characters: 40 hexadecimal digits in capitals, a
// blank, 4 digits, a blank, 8 digits, a blank, 10 digits, a blank and the
// device serial (3 capital letters and 8 digits). A record keeps it without
// its blanks (73 characters): the serial is then characters 63 to 73.
//
// A device's catalog folder is the EAFDSS map's entry for its serial when
// that entry is not empty, else the tax-signing spooler's client save
// folder; without either the device is not configured.
//
// Text is code page 1253; paths use "/".
#pragma once

#include <string>
#include <string_view>

struct cSETTINGS;

// The length of the printed line and of the line without its blanks.
inline constexpr std::size_t SIGNATURE_LINE_LENGTH = 77;
inline constexpr std::size_t SIGNATURE_LENGTH = 73;

// The first signature line in text (its 77 characters), or "" when there is
// none. Timed as "FindSig".
std::string FindSig(std::string_view text);

// The signature line of a file with every blank removed, or "" when the
// file has none or cannot be read (nothing is logged). Timed as
// "GetStreamSignature".
std::string GetStreamSignature(const std::string& file_name);

// Characters 63 to 73 of a signature in capitals ("" for a signature
// shorter than 63 characters; what there is of 63 to 73 otherwise).
std::string DeviceSerial(const std::string& signature);

// The catalog folder of a device serial; false when the device has none.
bool FiscalCatalog(const cSETTINGS& settings, const std::string& serial, std::string& catalog);

// True when a signature (blanks removed) has exactly the characters that
// FindSig accepts in a printed line, the serial's letters taken in either
// case. Only such a signature may give names to files and folders: one
// read from a document's fields may hold anything.
bool IsPathSignature(std::string_view signature);
