// The print action editor as the definition page opens it: one print
// action of a document definition edited in a modal window holding its
// settings page, written back into the record when the operator confirms.
#pragma once

#include "control/printactions/page/actionpage.h"
#include "support/environ/environ.h"

#include <string>

class QWidget;

// What the page needs of the definition and of the settings in force: the
// definition's number and initial word, every definition's number and
// String Id, the e-invoice group names, the barcode wrapper's folder and
// the program's folder.
cACTIONCONTEXT MakeActionContext(const cSETTINGS& settings, const cIFKEYMAP& definition,
                                 const std::string& program_folder);

// Shows the action on its page in a modal window over parent ("Master"
// when master: its name cannot be changed). On OK the page is read back
// into action (the substitution word warning shown when it applies) and
// true is returned when any row was changed; Cancel leaves action as it
// was and returns false. Nothing is written to the registry but by the
// barcode wrapper, which stores its settings at once: barcode_set_up gets
// the action's name they were stored under (empty when it did not run),
// whatever the answer. The definition's save does the rest.
bool EditPrintAction(QWidget* parent, const cPREFLISTS& lists, const cACTIONCONTEXT& context, bool master,
                     cPRACTION& action, std::string* barcode_set_up = nullptr);
