// The raw text view's two checks of a form over its sample: text that no
// Source field reads, and Source fields on one line that read the same
// characters.
#pragma once

#include "support/forms/docpages.h"
#include "support/forms/xmlpage.h"

#include <string>
#include <vector>

// The first unprocessed character of one line: page from 1, line and
// column from 1, and the rest of the line from that character.
struct cUNPROCESSED {
    int Page = 0;
    int Line = 0;
    int Col = 0;
    std::string Rest;
};

// One row per line that holds a non-blank character no Source field covers
// (a form without objects covers everything).
std::vector<cUNPROCESSED> FindUnprocessedText(const cXMLPAGEDATA& form, const TDocPages& pages);

// Whether two Source fields on the same line read a common column.
bool ObjectsOverlap(const cOBJECT& a, const cOBJECT& b);

// One row of the overlap list: the object and the characters it reads on
// the current page.
struct cOVERLAPROW {
    std::int32_t Id = 0;
    std::string Text;
};
// For each Source field A (list order) that overlaps a later one on its
// line: a row for A, then one for every later B that overlaps it.
std::vector<cOVERLAPROW> FindOverlaps(const cXMLPAGEDATA& form, const TDocPage& current_page);
