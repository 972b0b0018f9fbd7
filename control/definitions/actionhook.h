// Where other areas' editors plug into the definition page: a page's
// "Edit action" opens the print action editor on the action of the active
// tab (without one linked in, the button stays disabled), and the Source
// table's Ctrl-click the update request dialog.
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
    // The definition as its Source table shows it now, saved or not: the
    // XML form editor decodes its sample by these rules.
    cIFKEYMAP Source{0};
    // Where the action's barcode settings are kept until the page is saved
    // (a key below HKEY_LOCAL_MACHINE, no leading "\"); empty: none yet.
    std::string BarcodeFrom;
};

// Edits the action in place; true when it changed it. barcode_set_up: the
// action's name under which the barcode wrapper stored its settings while
// the editor was open (whatever the editor's answer), empty when it did
// not run.
using cEDITPRINTACTION = std::function<bool(QWidget* parent, const cACTIONPLACE& place, cPRACTION& action,
                                            std::string& barcode_set_up)>;

void SetPrintActionEditor(cEDITPRINTACTION edit);
const cEDITPRINTACTION& PrintActionEditor();

// Ctrl-click on the escape sequences file: the update request for that
// file (its name in code page 1253). Without one linked in, nothing happens.
using cUPDATEREQUEST = std::function<void(const std::string& file)>;

void SetUpdateRequestEditor(cUPDATEREQUEST run);
const cUPDATEREQUEST& UpdateRequestEditor();
