// The libraries the processor binds at run time: the spooler client
// ("libztaxapi.so", from the program folder), through which it reaches
// other machines' listeners, and the barcode wrapper ("libbarwrap.so",
// from BarcDllPath or the program folder), which draws the configured
// barcode symbologies. Each is loaded by its absolute path and its exports
// are bound by their exact names.
//
// The bound entry points are process-wide: the folder and print threads
// call them; they change only while those threads are stopped.
#pragma once

#include "barcode/barwrap.h"
#include "platform/proc/library.h"
#include "taxclient/ztaxapi.h"

#include <atomic>
#include <string>

struct cSETTINGS;
class cENVIRON;

// The entry points as the libraries declare them, so that a change of
// either side's signature fails the build.
using TMaiComm2 = ztax_maicomm2_fn;
using TMaiComm3 = ztax_maicomm3_fn;
using TPrintBarcodeEx = barwrap_print_barcodeEx_fn;

extern std::atomic<TMaiComm2> MaiComm2;
extern std::atomic<TMaiComm3> MaiComm3;
extern std::atomic<TPrintBarcodeEx> PrintBarcodeEx;

// The spooler client's and the barcode wrapper's file names.
inline const char* const TAX_CLIENT_LIBRARY = "libztaxapi.so";
inline const char* const BARCODE_WRAPPER_LIBRARY = "libbarwrap.so";

class cRUNTIMELIBS {
public:
    // True when some print action, in the order of the definitions and
    // their actions, prints a barcode that is not drawn as text in a
    // barcode font.
    static bool NeedsBarcodeWrapper(const cSETTINGS& settings);

    // Loads the barcode wrapper from BarcDllPath (the program folder when
    // it is empty) and binds _print_barcodeEx; failures are logged and
    // leave the entry point null.
    void LoadBarcodeWrapper(cENVIRON& env);
    // Loads the spooler client from the program folder and binds
    // _maicomm2 and _maicomm3; failures are logged and leave them null.
    void LoadTaxClient(cENVIRON& env);
    void FreeBarcodeWrapper();
    void FreeTaxClient();

    platform::Library BarcodeWrapper;
    platform::Library TaxClient;
};
