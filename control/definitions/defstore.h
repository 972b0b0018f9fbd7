// Saving, reloading, adding and deleting document definitions for the
// preferences window. A save writes the definition's key, its print
// actions and the barcode settings that follow them in one registry
// transaction (cSETTINGSSAVE): either all of it is stored, the settings in
// memory take it and the workers are told to reload, or nothing changes.
#pragma once

#include "control/definitions/defpage.h"
#include "control/prefs/settingssave.h"

#include <cstdint>
#include <string>

// "Software\...\maps\<number>": the definition's key below
// HKEY_LOCAL_MACHINE.
std::string DefinitionKey(std::int32_t number);

// Writes the Source table into the definition and its key: false when a
// file type is refused (its message), the key does not open, or a value
// is refused.
bool SaveSourceTable(cSAVECONTEXT& save, const cSOURCETABLE& table, const std::string& key, cIFKEYMAP& definition,
                     const cPREFLISTS& lists);
// Writes one print action under key (its 40 values): false when the key
// does not open or a value is refused. initial_word: the definition's, for
// the warning about a longer substitution word.
bool SavePrintAction(cSAVECONTEXT& save, const std::string& key, const std::string& initial_word,
                     cPRACTION& action);

// The page's Save. True when stored; the page then shows what was stored,
// and the definition's spool folder is made when missing (a folder that
// cannot be made is told, the save stands).
bool StoreDefinition(cDEFPAGE& page, cSETTINGSSAVE& saver, cENVIRON& env, const cPREFLISTS& lists);
// The page's Cancel and Reset: the definition as held.
void ReloadDefinition(cDEFPAGE& page, const cENVIRON& env);
// Where the barcode settings of the tab's action are kept now (a key below
// HKEY_LOCAL_MACHINE, no leading "\"); empty when it has none yet.
std::string BarcodeKeyOf(const cACTIONTAB& tab);

// "Delete": the definition's key with all below it, and the definition
// from the settings; the workers are told. False when nothing changed.
bool DeleteDefinition(std::int32_t number, cSETTINGSSAVE& saver);

// "Add tab": one more than the highest number held, or 1.
std::int32_t NewDefinitionNumber(const cSETTINGS& settings);
// A new definition ("New Id <n>", no print actions), appended to the
// settings in memory.
cIFKEYMAP AddNewDefinition(cENVIRON& env);
// The definition's "Alias" alone (the key made when missing): false when
// the key does not open or the value is refused (after its message).
bool WriteAlias(std::int32_t number, const std::string& alias);
