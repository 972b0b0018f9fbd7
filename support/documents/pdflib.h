// PDF library instances, PDF error boxes, page text, page pictures and page
// sizes: how the programs reach PDF files.
#pragma once

#include "platform/pdf/pdf.h"

#include <memory>
#include <string>

// A new library instance owned by the caller, or none when the library
// cannot be made ready (the reason then went to PdfErrorBox).
std::unique_ptr<platform::PdfLibrary> NewPdfLibrary();

// Shows a PDF failure in a topmost warning box while the error boxes are
// switched on; does nothing otherwise. Text is 1253 (or UTF-16).
void PdfErrorBox(const std::string& text);
void PdfErrorBox(const std::u16string& text);
// One switch for the whole process, off when it starts.
void SetPdfErrorBoxes(bool on);

// The text of page `page` of a PDF (0 all pages, -1 the last page), read
// with text option `option` of the library. Pages after the first are
// preceded by one form feed (also a single page n > 1); form feeds within a
// page become blanks, U+2206 and U+2126 become Greek capital delta and
// omega, U+0013 and U+2013 become "-". False for a missing file, a file that
// does not load, or a page that cannot be selected.
bool ExtractPdfText(const std::u16string& file, std::u16string& text, int option, int page);
// The same as 1253 text, assigned only on success.
bool ExtractPdfText(const std::u16string& file, std::string& text, int option, int page);

// Renders page `page` as a BMP picture at `dpi`; returns the document's page
// count, or 0 when the file does not open or has no such page.
int RenderPdfPage(const std::u16string& file, const std::u16string& image, int page, double dpi);

// The first page's height (first) and width (second) in points, exchanged
// when that page is turned by 90 degrees either way, and the page count.
bool GetPdfPageSize(const std::u16string& file, double& first, double& second, int& page_count);

// Greek capital delta and omega and small mu where a single-byte text
// converted to wide text left their look-alike signs (U+2206 increment,
// U+2126 ohm, U+00B5 micro): the text drawn into a PDF then holds the Greek
// letters, and its words are found by their Greek spelling.
void FixGreekLookalikes(std::u16string& text);

// Greek capital delta and omega and small mu as the look-alike signs
// (U+2206, U+2126, U+00B5) that text drawn into PDFs uses; ExtractPdfText
// maps delta and omega back.
void MapGreekForPdf(std::u16string& text);
