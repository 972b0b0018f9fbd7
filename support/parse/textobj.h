// The positioned text of PDF pages as the scan models read it: one
// cTEXTOBJ per text item, a list of them per page.
//
// The PDF library's page text with option 4 gives one line per text item:
// the font in double quotes, the colour, the size, the four corners of the
// item's box and the text in double quotes, separated by commas, with the
// origin at the top left corner of the page and y growing downwards. This
// file reads that text back into items.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

struct cTEXTOBJ {
    double Left = 0;
    double Right = 0;
    double Bottom = 0; // the larger y: y grows downwards
    double Top = 0;
    double Size = 0;
    std::string Font;  // without subset prefix and style suffix
    std::string Text;
    std::int32_t Color = 0;
    std::int32_t Style = 0; // 1 bold, 2 italic, 3 both, 4 underline, 8 strike-out
};

// A document's text items: one list per page, in page order.
using cTEXTPAGES = std::vector<std::vector<cTEXTOBJ>>;

// Cuts one line into fields at the separator characters and at CR and LF.
// Text between a pair of single or of double quotes is not cut and keeps
// its quotes; no field is empty (consecutive separators count as one). The
// first field loses its enclosing double quotes (a doubled one inside
// stands for one). The list is padded with empty fields up to min_count.
void SplitCsvLine(const std::string& line, const char* separators, std::vector<std::string>& fields,
                  int min_count);

// The text between the double quotes that a field begins with, a doubled
// quote standing for one; a field that does not begin with a quote as it is.
std::string DequoteField(const std::string& field);

// One text item from one line of the option-4 text (fields counted from 1:
// font, colour, size, left, bottom, right, 7, 8, top, 10, 11, text). A line
// without the expected fields still gives an item, with what it has.
cTEXTOBJ TextObjFromLine(const std::string& line);

// The items of a whole option-4 text: pages cut at form feeds, lines at CR,
// LF or both; appended to pages.
void AppendTextObjPages(const std::string& text, cTEXTPAGES& pages);

// The items of every page of a PDF (1253 name), read with the given text
// option of ExtractPdfText; appended to pages. False when the text cannot
// be extracted (missing file, a file that is no PDF, a page that cannot be
// selected).
bool FillTextObjArray(const std::u16string& pdf, int option, cTEXTPAGES& pages);

// Removes empty pages from the front, keeping at least one page.
void DropLeadingEmptyPages(cTEXTPAGES& pages);
