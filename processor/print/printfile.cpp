// The page composition of a print: one document printed for one print
// action on the printer's device context, or written by the printer's
// driver into an output file.
//
// This composition prints the documents of clear-text actions: every line
// of every page at the action's left and top margin and line distance, in
// the action's font. RAW actions go to the raw roads. Actions that compose
// their pages on an XML form, and PCL documents, are refused with a log
// line (the dispatch keeps their working files for a later try) until the
// composition of forms is there.
#include "processor/print/printthread.h"

#include "platform/base/text.h"
#include "platform/print/printer_dc.h"
#include "support/environ/environ.h"
#include "support/environ/profiler.h"
#include "support/forms/printdc.h"
#include "support/settings/records.h"
#include "support/text/strsplit.h"
#include "processor/folder/spoolnames.h"

#include <cmath>
#include <memory>

namespace {

// The page font of an action without a font of its own: Greek, the
// window-text colour, Arial 9 points, no style.
const char* const DEFAULT_PAGE_FONT = "161;-2147483640;Arial;9;0;0;0;0;";

// The font that the action's font text describes, made for a context of
// resolution res_y; false when the text gives none (its first part is
// empty) or the face name is too long (logged).
bool MakePageFont(const std::string& font_text, int res_y, platform::LOGFONT& out)
{
    const std::string text = font_text.empty() ? DEFAULT_PAGE_FONT : font_text;
    const std::string::size_type semicolon = text.find(';');
    const std::string first = text.substr(0, semicolon);
    if (first.empty())
        return false;
    platform::TFont font;
    cFONTTOKENS rest(semicolon == std::string::npos ? std::string() : text.substr(semicolon + 1));
    TokensToFont(font, first, rest);
    if (font.Name.size() >= static_cast<std::size_t>(platform::LF_FACESIZE)) {
        LogToEnviron("Too long font name, exceeds " + std::to_string(platform::LF_FACESIZE) + " chars.");
        return false;
    }
    out = platform::LOGFONT{};
    out.lfHeight = -static_cast<std::int32_t>(std::lround(font.Size * static_cast<double>(res_y) / 72.0));
    out.lfWeight = (font.Style & platform::fsBold) ? platform::FW_BOLD : platform::FW_NORMAL;
    out.lfItalic = (font.Style & platform::fsItalic) ? 1 : 0;
    out.lfStrikeOut = (font.Style & platform::fsStrikeOut) ? 1 : 0;
    out.lfCharSet = font.Charset;
    out.lfOutPrecision = platform::OUT_TT_PRECIS;
    platform::SetFaceName(out, font.Name);
    return true;
}

// A device coordinate in tenths of a millimetre, truncated.
int TenthsMm(int coordinate, int resolution)
{
    return resolution > 0 ? static_cast<int>(coordinate / static_cast<double>(resolution) * 254.0) : 0;
}

} // namespace

