// Where the print action editor plugs into the definition page: a page's
// "Edit action" opens it on the action of the active tab. Without an
// editor linked in, the button stays disabled.
#pragma once

#include "support/settings/ifkeymap.h"

#include <cstdint>
#include <functional>
#include <string>

class QWidget;

// What the editor needs of the action's definition.
struct cACTIONPLACE {
    std::int32_t Definition = 0; // the definition's number
    std::string InitialWord;     // its "Initial word (to be substituted)"
    bool Master = false;         // the first action: its name is fixed
};

// Edits the action in place; true when it changed it.
using cEDITPRINTACTION = std::function<bool(QWidget* parent, const cACTIONPLACE& place, cPRACTION& action)>;

void SetPrintActionEditor(cEDITPRINTACTION edit);
const cEDITPRINTACTION& PrintActionEditor();
