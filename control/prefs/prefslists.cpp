/*
 * Holds the fixed texts and numbers of the pick lists and finds entries in them. The constructor
 * fills everything but ReportSources, and FillDatabaseList later replaces the database names. The
 * two search functions turn a text or a carried number into a zero-based position, with -1 for no
 * match.
 */
#include "control/prefs/prefslists.h"

#include "platform/base/text.h"

// Order matters, as a choice is known by its position: "Idle" is 3 in SendPriority, and a text
// inserted before it would shift it to 4.
cPREFLISTS::cPREFLISTS()
    : YesNo{"Yes", "No"},
      SendMethod{"Every some time", "At specific time", "After some time"},
      SendPriority{"Normal", "Lower", "Lowest", "Idle"},
      SecondPageCorrection{"No", "Yes (move down)", "Double (move up+down)"},
      MoveVerification{"No verification", "By size", "Full SHA1"},
      DaysBack{"-1", "-2", "-3", "-4", "-5", "-6", "-7"},
      UpdateInterval{"5 minutes", "10 minutes", "20 minutes", "30 minutes", "1 hour",
                     "2 hours",   "4 hours",    "8 hours",    "16 hours",   "24 hours"},
      LogRetention{"Unlimited", "1 day", "2 days", "7days", "30 days", "60 days", "90 days", "365 days"},
      PsRetention{"Do not keep", "1 day", "2 days", "7days", "30 days", "60 days", "90 days", "365 days"},
      BarcodeCreation{"No", "Yes, at the end", "Yes, on every page", "Last page data only"},
      EmailFinding{"By Field", "Anywhere", "Not needed"},
      FilterTypes{"Normal, required", "Regular expression, required", "Normal, exclude",
                  "Regular expression, exclude"},
      Orientations{"Automatic", "Portrait", "Landscape"},
      DuplexModes{"Automatic", "Singles side", "Horizontal flip", "Vertical flip"},
      Encodings{{"No encoding", 0},      {"Greek 437", 437},       {"Greek 869", 869},
                {"Greek 875", 875},      {"Greek A-B-psi", 1001},  {"Greek A-B-Gamma", 1002},
                {"UTF-8", 1800},         {"Custom encoding", 2000}, {"PCL (Greek 437)", 2001},
                {"PCL (Greek 928)", 2002}, {"PDF", 2020}},
      PaperSources{{"Auto", 7},        {"Cassette", 14},  {"Envelope", 5},   {"Envelope manual", 6},
                   {"Form source", 15}, {"Large capacity", 11}, {"Large FMT", 10}, {"Lower", 2},
                   {"Manual", 4},      {"Middel", 3},     {"Only one", 1},   {"Tractor", 8},
                   {"Small FMT", 9},   {"Tray 1", 256},   {"Tray 2", 260},   {"Tray 3", 264},
                   {"Tray 4", 268},    {"Tray 5", 272}},
      Databases{"No database"}
{
}

void cPREFLISTS::FillDatabaseList(const cSETTINGS& settings)
{
    // Drops the old names first, so a second call doesn't double them. A source's position follows
    // the order of AdoMap and not its number: a sole source numbered 7 stands at 1.
    Databases.assign(1, "No database");
    for (const auto& [number, source] : settings.AdoMap)
        Databases.push_back(source.AdoAlias);
}

std::int32_t ChoiceIndex(const cPICKLIST& list, const std::string& text)
{
    // "1 HOUR" in UpdateInterval gives 4.
    for (std::size_t i = 0; i < list.size(); ++i)
        if (platform::AnsiSameText(list[i], text))
            return static_cast<std::int32_t>(i);
    return -1;
}

std::int32_t IndexOfObjectValue(const cNUMBEREDLIST& list, std::int32_t value)
{
    // The number searched for is the carried one, not a position: 256 in PaperSources gives 13,
    // "Tray 1".
    for (std::size_t i = 0; i < list.size(); ++i)
        if (list[i].second == value)
            return static_cast<std::int32_t>(i);
    return -1;
}
