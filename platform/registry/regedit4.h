// REGEDIT4 text: the registry editor's export format, read and written.
//
// The text is single-byte code page 1253 with CR LF line ends:
//
//   REGEDIT4
//
//   [HKEY_LOCAL_MACHINE\Software\Tesk Marlov\Orvik]
//   @="default value"
//   "Path"="c:\\data\\\"x\""
//   "ListenPort"=dword:00004e24
//   "Blob"=hex:01,02,...            (long data goes on in lines that
//     15,16                          begin with two blanks, after ",\"
//                                    and every twentieth byte)
//   "Expand"=hex(2):25,54,...,00       (1253 bytes with the ending NUL)
//   "Multi"=hex(7):61,00,62,00,00      (1253 bytes)
//   "Big"=hex(b):01,00,00,00,00,00,00,00
//
// Import also takes "[-KEY]" (delete the key and its subkeys), "Name"=-
// (delete the value), ";" comment lines, and LF line ends.
//
// The value-line writers below are the pieces every REGEDIT4 writer of the
// system shares; Regedit4Style says how a writer spells the details in
// which writers differ.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

#include "platform/registry/registry.h"

namespace platform {

inline constexpr std::string_view kRegedit4Header = "REGEDIT4\r\n";

struct Regedit4Style {
    // The unnamed (default) value written as @; false: as "".
    bool default_as_at = true;
    // Value names escaped like string data; false: written as they are.
    bool escape_names = true;
};

// Hex data goes on to a continuation line ("," "\" CR LF and two blanks)
// after every twentieth byte that is followed by more, in every export.
inline constexpr std::size_t kRegedit4HexBytesPerLine = 20;

// Backslashes doubled, then double quotes preceded by a backslash.
std::string Regedit4Escape(std::string_view text);

// The blank line and the line that open a key's section:
// "\r\n[HKEY_LOCAL_MACHINE\<path>]\r\n" ("[HKEY_LOCAL_MACHINE]" for "").
std::string Regedit4KeyLines(HKEY root, std::string_view path);

// One value line, CR LF included, appended to out. Names and text are 1253.
void Regedit4StringValue(std::string& out, std::string_view name, std::string_view text,
                         const Regedit4Style& style = {});
void Regedit4DwordValue(std::string& out, std::string_view name, std::uint32_t value,
                        const Regedit4Style& style = {});
// "hex:" for REG_BINARY, "hex(<type in hex>):" for any other type.
void Regedit4HexValue(std::string& out, std::string_view name, DWORD type,
                      std::string_view bytes, const Regedit4Style& style = {});
// Any value, its data in the 1253 form RegQueryValueData gives: REG_SZ
// quoted (as hex(1) when it holds a line break or a NUL, which a quoted
// line cannot carry), a 4-byte REG_DWORD as dword:, the rest as hex.
void Regedit4Value(std::string& out, std::string_view name, DWORD type, std::string_view data,
                   const Regedit4Style& style = {});

// The key under root and all below it, in regedit's layout: the header,
// each key's section with its values in Windows order, then its subkeys
// the same way, and a blank line at the end. 2 when the key is missing.
DWORD Regedit4ExportKey(HKEY root, std::string_view path, std::string& text);
// The same into a file (1253 name), created or overwritten with mode 0660.
DWORD Regedit4ExportFile(HKEY root, std::string_view path, const std::string& file);

// Applies REGEDIT4 text to the registry. The whole text is checked first:
// a line that is not REGEDIT4 changes nothing and gives 13 with
// "line N: ..." in *error; a registry failure while applying stops there.
DWORD Regedit4Import(std::string_view text, std::string* error = nullptr);
// A file is taken as UTF-8 when it starts with the UTF-8 byte order mark,
// or when it is well-formed UTF-8 holding a byte above 127 (Greek in 1253
// never is); otherwise as code page 1253. UTF-8 text is stored as 1253: a
// character that 1253 lacks changes nothing and gives 13 with "line N:
// ..." in *error.
DWORD Regedit4ImportFile(const std::string& file, std::string* error = nullptr);

} // namespace platform
