// The printers the barcode library prints on when its caller gives it no
// device context, and whose resolution its image files take.
//
// The library keeps its own current printer (the system's default printer
// until a call names another); choosing one never changes the machine's
// default printer.
#pragma once

#include "platform/gfx/dc_c.h"

#include <memory>
#include <string>

// A print job of the library's own on its current printer, with one page
// open; the page is printed when the job ends.
class cOWNJOB {
public:
    virtual ~cOWNJOB() = default;
    virtual orvik_dc* Dc() = 0;
    // Ends the page and the job; false with reason when printing failed.
    virtual bool End(std::string& reason) = 0;
};

// Starts a job on the current printer; null with reason when none can be had.
std::unique_ptr<cOWNJOB> StartOwnJob(std::string& reason);

// Makes the named printer (exact name) the library's current printer;
// false with reason when there is no such printer.
bool SelectPrinter(const std::string& name, std::string& reason);

// The horizontal resolution of the current printer in dots per inch; 0
// with reason when it cannot be had.
int CurrentPrinterResolution(std::string& reason);
