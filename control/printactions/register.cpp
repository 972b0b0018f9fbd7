// The print action editor in the control program: the document definition
// pages' "Edit action" opens it, and its "Additional E-Invoice copy" row
// opens the e-invoice area's dialog.
#include "control/app/controlhost.h"
#include "control/definitions/actionhook.h"
#include "control/designer/views/selxmlform.h"
#include "control/einvoice/copy/einvcopy.h"
#include "control/printactions/views/actionhooks.h"
#include "control/printactions/views/editaction.h"
#include "platform/base/text.h"
#include "support/environ/environ.h"

void RegisterControlArea_printactions(cCONTROLHOST& host)
{
    // Made once, at start; it lives as long as the main window. The page's
    // rows are UTF-8, the dialog's texts code page 1253.
    auto* einv_copy = new TEinvCopyForm(host.Environ(), host.MainWidget());
    ActionHooks().EinvCopy = [einv_copy](QWidget*, std::string& row) {
        einv_copy->SetValue(platform::Utf8ToCp1253(row));
        if (einv_copy->exec() != QDialog::Accepted)
            return false;
        row = platform::Cp1253ToUtf8(einv_copy->Value());
        return true;
    };
    // "XML form": the designer's one XML form editor, over the definition's
    // rules and the page's rows as they stand, shown modally; OK gives the
    // form file it holds.
    ActionHooks().XmlForm = [](QWidget*, const cACTIONCONTEXT& context, const cACTIONPAGE& page, std::string& row) {
        TSelXMLForm* editor = TheXmlFormEditor();
        if (!editor)
            return false;
        cACTIONPAGE rows = page;
        cPRACTION action("");
        SavePrintAction(rows, context.InitialWord, action);
        editor->Definition = context.Definition;
        editor->ProgramFolder = context.ProgramFolder;
        editor->SetPrintAction(action);
        if (editor->exec() != QDialog::Accepted)
            return false;
        row = platform::Cp1253ToUtf8(editor->Editor.FormFile);
        return true;
    };
    // Ctrl+click on "XML form": the update request for the form file.
    ActionHooks().UpdateRequest = [&host](QWidget*, const std::string& file) {
        host.RunRequestEditor(platform::Utf8ToCp1253(file));
    };
    SetPrintActionEditor([&host](QWidget* parent, const cACTIONPLACE& place, cPRACTION& action,
                                 std::string& barcode_set_up) {
        static const cPREFLISTS lists; // the fixed pick lists the rows offer
        cENVIRON& env = host.Environ();
        cIFKEYMAP definition(place.Definition);
        definition.InitialWord = place.InitialWord;
        cACTIONCONTEXT context = MakeActionContext(*env.Settings(), definition, env.ExeDir);
        context.BarcodeFrom = place.BarcodeFrom;
        return EditPrintAction(parent, lists, context, place.Master, action, &barcode_set_up);
    });
}
