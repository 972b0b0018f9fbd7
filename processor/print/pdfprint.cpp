// The PDF road of a print: the pages of a PDF document rendered on the
// printer through the PDF library, each on the sheet it fits.
#include "processor/print/printthread.h"

#include "platform/base/text.h"
#include "platform/fs/file.h"
#include "platform/pdf/pdf.h"
#include "platform/print/papers.h"
#include "platform/print/printer_dc.h"
#include "support/documents/pdflib.h"
#include "support/environ/environ.h"
#include "support/environ/logstream.h"

#include <algorithm>
#include <cmath>

namespace {

const char kPdfLabel[] = "TPrintThread::print_raw_data_pdf";

// Width is the short side and Height the long one in every row; GetPaperName sorts a page's sides
// the same way before comparing.
struct cISOPAPER {
    const char* Name;
    double Width;
    double Height;
};

// ISO A sizes in points, in the order they are searched.
const cISOPAPER kIsoPapers[] = {
    {"4A0", 4768, 6741}, {"2A0", 3370, 4768}, {"A0", 2384, 3370}, {"A1", 1684, 2384}, {"A2", 1191, 1684},
    {"A3", 842, 1191},   {"A4", 595, 842},    {"A5", 420, 595},   {"A6", 298, 420},   {"A7", 210, 298},
    {"A8", 147, 210},    {"A9", 105, 147},    {"A10", 74, 105},
};

// One percent of play either way, ends included: for a target of 595 points, values from 589.05 to
// 600.95 pass.
bool Within(double value, double target)
{
    return value >= 0.99 * target && value <= 1.01 * target;
}

// A page of width x height points fits a paper of paper_width x
// paper_height tenths of a millimetre, in either orientation.
bool PageFitsPaper(double width, double height, int paper_width, int paper_height)
{
    if (paper_width <= 0 || paper_height <= 0)
        return false;
    // An inch is 72 points or 254 tenths of a millimetre. An A4 page of 595 x 842 points becomes
    // about 2099 x 2970, which fits a paper of 2100 x 2970. Sorting both pairs of sides makes the
    // orientation irrelevant.
    const double small = std::min(width, height) * 254.0 / 72.0;
    const double large = std::max(width, height) * 254.0 / 72.0;
    return Within(small, std::min(paper_width, paper_height)) && Within(large, std::max(paper_width, paper_height));
}

// The action's paper in tenths of a millimetre, as its settings record
// names it; false when it names none that has a size.
bool RecordPaper(const platform::DEVMODE& mode, int& width, int& height)
{
    if (!(mode.dmFields & platform::DM_PAPERSIZE))
        return false;
    // An explicit size wins over the paper code, but only when both sides are marked and positive;
    // otherwise the code is looked up. SetDevModeFromAction marks the sides only for a page size
    // of 0.
    if ((mode.dmFields & platform::DM_PAPERLENGTH) && (mode.dmFields & platform::DM_PAPERWIDTH) &&
        mode.dmPaperLength > 0 && mode.dmPaperWidth > 0) {
        width = mode.dmPaperWidth;
        height = mode.dmPaperLength;
        return true;
    }
    platform::TPaperSize size;
    if (!platform::PaperSizeOf(mode.dmPaperSize, size))
        return false;
    width = size.Width;
    height = size.Height;
    return true;
}

// Compares just the members that the page loop may change. Both modes start as copies of the same
// action settings, so duplex, bin and copies cannot differ; a loop that varied another member per
// page would have to add it here.
bool SameSheet(const platform::DEVMODE& a, const platform::DEVMODE& b)
{
    return a.dmFields == b.dmFields && a.dmOrientation == b.dmOrientation && a.dmPaperSize == b.dmPaperSize &&
           a.dmPaperLength == b.dmPaperLength && a.dmPaperWidth == b.dmPaperWidth;
}

} // namespace

// The sides may come in either order. A page matching no row within one percent, such as 612 x 792
// points, is named "Unknown".
void TPrintThread::GetPaperName(std::string& name, double side, double other_side)
{
    const double width = std::min(side, other_side);
    const double height = std::max(side, other_side);
    for (const cISOPAPER& paper : kIsoPapers) {
        if (Within(width, paper.Width) && Within(height, paper.Height)) {
            name = paper.Name;
            return;
        }
    }
    name = "Unknown";
}

// Fills the mode with the printer's current settings, before anything of the action is applied.
// After a false answer, already logged here, the mode must not be used.
bool TPrintThread::PrepareDevmode(const std::u16string& printer_name, platform::DEVMODE& mode)
{
    const std::string printer = platform::WideTo1253(printer_name);
    std::unique_ptr<platform::TPrinter> handle;
    platform::DWORD error = platform::TPrinter::Open(printer_name, handle);
    if (error != platform::ERROR_SUCCESS) {
        Log << CLR("TPrintThread::PrepareDevmode") << "OpenPrinter failed for " << printer << ", system error "
            << error;
        TheEnviron->LogMessage(Log);
        return false;
    }
    error = handle->DocumentProperties(mode);
    if (error != platform::ERROR_SUCCESS) {
        Log << CLR("TPrintThread::PrepareDevmode") << "DocumentProperties(DM_OUT_BUFFER) failed for " << printer
            << ", system error " << error;
        TheEnviron->LogMessage(Log);
        return false;
    }
    return true;
}

