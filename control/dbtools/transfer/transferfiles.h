// The three temporary files of a transfer run (cTRANSF): a document's
// text, its file as exported from the source, and the file that goes to
// the destination catalog. Made in the temporary folder, each with a
// prefix of its own; all three are deleted when the object goes.
#pragma once

#include <string>

class cTRANSF {
public:
    cTRANSF();
    ~cTRANSF();
    cTRANSF(const cTRANSF&) = delete;
    cTRANSF& operator=(const cTRANSF&) = delete;

    std::string Text; // "otx": TEXTIN
    std::string File; // "opd": PDFOUT
    std::string Out;  // "ocp": the copy for the destination catalog
    bool Made = false;
    // Why they were not made ("GetTempFileName(otx) failed! System error 3").
    std::string Error;
};
