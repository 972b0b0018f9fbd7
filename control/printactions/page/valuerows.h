// What the value dialogs behind the print action page's ellipsis buttons
// take from a row and give back to it: the forward set-up, the character
// prompt, the font dialog, and where the barcode wrapper's set-up dialog is
// loaded from and which settings key it is handed. The dialogs themselves are views; these rules are tested here.
#pragma once

#include "control/printactions/page/actionpage.h"
#include "platform/gfx/font.h"

#include <string>

// The forward row's text that turns on "E-invoice foreign".
inline const char* const kEinvForeignText = "\\\\EINVFOREIGN:";

// True when the forward row begins with "\\EINVFOREIGN" in any case: the
// set-up opens on "E-invoice foreign", else on "Any Host/ IP".
bool ForwardIsEinvForeign(const std::string& row);
// The row after the set-up was confirmed with the choice. A choice left as
// it was keeps the row, so a typed host:port survives an unchanged
// confirmation; "Any Host/ IP" chosen over the e-invoice text empties the
// row for the host to be typed; "E-invoice foreign" writes its text.
std::string ForwardResult(const std::string& row, bool einv_foreign);

// The character prompt of "Barcode data separator". The row holds a
// decimal character code; the prompt starts from the character of that
// code (UTF-8), or from the row's text when it is no code.
std::string SeparatorPromptText(const std::string& row);
// The row for the text confirmed: the decimal code (0 to 255, code page
// 1253) of its first character, empty for an empty text. False, the row
// to stay as it is, when the first character has no code in 1253.
bool SeparatorFromPrompt(const std::string& entered, std::string& row);

// The font dialog: the font a row's text starts the dialog from. False
// when the row's first ";"-part is empty (the dialog keeps its last font).
bool FontFromRow(const std::string& row, platform::TFont& font);
// The row text of the font chosen (charset, colour, name, size and the
// four style flags).
std::string FontRow(const platform::TFont& font);

// The barcode wrapper's set-up: the settings key it is handed (the
// settings key, "\maps\<definition>\<action's tab caption>"; caption UTF-8,
// key 1253) and the absolute path of the library: in the folder of the
// BarcDllPath setting when that is an absolute path, else in the program's
// folder. A library is never looked for by the system's search order.
std::string BarcodeSetupKey(const cACTIONCONTEXT& context, const std::string& caption);
std::string BarcodeWrapperPath(const cACTIONCONTEXT& context);

// Runs the set-up dialog of the barcode wrapper library at path with the
// settings key: loads it, calls "_dll_initialize" with the key and
// "_setup_UI", frees it. message receives what to show on a failure
// ("Could not load library barwrap!" ...); false then.
bool RunBarcodeSetup(const std::string& path, const std::string& key, std::string& message);
