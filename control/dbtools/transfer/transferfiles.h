// The temporary file of a transfer run (cTRANSF): a document's text as
// exported from the source, loaded from there into the destination's row.
// Made in the temporary folder and deleted when the object goes. (A
// document's file goes from where it is kept to the destination whole, in
// memory: support/documents/docfiles.h.)
#pragma once

#include <string>

class cTRANSF {
public:
    cTRANSF();
    ~cTRANSF();
    cTRANSF(const cTRANSF&) = delete;
    cTRANSF& operator=(const cTRANSF&) = delete;

    std::string Text; // "otx": TEXTIN
    bool Made = false;
    // Why it was not made ("GetTempFileName(otx) failed! System error 3").
    std::string Error;
};
