// The Sign report's choice of document sources: the distinct sources of
// the stored documents, asked once of the lowest-numbered database source.
#pragma once

#include "control/prefs/prefslists.h"

// Appends "SELECT DISTINCT SRC FROM ORVIK_MAIN" in the order the server
// returns it. Nothing without a database source; a database that cannot
// be reached or read ends the filling silently, keeping what was appended.
void FillReportSources(cPICKLIST& list, const cSETTINGS& settings);
