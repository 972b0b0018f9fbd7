// Batch separation rules: how the processor cuts a captured job that holds
// many documents. Read from the key "BatchData" under the settings base key.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

// One rule, from one subkey of "BatchData".
struct cBATCHDATA {
    std::string Words;               // "lektiko", trimmed
    std::int32_t Row = 0;            // "aLine"
    std::int32_t Column = 0;         // "aPos"
    std::int32_t PageHeight = 0;     // "height"
    std::int32_t EnumRow = 0;        // "xLine"
    std::int32_t EnumColumn = 0;     // "xColumn"
    std::int32_t EnumWidth = 0;      // "xWidth"
    std::int32_t ClearLines = 0;     // "clrLines"
    std::string FindText;            // "xLocBytes": decimal byte values, trimmed
    std::string FindBytes;           // the bytes FindText lists; empty when it is invalid
};

// The batch settings of a program.
struct cBATCHVAR {
    std::int32_t HeaderBytes = 0;    // "BTHeaderBytes": left out at the start of a job
    std::int32_t FooterBytes = 0;    // "BTFooterBytes": left out at its end
    std::vector<cBATCHDATA> Rules;   // in the numeric order of their subkeys (1, 2, ... 10)
};

// The bytes of a text of decimal byte values separated by blanks, tabs or
// line breaks; empty when any of them is not a number from 0 to 255.
std::string FindTextToBytes(const std::string& text);
