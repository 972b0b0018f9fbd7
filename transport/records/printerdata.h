// The settings of one shared printer as the spooler products keep and
// exchange them: a record (TPrinterData) and its text form, one line
// "KEY=value" per setting.
#pragma once

#include "platform/base/stringlist.h"

#include <cstdint>
#include <deque>
#include <string>

namespace encdec {

// The format's key list: the record holds the first 25 (PRINTERNAM to
// MARGINS); the last six are known but never written and ignored when read.
inline constexpr int PRINTER_KEY_COUNT = 31;
inline constexpr int PRINTER_RECORD_KEYS = 25;
extern const char* const PRINTER_KEYS[PRINTER_KEY_COUNT];

struct TRect32 {
    std::int32_t left = 0, top = 0, right = 0, bottom = 0;
};

// The margins record; its text form carries Rect1 and the first two of
// Extra, joined by ",".
struct TPrinterMargins {
    std::int16_t Units = 0, Reserved1 = 0, Reserved2 = 0;
    TRect32 Rect1;
    TRect32 Rect2;
    std::int32_t Extra[4] = {0, 0, 0, 0};
};

struct TPrinterData {
    TPrinterData() { Reset(); }
    // The defaults: available, A4 (9), one notification, 600 x 600 dpi,
    // everything else off, 0 or empty.
    void Reset();

    bool AVAILABLE, PRCOLOR, BANNER, DETLOG, ATREQUEST, ARCHIVEJOB;
    std::int16_t PRPAGE, ATTNOTIFY, INTRUDERAT, XRES, YRES;
    std::int32_t MAXJOBS, MAXPAGES;
    std::string PRINTERNAM, PRLOCATION, ATTNAME, ATTPHONE, ATTEMAIL, ATTADDR1, ATTADDR2, PRMODEL, LOGMETHOD, SMTP,
        COMMENTS;
    TPrinterMargins MARGINS;
};

// Clears the list and writes the 25 lines "KEY=value" from PRINTERNAM to
// MARGINS. Nothing for a null list.
void ConstructPrinterData(platform::TStringList* list, const TPrinterData& data);

// Resets the record and reads the lines: key and value split at the first
// run of "=" (the value keeps later "="). A line without a key is skipped;
// a line without a value counts with an empty one, unless lenient.
void ParsePrinterData(const platform::TStringList* list, TPrinterData& data, bool lenient);
// The same from keys and values given position by position (the longer
// list's extra entries are ignored). Keys compare exactly. Yes/no values
// read Y, T, 1 (any case) as true and N, F, 0 as false; anything else is
// false, or keeps the default when lenient. A number that is not one keeps
// the default (lenient or not). The later of two equal keys wins.
void ParsePrinterData(const std::deque<std::string>& keys, const std::deque<std::string>& values, TPrinterData& data,
                      bool lenient);

} // namespace encdec
