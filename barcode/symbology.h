// The symbologies a barcode setting may name, by the number the settings
// store, with the list entry the setup dialog shows and how zint draws it.
#pragma once

#include <string>
#include <vector>

struct cSYMBOLOGY {
    int number;           // the settings' symbology number
    const char* entry;    // the setup dialog's list entry
    int zint;             // zint's symbology
    int option_2;         // zint's option_2 (check digits)
    bool free_height;     // the bar height setting applies
    int min_length;       // data lengths the symbology takes (0: any)
    int max_length;
    bool byte_mode;       // carries any bytes (binary frames go in as they are)
};

// Every symbology in the order of the setup dialog's list.
const std::vector<cSYMBOLOGY>& Symbologies();

// The symbology of a settings number; null for a number not in the list.
const cSYMBOLOGY* FindSymbology(int number);
