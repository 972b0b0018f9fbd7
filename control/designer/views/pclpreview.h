// One page of a PCL sample under the form in the drawn view: the tokens of
// the whole stream walked with a small PCL state (cursor, unit of measure,
// font, rectangle size), the text runs and filled rectangles of the chosen
// page turned into form objects placed in tenths of a millimetre, so the
// form drawing draws them.
#pragma once

#include "support/decode/pcl.h"
#include "support/forms/xmlpage.h"

#include <string>
#include <vector>

class cPRINTDC;

struct cPCLPIECE {
    cLOCALOBJ Object; // a Text (with its text) or a Rectangle
    std::string Text;
};

// Decipoints (1/720 inch) as tenths of a millimetre, halves up.
int DecipointsToTenths(long long decipoints);

// The pieces of page (from 0); form_font, when not empty, is the font the
// text starts with.
std::vector<cPCLPIECE> PclPagePieces(const std::vector<cPCLCOMMAND>& tokens, int page,
                                     const std::string& form_font);

// Draws the pieces: text with its baseline at its place, rectangles filled.
void DrawPclPieces(cPRINTDC& dc, const std::vector<cPCLPIECE>& pieces);
