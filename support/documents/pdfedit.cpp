/*
 * Changes a PDF by loading it, working on it in memory and saving it under its own name as the
 * last step. The steps work on what the library has selected at that moment, so each selection
 * must come before the calls that rely on it.
 */
#include "support/documents/pdfedit.h"

#include "support/documents/pdflib.h"

#include <exception>

bool DrawImageIntoPdf(const std::u16string& pdf_file, const std::u16string& image_file, bool transparent,
                      double left, double top, double height)
{
    std::unique_ptr<platform::PdfLibrary> lib = NewPdfLibrary();
    if (!lib)
        return false;
    try {
        if (!lib->LoadFromFile(pdf_file, u"")) {
            PdfErrorBox(u"Failed to load PDF: " + pdf_file);
            return false;
        }
        if (!lib->AddImageFromFile(image_file, transparent ? 6 : 0)) {
            PdfErrorBox(u"Failed to load image: " + image_file);
            return false;
        }
        // Both sizes belong to the image just added; a zero h must not reach the division below.
        const int w = lib->ImageWidth();
        const int h = lib->ImageHeight();
        if (w == 0 || h == 0) {
            PdfErrorBox(u"Zero size image: " + image_file);
            return false;
        }
        lib->SelectPage(lib->PageCount());
        lib->NormalizePage(0);
        lib->SetOrigin(1);
        // An image of 400 by 200 pixels at height 50 becomes 400 * 50 / 200 = 100 points wide.
        const double width = static_cast<double>(w) * height / static_cast<double>(h);
        if (!lib->DrawImage(left, top, width, height)) {
            PdfErrorBox(u"Could not draw image into: " + pdf_file);
            return false;
        }
        return lib->SaveToFile(pdf_file) != 0;
    } catch (const std::exception& e) {
        PdfErrorBox(std::string(e.what()));
        return false;
    }
}

bool MergePdfDocuments(const std::u16string& master_file, const std::u16string& other_file)
{
    std::unique_ptr<platform::PdfLibrary> lib = NewPdfLibrary();
    if (!lib)
        return false;
    if (!lib->LoadFromFile(master_file, u"")) {
        PdfErrorBox(u"Failed to load PDF: " + master_file);
        return false;
    }
    // Read before the second load, which makes the other document the selected one.
    const int master = lib->SelectedDocument();
    if (!lib->LoadFromFile(other_file, u"")) {
        PdfErrorBox(u"Failed to load PDF: " + other_file);
        return false;
    }
    const int other = lib->SelectedDocument();
    // The pages are appended to the selected document, so without this step the merge would not go
    // into the master.
    if (!lib->SelectDocument(master)) {
        PdfErrorBox(std::string("Could not select master document"));
        return false;
    }
    if (!lib->MergeDocument(other)) {
        PdfErrorBox(std::string("Could not merge document"));
        return false;
    }
    return lib->SaveToFile(master_file) != 0;
}
