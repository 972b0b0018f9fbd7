// The dialogs of other areas that the print action page opens, set by
// those areas when the control program starts (their register.cpp): the
// additional e-invoice dialog, the XML form editor and the update request. Each takes the row's text
// and gives back the new one; false (row untouched) when it was not
// confirmed. A hook not set leaves its row's button without effect.
#pragma once

#include "control/printactions/page/actionpage.h"

#include <functional>
#include <string>

class QWidget;

using cROWDIALOG = std::function<bool(QWidget* owner, std::string& row)>;

struct cACTIONHOOKS {
    // "Additional E-Invoice copy": TEinvCopyForm, filled with SetValue.
    cROWDIALOG EinvCopy;
    // "XML form": the XML form editor for the definition and this page's
    // rows; row is the form's file name.
    std::function<bool(QWidget* owner, const cACTIONCONTEXT& context, const cACTIONPAGE& page, std::string& row)>
        XmlForm;
    // Ctrl+click on "XML form": the update request for the file.
    std::function<void(QWidget* owner, const std::string& file)> UpdateRequest;
};

// The program's one set of hooks.
cACTIONHOOKS& ActionHooks();
