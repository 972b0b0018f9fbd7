/*
 * Binds the barcode wrapper and the tax client at run time and publishes their entry points as
 * atomic pointers. Loading and freeing both clear the pointers before they touch the library, so
 * null means that the function is not available.
 */
#include "processor/app/runtimelibs.h"

#include "support/environ/environ.h"

std::atomic<TMaiComm2> MaiComm2{nullptr};
std::atomic<TMaiComm3> MaiComm3{nullptr};
std::atomic<TPrintBarcodeEx> PrintBarcodeEx{nullptr};

// One matching action is enough. An action with MakeBarcode 1 and Barcode39 enabled does not
// count.
bool cRUNTIMELIBS::NeedsBarcodeWrapper(const cSETTINGS& settings)
{
    for (const cIFKEYMAP& definition : settings.Maps)
        for (const cPRACTION& action : definition.Actions)
            if (action.MakeBarcode != 0 && !action.Barcode39.Enabled)
                return true;
    return false;
}

void cRUNTIMELIBS::LoadBarcodeWrapper(cENVIRON& env)
{
    std::string path = env.Settings()->BarcDllPath;
    if (path.empty())
        path = env.ExeDir;
    // Testing for empty first keeps back() off an empty string; "/opt/lib" becomes "/opt/lib/".
    if (path.empty() || path.back() != '/')
        path += '/';
    path += BARCODE_WRAPPER_LIBRARY;
    PrintBarcodeEx = nullptr;
    if (BarcodeWrapper.Load(path) != platform::ERROR_SUCCESS) {
        env.LogMessage("Could not load library: " + path);
        return;
    }
    auto entry = BarcodeWrapper.GetProc<TPrintBarcodeEx>("_print_barcodeEx");
    if (!entry) {
        env.LogMessage("Could not get proc. address for _print_barcode!");
        return;
    }
    PrintBarcodeEx = entry;
}

void cRUNTIMELIBS::LoadTaxClient(cENVIRON& env)
{
    MaiComm2 = nullptr;
    MaiComm3 = nullptr;
    if (TaxClient.Load(env.ExeDir + "/" + TAX_CLIENT_LIBRARY) != platform::ERROR_SUCCESS) {
        env.LogMessage(std::string("Could not load library: ") + TAX_CLIENT_LIBRARY);
        return;
    }
    // The two entry points are bound separately, so one that is missing leaves the other usable.
    if (auto entry = TaxClient.GetProc<TMaiComm2>("_maicomm2"))
        MaiComm2 = entry;
    else
        env.LogMessage("Could not get proc. address for _maicomm2!");
    if (auto entry = TaxClient.GetProc<TMaiComm3>("_maicomm3"))
        MaiComm3 = entry;
    else
        env.LogMessage("Could not get proc. address for _maicomm3!");
}

void cRUNTIMELIBS::FreeBarcodeWrapper()
{
    // Cleared before the library goes, so that no later read gets an address inside an unloaded
    // library.
    PrintBarcodeEx = nullptr;
    BarcodeWrapper.Free();
}

void cRUNTIMELIBS::FreeTaxClient()
{
    MaiComm2 = nullptr;
    MaiComm3 = nullptr;
    TaxClient.Free();
}
