// The Save of the preferences window's Global tab: the general settings,
// the port monitor's folder, the fiscal devices and scanned folders, the
// scheduler, the neglected names, the substitutions and the document
// exchange key, written in one transaction (settingssave.h) in that order.
//
// Checks that refuse the whole save (nothing written, nothing changed in
// memory, Save stays enabled): the RDBMS working folder not on a local
// drive, a number outside its range, no password stored and none typed,
// any registry error. Checks that refuse one folder (its message, the old
// folder kept in the registry and in memory, the rest saved): the scan
// meta, scan e-mail and scan HR folders and the port monitor's folder not
// on a local drive.
#pragma once

#include "control/prefs/globalmodel.h"
#include "control/prefs/settingssave.h"

// True when saved; the model is then refilled from the saved settings
// (Save disabled). On false the model keeps the operator's edits.
bool SavePreferences(cGLOBALMODEL& model, cSETTINGSSAVE& save, cENVIRON& env);
