// Entries of the lists under the settings base key: scanned folders
// ("SCAN") and scheduled commands ("SCHEDULE").
#pragma once

#include <cstdint>
#include <string>

// A scanned folder: the values "Method<n>" and "Folder<n>".
struct cSCANDIR {
    std::int32_t Method;
    std::string Folder;
    cSCANDIR(std::int32_t method, const std::string& folder) : Method(method), Folder(folder) {}
};

// A scheduled command: one subkey of "SCHEDULE". The texts are kept as
// stored; the background-jobs program gives them their meaning.
struct cSCHEDULE {
    std::string MINUTE, HOUR, MDAY, MONTH, COMMAND, PARAMS, STARTIN, RUNHOW;
};
