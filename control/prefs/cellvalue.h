// A setting between the text of its preferences cell and the member of
// cSETTINGS that holds it, by the conversion the settings tree gives it.
#pragma once

#include "control/prefs/prefslists.h"
#include "support/environ/environ.h"
#include "support/settings/settingstree.h"

#include <string>

// The text the cell shows for the value held (list: the row's pick list).
// Passwords show nothing.
std::string CellText(const cSETTINGDEF& def, const cSETTINGS& settings, const cPICKLIST* list);

// The value the text converts to, put into the member: 0 and the value's
// number for numbers (shown_text receives the text the cell shows then,
// as "23:59" for "25:75"). Passwords are not put anywhere by it.
void ApplyCellText(const cSETTINGDEF& def, const std::string& text, const cPICKLIST* list, cSETTINGS& settings,
                   std::string* shown_text = nullptr);

// The number a number row holds; 0 for other rows.
std::int32_t HeldNumber(const cSETTINGDEF& def, const cSETTINGS& settings);
