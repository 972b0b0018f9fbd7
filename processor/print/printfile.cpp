// The page composition of a print: one document printed for one print
// action on the printer's device context, or written by the printer's
// driver into an output file.
//
// RAW actions go to the raw roads. Every other document is composed page
// by page: the document's own lines (clear-text actions), the objects of
// the action's XML form with the fields cut from the lines, the PCL text of
// PCL documents, the data barcodes and the Id barcode, and on the last
// page the e-invoicing mark and the two QR codes (processor/compose/).
//
// A page that cannot be started or ended, or a document that cannot be
// ended, is a print that did not happen: the spool document is dropped and
// the run answers false, so that the dispatch keeps the working file and
// tries it again, instead of taking an incomplete print for a done one.
#include "processor/print/printthread.h"

#include "platform/base/text.h"
#include "platform/print/printer_dc.h"
#include "processor/app/runtimelibs.h"
#include "processor/compose/barcodedata.h"
#include "processor/compose/einvmark.h"
#include "processor/compose/formobjects.h"
#include "processor/compose/idbarcode.h"
#include "processor/compose/pagefont.h"
#include "processor/folder/spoolnames.h"
#include "support/decode/pcl.h"
#include "support/environ/environ.h"
#include "support/environ/profiler.h"
#include "support/forms/printdc.h"
#include "support/settings/records.h"
#include "support/text/strsplit.h"

#include <cmath>
#include <memory>

namespace {

// A device coordinate in tenths of a millimetre, truncated.
int TenthsMm(int coordinate, int resolution)
{
    return resolution > 0 ? static_cast<int>(coordinate / static_cast<double>(resolution) * 254.0) : 0;
}

// The output name: the document file's name without folder and extension,
// with the definition and the action appended ("orvik_0000000042_3_1"); a
// name without "." stays as it is.
std::string OutputName(const std::string& document, std::int32_t definition_index, std::int32_t copy_tab_no)
{
    std::string name = ExtractFileName(document);
    const std::string::size_type dot = name.rfind('.');
    if (dot == std::string::npos)
        return name;
    return name.substr(0, dot) + "_" + std::to_string(definition_index) + "_" + std::to_string(copy_tab_no);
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

    const bool pcl_mode = Definition.Encoding == 2001 || Definition.Encoding == 2002;
    std::string title = Document.GetDocTitle(Form);

    LogLine("About to reset printer data (margins, etc...)");
    ResetPrinterMargins();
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
    const bool raw_mode = action.RawTextInfo.Kind == cRAWTEXTINFO::ClearText;
    if (raw_mode) {
        page.LeftMargin = action.RawTextInfo.LeftMargin;
        page.TopMargin = action.RawTextInfo.TopMargin;
        page.LineHeight = action.RawTextInfo.LineDistance;
    }

    const std::string out_name = OutputName(Document.FileName, DefinitionIndex, CopyTabNo);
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
        DropOutputDescription(target);
        return false;
    }

    platform::TFont pcl_font;
    std::size_t page_count = Document.Pages.size();
    if (pcl_mode) {
        if (!action.Font.empty())
            StrToFont(pcl_font, action.Font);
        page_count = static_cast<std::size_t>(CountPageEjects(PclCommands));
    }
    if (page_count == 0) {
        LogLine("No pages defined!");
        NoPages = true;
        dc->AbortDoc();
        DropOutputDescription(target);
        return false;
    }

    platform::LOGFONT page_font;
    const bool has_font = MakePageFont(action.Font, page.ResY, page_font);

    const TDrawBarcodeEx wrapper = PrintBarcodeEx.load();
    const std::string wrapper_key = BarcodeWrapperKey(TheEnviron->RegBase, Definition.Id, action.Aname);
    TBarcodePieces barcode_data;
    auto draw_data_barcodes = [&] {
        if (!barcode_data.empty())
            DrawDataBarcodes(page, action, barcode_data, wrapper_key, wrapper);
    };
    const bool id_barcode = action.Barcode128.Enabled && !Document.MyBarcodeX.empty();

    cFORMPAGE form_page;
    form_page.Form = &Form;
    form_page.FormFile = FormFile;
    form_page.PageCount = static_cast<int>(page_count);
    form_page.RawMode = raw_mode;

    bool printed = true;
    for (std::size_t p = 0; p < page_count; ++p) {
        const bool last = p + 1 == page_count;
        LogLine("Printing page " + std::to_string(p + 1));
        if (action.MakeBarcode == 2 || action.MakeBarcode == 3)
            barcode_data.clear();
        if (p > 0 && dc->EndPage() <= 0) {
            Log.str("");
            Log << "EndPage() error " << platform::GetLastError() << " for " << printer << " page " << p + 1;
            TheEnviron->LogMessage(Log);
            printed = false;
            break;
        }
        // The new settings apply from this page on. The printing layer
        // answers at once (a CUPS job takes its options at its start), so
        // a printer still busy with the page before never asks for a wait.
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

        // In PCL mode the pages are the PCL pages: the document's text may
        // have fewer, and those past its end have no lines.
        const TDocPage* lines = p < Document.Pages.size() ? &Document.Pages[p] : nullptr;
        if (raw_mode && lines)
            for (std::size_t i = 0; i < lines->size(); ++i)
                page.DrawRawLine(static_cast<int>(i), (*lines)[i]);
        form_page.Lines = lines;
        form_page.PageNumber = static_cast<int>(p + 1);
        DrawFormObjects(page, form_page, barcode_data);
        if (pcl_mode)
            pclDataPrint(page, pcl_font, static_cast<int>(p), PclCommands);
        if (action.MakeBarcode == 2 || (action.MakeBarcode == 3 && last))
            draw_data_barcodes();
        if (has_font)
            dc->SelectFont(previous);

        if (id_barcode && (action.MakeBarcode == 2 || ((action.MakeBarcode == 1 || action.MakeBarcode == 3) && last)))
            DrawIdBarcode(page, action.Barcode128, Document.MyBarcodeX);
        if (last) {
            if (!Document.MarkMsg.empty() && action.MyMarkPrint)
                DrawMyMark(page, action, Document);
            if (!Document.QrCode.empty() && action.QrCodeWidth > 0)
                DrawFhmQRcode(page, action, Document);
            if (!Document.MyData.empty() && action.MyQrCodeWidth > 0)
                DrawMyQRcode(page, action, Document);
        }
    }

    if (printed) {
        if (action.MakeBarcode == 1)
            draw_data_barcodes();
        if (dc->PageOpen() && dc->EndPage() <= 0) {
            Log.str("");
            Log << "EndPage() error " << platform::GetLastError() << " for " << printer << " last page";
            TheEnviron->LogMessage(Log);
            printed = false;
        }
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
    else
        DropOutputDescription(target);
    return printed;
}
