// The writer of XML form files, beside their reader (cXMLPAGEDATA::LoadXml).
//
// The file is UTF-8 with LF line ends: the declaration, the root "<orvik>",
// the page's character grid, one empty element per object in Sequence
// order (its non-empty properties as attributes in byte order of their
// names) and "</orvik>". Values are held as 1253 text and written as UTF-8
// with the four entities &quot; &amp; &lt; &gt;; nothing else is escaped.
#pragma once

#include "platform/base/winerror.h"
#include "support/forms/xmlpage.h"

#include <optional>
#include <string>

// The characters a number of the form file may take.
inline constexpr std::size_t kFormNumberChars = 64;

// A real as the form file holds it: "%lf" (six decimals and a point) in the
// classic locale, whatever the program's locale. Nothing when the file
// cannot hold the value: not finite, or longer than kFormNumberChars
// characters (a magnitude of 1e57 or more).
std::optional<std::string> Fixed6(double value);

// The content of the form file of page and transform. False, with the reason
// in error, when a property would make a file that does not parse back: a
// name that is no XML name or a value with a control character that XML
// cannot hold (any below 32 but tab, carriage return and line feed).
// Objects of kind 7 (an unknown element name) are left out. A grid density
// that the file cannot hold (Fixed6) is refused the same way.
bool FormatXmlForm(const cXMLPAGEDATA& page, const PageTransform& transform, std::string& text, std::string& error);

// Writes the form file as a whole: the processor reloads a form when its
// file changes, so it must never see a part of one. A failed write leaves
// the old file as it was. False with the reason in error.
bool WriteXmlForm(const std::string& path, const cXMLPAGEDATA& page, const PageTransform& transform,
                  std::string& error);

// The first free backup name of a form file: its file name up to the last
// "." in that name, then ".", n and ".xml" for n = 1, 2, ...; empty when the
// file name has no ".". A "." in a folder name does not count.
std::string XmlBackupName(const std::string& path);

// Copies the form file to its backup name (never over an existing file).
// 0 when it was copied or the name has no "."; else the system error.
platform::DWORD MakeXmlBackup(const std::string& path);
