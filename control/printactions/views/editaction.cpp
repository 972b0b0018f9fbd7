/*
 * Runs the modal editor for one print action and gathers the data its page needs. EditPrintAction
 * loads the action into the page, waits for the operator and saves the rows back only after OK
 * with a change. The shared hooks also live here, through which the page reaches dialogs of other
 * areas.
 */
#include "control/printactions/views/editaction.h"

#include "control/printactions/views/actionhooks.h"
#include "control/printactions/views/vtabform.h"
#include "platform/base/text.h"
#include "support/environ/msgbox.h"

#include <QDialog>
#include <QDialogButtonBox>
#include <QVBoxLayout>

cACTIONHOOKS& ActionHooks()
{
    // Created on the first call, so start-up code can set hooks without depending on the order of
    // static initialisation.
    static cACTIONHOOKS hooks;
    return hooks;
}

cACTIONCONTEXT MakeActionContext(const cSETTINGS& settings, const cIFKEYMAP& definition,
                                 const std::string& program_folder)
{
    cACTIONCONTEXT context;
    context.DefinitionId = definition.Id;
    context.Definition = definition;
    context.InitialWord = definition.InitialWord;
    for (const cIFKEYMAP& map : settings.Maps)
        context.Definitions.emplace_back(map.Id, map.Alias);
    context.EinvGroups = settings.EinvGroups;
    context.BarcDllPath = settings.BarcDllPath;
    context.ProgramFolder = program_folder;
    return context;
}

bool EditPrintAction(QWidget* parent, const cPREFLISTS& lists, const cACTIONCONTEXT& context, bool master,
                     cPRACTION& action, std::string* barcode_set_up)
{
    QDialog window(parent);
    // The window owns the page and deletes it on return, so everything needed from the page is
    // read before then.
    auto* page = new TVTabForm(lists, context, master, &window);
    page->ShowAction(action);
    window.setWindowTitle(QString::fromStdString(page->Page.Caption));
    page->Page.OnChanged = [&window, page] { window.setWindowTitle(QString::fromStdString(page->Page.Caption)); };
    auto* buttons = new QDialogButtonBox(QDialogButtonBox::Ok | QDialogButtonBox::Cancel, &window);
    QObject::connect(buttons, &QDialogButtonBox::accepted, &window, &QDialog::accept);
    QObject::connect(buttons, &QDialogButtonBox::rejected, &window, &QDialog::reject);
    auto* layout = new QVBoxLayout(&window);
    layout->addWidget(page);
    layout->addWidget(buttons);
    window.resize(793, 420);
    const bool accepted = window.exec() == QDialog::Accepted;
    // Must come before the early return, because the name is reported after Cancel too.
    if (barcode_set_up)
        *barcode_set_up = page->BarcodeSetUpAs;
    // OK without a change counts as nothing done, and action is not rewritten.
    if (!accepted || !page->Page.Changed)
        return false;
    std::vector<std::string> warnings;
    SavePrintAction(page->Page, context.InitialWord, action, &warnings);
    for (const auto& text : warnings)
        ShowMsgBox(text, platform::MB_ICONWARNING | platform::MB_TOPMOST);
    return true;
}
