/*
 * Reads text, pictures and page sizes out of PDF files, with a fresh library instance for each
 * call that is gone when the call returns. Text extraction loads the document and selects its
 * pages one by one; rendering and measuring instead open the file read-only through a handle that
 * must be closed again. Error messages pass through one process-wide switch, off at the start,
 * that decides whether a box appears.
 */
#include "support/documents/pdflib.h"

#include "platform/proc/application.h"
#include "platform/fs/filefind.h"
#include "platform/base/text.h"
#include "platform/base/winerror.h"
#include "support/text/charconv.h"
#include "support/environ/msgbox.h"

#include <atomic>
#include <utility>

namespace {

// Atomic, so one thread may switch it while others report errors.
std::atomic<bool> pdf_error_boxes{false};

} // namespace

std::unique_ptr<platform::PdfLibrary> NewPdfLibrary()
{
    auto lib = std::make_unique<platform::PdfLibrary>();
    if (lib->Failed()) {
        PdfErrorBox(platform::G("Δεν μπόρεσα να φορτώσω την βιβλιοθήκη PDF, error ") +
                    std::to_string(platform::GetLastError()) + platform::G(" Ελέγξτε την εγκατάσταση!"));
        return nullptr;
    }
    return lib;
}

void PdfErrorBox(const std::string& text)
{
    if (pdf_error_boxes)
        ShowMsgBox(text, platform::MB_TOPMOST | platform::MB_ICONWARNING);
}

void PdfErrorBox(const std::u16string& text)
{
    PdfErrorBox(WideToAnsi(text));
}

void SetPdfErrorBoxes(bool on)
{
    pdf_error_boxes = on;
}

bool ExtractPdfText(const std::u16string& file, std::u16string& text, int option, int page)
{
    // Cleared first, so no old text survives a failure; a page that fails later leaves the text of
    // the pages before it in place.
    text.clear();
    if (!platform::FileExists(WideToAnsi(file)))
        return false;
    std::unique_ptr<platform::PdfLibrary> lib = NewPdfLibrary();
    if (!lib)
        return false;
    if (lib->LoadFromFile(file, u"") == 0) {
        PdfErrorBox(u"Failed to load PDF: " + file);
        return false;
    }
    if (option >= 2 && option <= 6 && lib->SetOrigin(1) != 1) {
        PdfErrorBox("Failed to set origin for PDF");
        return false;
    }
    const int count = lib->PageCount();
    // Any number other than 0 and -1 stands as given, and it is left to SelectPage to refuse it.
    // With page 0 and a document without pages the loop does not run, and the empty text counts as
    // success.
    int first = page, last = page;
    if (page == 0) {
        first = 1;
        last = count;
    } else if (page == -1) {
        first = last = count;
    }
    for (int n = first; n <= last; ++n) {
        // Callers split the text at form feeds into pages; a single page
        // after the first keeps its form feed in front.
        if (n > 1)
            text += u'\f';
        if (lib->SelectPage(n) == 0) {
            PdfErrorBox("Could not select PDF page " + std::to_string(n));
            return false;
        }
        lib->NormalizePage(0);
        std::u16string page_text = lib->GetPageText(option);
        // A form feed inside a page becomes a space, or callers would count a page too many.
        // U+0013 is the low byte of the en dash U+2013, and both become a hyphen.
        for (char16_t& c : page_text) {
            switch (c) {
            case u'\u2206': c = u'\u0394'; break;
            case u'\u2126': c = u'\u03A9'; break;
            case u'\u0013': c = u'-'; break;
            case u'\u2013': c = u'-'; break;
            case u'\f': c = u' '; break;
            default: break;
            }
        }
        text += page_text;
    }
    return true;
}

bool ExtractPdfText(const std::u16string& file, std::string& text, int option, int page)
{
    std::u16string wide;
    if (!ExtractPdfText(file, wide, option, page))
        return false;
    // Written only on success: unlike the wide version, a failure leaves the caller's text as it
    // was.
    text = WideToAnsi(wide);
    return true;
}

int RenderPdfPage(const std::u16string& file, const std::u16string& image, int page, double dpi)
{
    std::unique_ptr<platform::PdfLibrary> lib = NewPdfLibrary();
    if (!lib)
        return 0;
    const int handle = lib->DAOpenFileReadOnly(file, u"");
    if (handle == 0) {
        PdfErrorBox("Failed to open PDF");
        return 0;
    }
    int count = lib->DAGetPageCount(handle);
    if (count == 0) {
        PdfErrorBox("Failed to get number of pages");
    } else {
        const int ref = lib->DAFindPage(handle, page);
        if (ref == 0) {
            PdfErrorBox("Failed to find page");
            // Turns the answer into a failure: page 5 of a 3-page document gives 0, while page 2
            // gives 3.
            count = 0;
        } else {
            // The picture's own success does not change the answer: a
            // document that opens and has the page gives its page count.
            lib->DARenderPageToFile(handle, ref, 0, dpi, image);
        }
    }
    lib->DACloseFile(handle);
    return count;
}

bool GetPdfPageSize(const std::u16string& file, double& first, double& second, int& page_count)
{
    std::unique_ptr<platform::PdfLibrary> lib = NewPdfLibrary();
    if (!lib)
        return false;
    const int handle = lib->DAOpenFileReadOnly(file, u"");
    if (handle == 0)
        return false;
    bool ok = false;
    page_count = lib->DAGetPageCount(handle);
    if (page_count != 0) {
        const int ref = lib->DAFindPage(handle, 1);
        if (ref != 0) {
            // The remainder is 90 for both 90 and 270, and 0 for 0 and 180; a negative angle keeps
            // its sign, hence the two tests below.
            const int rotation = lib->DAPageRotation(handle, ref) % 180;
            first = lib->DAGetPageHeight(handle, ref);
            second = lib->DAGetPageWidth(handle, ref);
            // A quarter turn exchanges the sides: a height of 842 and a width of 595 come out as
            // first 595 and second 842.
            if (rotation == 90 || rotation == -90)
                std::swap(first, second);
            ok = true;
        }
    }
    lib->DACloseFile(handle);
    return ok;
}

namespace {

// Greek capital delta, capital omega and small mu, each with the sign that
// looks like it (increment, ohm, micro).
constexpr std::pair<char16_t, char16_t> kGreekLookalikes[] = {
    {u'\u0394', u'\u2206'}, {u'\u03A9', u'\u2126'}, {u'\u03BC', u'\u00B5'}};

// Replaces every letter by its sign (to_signs) or every sign by its letter.
void SwapLookalikes(std::u16string& text, bool to_signs)
{
    for (char16_t& c : text) {
        for (const auto& [letter, sign] : kGreekLookalikes) {
            if (c == (to_signs ? letter : sign)) {
                c = to_signs ? sign : letter;
                break;
            }
        }
    }
}

} // namespace

// FixGreekLookalikes does not fully undo this: a sign that was in the text beforehand also comes
// back as a letter.
void MapGreekForPdf(std::u16string& text)
{
    SwapLookalikes(text, true);
}

void FixGreekLookalikes(std::u16string& text)
{
    SwapLookalikes(text, false);
}