// Prints the document as one or more jobs, a new one starting whenever the sheet changes. On a
// failure in the middle only the open job is cancelled; jobs of earlier runs have already been
// ended, though the answer is false.
bool TPrintThread::print_raw_data_pdf(const std::u16string& printer_name, const std::string& document)
{
    const std::string printer = platform::WideTo1253(printer_name);
    auto fail = [this](const std::string& text) {
        Log << CLR(kPdfLabel) << text;
        TheEnviron->LogMessage(Log);
        return false;
    };

    {
        // Share mode 0 makes this open fail while somebody else still holds the file, for instance
        // while it is being written. The block ends the probe's life before the library opens the
        // same file.
        platform::FileHandle probe;
        const platform::DWORD error = probe.Open(document, platform::GENERIC_READ, 0, platform::OPEN_EXISTING);
        if (error != platform::ERROR_SUCCESS)
            return fail("Could not open-lock " + document + ", error " + std::to_string(error));
    }

    const std::unique_ptr<platform::PdfLibrary> library = NewPdfLibrary();
    if (!library)
        return false;
    const int file = library->DAOpenFileReadOnly(platform::WideFrom1253(document), u"");
    if (file == 0)
        return fail("DAOpenFileReadOnly error");
    const int pages = library->DAGetPageCount(file);
    if (pages == 0)
        return fail("DAGetPageCount error");

    // The printer's own settings with the action's over them: its duplex,
    // bin and copies hold for every page, its paper for the pages it fits.
    platform::DEVMODE action_mode;
    if (!PrepareDevmode(printer_name, action_mode))
        return false;
    // Must come after PrepareDevmode, which fills the whole mode, and before RecordPaper, which
    // relies on the field marks set here.
    SetDevModeFromAction(*Action, action_mode);
    int paper_width = 0, paper_height = 0;
    const bool has_paper = RecordPaper(action_mode, paper_width, paper_height);

    // One job for each run of pages on the same sheet. A job that is not
    // ended is cancelled when its context goes.
    std::unique_ptr<platform::TPrinterDC> dc;
    platform::DEVMODE sheet;
    // Does nothing when no job is open, so the first page can call it as well. EndDoc has to come
    // before the reset, since dropping the context first would cancel the job.
    auto end_job = [&] {
        if (!dc)
            return;
        if (dc->EndDoc() <= 0) {
            Log << CLR(kPdfLabel) << "EndDoc system error " << platform::GetLastError();
            TheEnviron->LogMessage(Log);
        }
        dc.reset();
    };

    // Pages count from 1, and the library's other page calls take the reference found here, not
    // the number.
    for (int page = 1; page <= pages; ++page) {
        const int ref = library->DAFindPage(file, page);
        if (ref == 0)
            return fail("DAFindPage error");
        const int rotation = library->DAPageRotation(file, ref);
        double width = library->DAGetPageWidth(file, ref);
        double height = library->DAGetPageHeight(file, ref);
        // The remainder keeps its sign in C++: 270 gives 90 and -270 gives -90, so both tests are
        // needed to catch every quarter turn. The sides are then swapped to the page as it is
        // seen.
        if (rotation % 180 == 90 || rotation % 180 == -90)
            std::swap(width, height);
        std::string paper;
        GetPaperName(paper, height, width);

        // A fresh copy for each page, so that a substitute paper chosen for one page does not
        // carry over to the next.
        platform::DEVMODE mode = action_mode;
        // The page's own shape replaces the action's orientation; a square page counts as
        // portrait.
        mode.dmOrientation = width > height ? platform::DMORIENT_LANDSCAPE : platform::DMORIENT_PORTRAIT;
        mode.dmFields |= platform::DM_ORIENTATION;
        // A page that does not fit the action's paper goes on A3 if it is A3, and on A4 in every
        // other case, "Unknown" and larger sizes included. The custom lengths are cleared and
        // unmarked so that they do not compete with the paper code.
        if (!has_paper || !PageFitsPaper(width, height, paper_width, paper_height)) {
            mode.dmPaperSize = paper == "A3" ? platform::DMPAPER_A3 : platform::DMPAPER_A4;
            mode.dmPaperLength = mode.dmPaperWidth = 0;
            mode.dmFields &= ~(platform::DM_PAPERLENGTH | platform::DM_PAPERWIDTH);
            mode.dmFields |= platform::DM_PAPERSIZE;
        }

        // Portrait, portrait, landscape, portrait on A4 makes three jobs: pages 1 and 2, page 3,
        // page 4. The sheet holds no valid settings until the first job is created, hence the test
        // of the context first.
        if (!dc || !SameSheet(mode, sheet)) {
            end_job();
            const platform::DWORD created = platform::TPrinterDC::Create(printer_name, &mode, dc);
            if (created != platform::ERROR_SUCCESS)
                return fail("CreateDC failed for " + printer + ", system error " + std::to_string(created));
            sheet = mode;
            if (dc->StartDoc("Orvik PDF printout") <= 0) {
                // The error code is read before the context is dropped, because the clean-up may
                // overwrite it. The StartPage and EndPage failures below keep the same order.
                const platform::DWORD error = platform::GetLastError();
                dc.reset();
                return fail("StartDoc system error " + std::to_string(error));
            }
        }
        if (dc->StartPage() <= 0) {
            const platform::DWORD error = platform::GetLastError();
            dc.reset();
            return fail("StartPage system error " + std::to_string(error));
        }
        if (library->DARenderPageToDC(file, ref, 600, *dc) == 0) {
            dc.reset();
            return fail("DARenderPageToDC error");
        }
        if (dc->EndPage() <= 0) {
            const platform::DWORD error = platform::GetLastError();
            dc.reset();
            return fail("EndPage system error " + std::to_string(error));
        }
    }
    // The loop ends a job only when the sheet changes, so the last run is still open here.
    end_job();
    return true;
}
