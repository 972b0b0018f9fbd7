// The printer settings record that stands in for a Windows device mode, and
// what it becomes on a CUPS queue: the job's IPP options and the sheet of
// the printer device context.
//
// A record holds the members print actions set (orientation, paper code or
// user size, duplex, paper bin, copies); dmFields says which of them count,
// as a device mode's field mask does. Members whose flag is clear leave the
// queue's own default in force. Windows numbers are kept: DMORIENT_*,
// DMPAPER_* (papers.h has the table), DMDUP_*, DMBIN_*. The driver-private
// members of a Windows device mode (reserved and panning fields, the
// driver's extra bytes) have no counterpart here.
//
// Mapping to IPP options (MakePrintOptions), each only when its flag is set:
//   paper     "media": the IPP name of the paper code's sheet, or of the
//             user size when DM_PAPERLENGTH and DM_PAPERWIDTH are set with
//             sizes above 0 (these win over the code, as in a device
//             mode); an unknown code gives no option
//   DM_ORIENTATION  "orientation-requested": 1 portrait "3", 2 landscape "4"
//   DM_DUPLEX       "sides": DMDUP_SIMPLEX "one-sided", DMDUP_VERTICAL
//                   "two-sided-long-edge", DMDUP_HORIZONTAL
//                   "two-sided-short-edge"
//   DM_DEFAULTSOURCE "media-source": the bin's keyword (papers.h); bins
//                   without one give no option
//   DM_COPIES       "copies": the number, when above 0
//
// The sheet (MakePageSetup): the record's paper (or the queue's default
// media when the record names none that is known), turned for landscape;
// the queue's resolution; the printable area from the margins the queue
// reports for that paper (or for its default media). A page wider than
// tall lies on the upright paper turned counter-clockwise, as IPP's
// landscape does: the page's left edge is the paper's bottom edge, its top
// edge the paper's left edge.
#pragma once

#include "platform/base/winerror.h"
#include "platform/gfx/dc.h"

#include <cstdint>
#include <string>
#include <utility>
#include <vector>

namespace platform {

// Field mask.
enum : DWORD {
    DM_ORIENTATION = 0x1,
    DM_PAPERSIZE = 0x2,
    DM_PAPERLENGTH = 0x4,
    DM_PAPERWIDTH = 0x8,
    DM_COPIES = 0x100,
    DM_DEFAULTSOURCE = 0x200,
    DM_DUPLEX = 0x1000,
};

enum : std::int16_t { DMORIENT_PORTRAIT = 1, DMORIENT_LANDSCAPE = 2 };
enum : std::int16_t { DMDUP_SIMPLEX = 1, DMDUP_VERTICAL = 2, DMDUP_HORIZONTAL = 3 };
enum : std::int16_t {
    DMPAPER_USER = 0,
    DMPAPER_LETTER = 1,
    DMPAPER_LEGAL = 5,
    DMPAPER_A3 = 8,
    DMPAPER_A4 = 9,
    DMPAPER_A5 = 11,
};
enum : std::int16_t {
    DMBIN_UPPER = 1,
    DMBIN_LOWER = 2,
    DMBIN_MIDDLE = 3,
    DMBIN_MANUAL = 4,
    DMBIN_ENVELOPE = 5,
    DMBIN_ENVMANUAL = 6,
    DMBIN_AUTO = 7,
    DMBIN_LARGECAPACITY = 11,
};

struct DEVMODE {
    DWORD dmFields = 0;
    std::int16_t dmOrientation = 0;
    std::int16_t dmPaperSize = 0;
    std::int16_t dmPaperLength = 0; // tenths of a millimetre
    std::int16_t dmPaperWidth = 0;
    std::int16_t dmCopies = 0;
    std::int16_t dmDefaultSource = 0;
    std::int16_t dmDuplex = 0;
};

// IPP options of a job, name and value, in the order they were made.
using TPrintOptions = std::vector<std::pair<std::string, std::string>>;

// The job options of a record (rules above).
TPrintOptions MakePrintOptions(const DEVMODE& mode);

// One paper as a queue reports it, in hundredths of a millimetre (IPP's
// unit): the upright sheet and its unprintable margins.
struct TQueueMedia {
    int Width = 0;
    int Length = 0;
    int Left = 0;
    int Right = 0;
    int Top = 0;
    int Bottom = 0;
};

// What a queue tells of itself that settings records and sheets depend on.
struct TPrinterFacts {
    int ResX = 600;                    // printer-resolution-default, else 600
    int ResY = 600;
    TQueueMedia DefaultMedia;          // Width 0: the queue reports none
    std::vector<TQueueMedia> Media;    // every paper with its margins
    // The queue's job defaults: IPP values, empty (0) when not reported.
    std::string DefaultMediaName;
    int DefaultOrientation = 0;        // orientation-requested enum
    std::string DefaultSides;
    std::string DefaultMediaSource;
    int DefaultCopies = 0;
};

// The record of a queue's own defaults (DocumentProperties): every member the
// queue reports, with its flag; a queue that names no paper gets A4.
DEVMODE MakeDefaultDevMode(const TPrinterFacts& facts);

// The sheet of a record on a queue (rules above); A4 when neither the record
// nor the queue names a paper.
TPageSetup MakePageSetup(const DEVMODE& mode, const TPrinterFacts& facts);

} // namespace platform
