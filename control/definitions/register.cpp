// The document definitions on the preferences window: one tab per
// definition, and "Add tab".
#include "control/app/controlhost.h"
#include "control/definitions/deftabs.h"

void RegisterControlArea_definitions(cCONTROLHOST& host)
{
    (void)host;
    AttachDefinitionTabs();
}
