// The pick lists of the preferences window: the choices its rows offer and
// whose positions the choice rows store. Made once with the window and
// never changed, except the database list and the report sources, which
// are refilled from the settings and the database.
#pragma once

#include "support/environ/environ.h"

#include <cstdint>
#include <string>
#include <utility>
#include <vector>

using cPICKLIST = std::vector<std::string>;
// Entries that carry a number (encodings, paper sources).
using cNUMBEREDLIST = std::vector<std::pair<std::string, std::int32_t>>;

struct cPREFLISTS {
    cPREFLISTS();

    cPICKLIST YesNo, SendMethod, SendPriority, SecondPageCorrection, MoveVerification, DaysBack,
        UpdateInterval, LogRetention, PsRetention, BarcodeCreation, EmailFinding, FilterTypes,
        Orientations, DuplexModes;
    cNUMBEREDLIST Encodings, PaperSources;
    // "No database", then the alias of every database source by number.
    cPICKLIST Databases;
    // The distinct document sources of the stored documents.
    cPICKLIST ReportSources;

    // Refills Databases from the settings' database sources.
    void FillDatabaseList(const cSETTINGS& settings);
};

// The position of text in the list, compared without regard to case; -1
// when it is not there.
std::int32_t ChoiceIndex(const cPICKLIST& list, const std::string& text);
// The index of the first entry carrying value, or -1.
std::int32_t IndexOfObjectValue(const cNUMBEREDLIST& list, std::int32_t value);
