// The document definitions on the preferences window: one tab per
// definition, and "Add tab"; unsaved definition pages keep the program
// from its idle close.
#include "control/app/controlhost.h"
#include "control/definitions/deftabs.h"

void RegisterControlArea_definitions(cCONTROLHOST& host)
{
    AttachDefinitionTabs();
    host.AddIdleCloseGuard([] { return !DefinitionsUnsaved(); });
}
