// The document definitions on the preferences window: one tab per
// definition, and "Add tab"; the escape file's Ctrl-click asks for its
// update request; unsaved definition pages keep the program
// from its idle close.
#include "control/app/controlhost.h"
#include "control/definitions/actionhook.h"
#include "control/definitions/deftabs.h"

void RegisterControlArea_definitions(cCONTROLHOST& host)
{
    AttachDefinitionTabs();
    SetUpdateRequestEditor([&host](const std::string& file) { host.RunRequestEditor(file); });
    host.AddIdleCloseGuard([] { return !DefinitionsUnsaved(); });
}
