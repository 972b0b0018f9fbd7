// Documents that arrive over the network: print jobs for a document
// definition's spool folder, database hand-off files for a database
// definition's hand-off folder, and sequence numbers drawn by clients.
//
// A job takes the next number of the shared counter ("counter.dat") and is
// written as "orvik_<10 digits>.txt" (all print actions) or ".sc<k>" (only
// the k-th), held open without sharing until it is complete, so that the
// processor never takes a job that is still arriving. A hand-off file
// arrives under "kvell_<10 digits><ext>T" and takes its final name only
// once it is complete.
#pragma once

#include "listener/framing.h"

#include <cstdint>
#include <string>

// Actions 0, 2, 3, 4 and 1024. definition: an alias, optionally "#" and a
// print action's name; note: written beside the job as ".tno" when not
// empty. Status 0, 2 (no such definition), 3 (folder or file), 4 (fewer
// bytes than announced), 5 (the counter failed), 8 or 9 (the note).
std::int32_t ReceiveJobFile(cCLIENT& client, std::int32_t length, const std::string& definition,
                            const std::string& note);

// Actions 4097, 4098, 4099: text is "<database alias>:<number>". Status 0,
// 2 (no such database definition), 3 (file; also a file of that final name
// still waiting), 4 (fewer bytes), 6 (no alias or no number above 0).
std::int32_t ReceiveStoreFile(cCLIENT& client, const std::string& text, std::int32_t length,
                              const char* extension);

// The key of a hand-off file's text "<database alias>:<number>" (leading
// colons skipped; the number as its leading blanks, sign and digits give
// it, up to a CR or LF). False without an alias or a number from 1 to
// 2147483647.
bool ReadStoreKey(const std::string& text, std::string& alias, std::int32_t& number);

// Action 4096: a 64-byte block with the next number as text, or status 5.
void SendNextNumber(cCLIENT& client);