bool TPrintThread::PrintFile()
{
    cPROFILER profiler("TPrintThread::PrintFile", 1000);
    const cPRACTION& action = *Action;
    if (action.Printer.empty())
        return true;
    const std::string printer = platform::WideTo1253(action.Printer);

    if (action.RawTextInfo.Kind == cRAWTEXTINFO::RawData) {
        if (EinvoiceCopy) {
            LogLine("E-Invoice copy is not supported in raw output!");
            return false;
        }
        LogLine("About to print raw data on " + printer);
        if (Definition.Encoding == 2020)
            return print_raw_data_pdf(action.Printer, Document.FileName);
        return print_raw_data_bin(action.Printer, Document.FileName);
    }

    const bool raw_mode = action.RawTextInfo.Kind == cRAWTEXTINFO::ClearText;
    if (Definition.Encoding == 2001 || Definition.Encoding == 2002) {
        LogLine("TPrintThread::PrintFile: PCL documents cannot be printed yet; " + Document.FileName +
                " is kept for a later try");
        return false;
    }
    if (!raw_mode) {
        LogLine("TPrintThread::PrintFile: pages composed on a form cannot be printed yet; " + Document.FileName +
                " is kept for a later try");
        return false;
    }

    std::string title = Document.GetDocTitle(Form);

    // On this system a printer's margins come with its device context (the
    // queue reports them), so nothing is asked of the default printer.
    LogLine("About to reset printer data (margins, etc...)");
    cPHANDLE handle(action);
    if (!handle.Printer)
        return false;
    platform::DEVMODE mode;
    if (!ResetPrinterData(handle, mode))
        return false;

    LogLine("About to create DC");
    std::unique_ptr<platform::TPrinterDC> dc;
    const platform::DWORD created = platform::TPrinterDC::Create(action.Printer, &mode, dc);
    if (created != platform::ERROR_SUCCESS) {
        LogLine("CreateDC failed, error " + std::to_string(created));
        return false;
    }
    LogLine("CreateDC OK");

    cPRINTDC page(dc.get());
    page.ResX = dc->GetDeviceCaps(platform::LOGPIXELSX);
    page.ResY = dc->GetDeviceCaps(platform::LOGPIXELSY);
    page.OffsetX = dc->GetDeviceCaps(platform::PHYSICALOFFSETX);
    page.OffsetY = dc->GetDeviceCaps(platform::PHYSICALOFFSETY);
    platform::TRect clip;
    if (dc->GetClipBox(clip) == platform::REGION_ERROR) {
        LogLine("GetClipBox error " + std::to_string(platform::GetLastError()));
    } else {
        page.ClipBox = clip;
        Log.str("");
        Log << "LOGPIXELSX=" << page.ResX << ", LOGPIXELSY=" << page.ResY << ", PHYSICALOFFSETX=" << page.OffsetX
            << ", PHYSICALOFFSETY=" << page.OffsetY << " Canvas= " << TenthsMm(clip.left, page.ResX) << " "
            << TenthsMm(clip.top, page.ResY) << " " << TenthsMm(clip.right, page.ResX) << " "
            << TenthsMm(clip.bottom, page.ResY);
        TheEnviron->LogMessage(Log);
    }
    page.LeftMargin = action.RawTextInfo.LeftMargin;
    page.TopMargin = action.RawTextInfo.TopMargin;
    page.LineHeight = action.RawTextInfo.LineDistance;

    // The output name: the document file's name with the definition and
    // the action appended ("orvik_0000000042_3_1").
    std::string out_name = FileNamePart(Document.FileName);
    if (const std::string ext = ExtensionOf(out_name); !ext.empty())
        out_name = out_name.substr(0, out_name.size() - ext.size()) + "_" + std::to_string(DefinitionIndex) + "_" +
                   std::to_string(CopyTabNo);
    if (title.empty())
        title = out_name;
    const cANSISTRSPLIT ex_type(action.PrnExType, ";", 3);
    const std::string doc_name = platform::Trim(ex_type[0]).empty() ? out_name : title;

    cOUTPUTTARGET target;
    target.OutName = out_name;
    target.Title = title;
    if (!SelectOutputTarget(target) || !SetUpOutputFile(target))
        return false;

    if (dc->StartDoc(doc_name, target.OutputPath) <= 0) {
        LogLine("StartDoc error " + std::to_string(platform::GetLastError()));
        return false;
    }
    const std::size_t page_count = Document.Pages.size();
    if (page_count == 0) {
        LogLine("No pages defined!");
        dc->AbortDoc();
        return false;
    }

    platform::LOGFONT page_font;
    const bool has_font = MakePageFont(action.Font, page.ResY, page_font);

    // Every page that was started must be ended and the document ended for
    // the pages to reach the printer: a failure on the way is a print that
    // did not happen, and the dispatch keeps the document.
    bool printed = true;
    for (std::size_t p = 0; p < page_count; ++p) {
        LogLine("Printing page " + std::to_string(p + 1));
        if (p > 0 && dc->EndPage() <= 0) {
            Log.str("");
            Log << "EndPage() error " << platform::GetLastError() << " for " << printer << " page " << p + 1;
            TheEnviron->LogMessage(Log);
            printed = false;
            break;
        }
        if (dc->Reset(mode))
            LogLine("ResetDC OK");
        else
            LogLine("ResetDC error " + std::to_string(platform::GetLastError()));
        if (dc->StartPage() <= 0) {
            LogLine("StartPage error " + std::to_string(platform::GetLastError()));
            printed = false;
            break;
        }
        dc->SetBkMode(action.OpaqueText || raw_mode ? platform::OPAQUE : platform::TRANSPARENT);
        platform::LOGFONT previous;
        if (has_font)
            previous = dc->SelectFont(page_font);
        const TDocPage& lines = Document.Pages[p];
        for (std::size_t i = 0; i < lines.size(); ++i)
            page.DrawRawLine(static_cast<int>(i), lines[i]);
        if (has_font)
            dc->SelectFont(previous);
    }

    if (dc->PageOpen() && dc->EndPage() <= 0) {
        Log.str("");
        Log << "EndPage() error " << platform::GetLastError() << " for " << printer << " last page";
        TheEnviron->LogMessage(Log);
        printed = false;
    }
    if (!printed) {
        dc->AbortDoc();
    } else if (dc->EndDoc() <= 0) {
        LogLine("EndDoc error " + std::to_string(platform::GetLastError()));
        printed = false;
    }
    dc.reset();

    if (printed)
        FinishOutput(target);
    return printed;
}
