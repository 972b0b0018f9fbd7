// The library's exported functions and its library-wide settings record.
#include "barcode/barwrap.h"

#include "barcode/barlog.h"
#include "barcode/mrv.h"
#include "barcode/render.h"
#include "barcode/ui/setupform.h"

#include <zint.h>

#include <mutex>
#include <string>

// The asm label makes the symbol name exactly the given string, so a run-time look-up has to ask
// for "_setup_UI" with its underscore. Default visibility keeps the name exported even in a build
// that hides symbols.
#define BARWRAP_EXPORT(name) __asm__(name) __attribute__((visibility("default")))

namespace {

// The library's own settings, loaded on first need and by every
// initialisation. Callers change them from one thread; printing threads
// read copies.
std::mutex global_lock;
// Starts unloaded, so the first call that needs it reads the registry. Reach it only through
// GlobalCopy and StoreGlobal, which take the lock.
cMRV global_settings;

// Returns a whole record by value, so slow work such as a dialog or a rendering runs on the copy
// without holding the lock.
cMRV GlobalCopy()
{
    std::lock_guard<std::mutex> hold(global_lock);
    return global_settings;
}

// Replaces the record in one step. Copy, change and store are locked separately, which holds
// together only while changes come from one thread.
void StoreGlobal(const cMRV& settings)
{
    std::lock_guard<std::mutex> hold(global_lock);
    global_settings = settings;
}

// The library's settings, loaded when they are not yet; a failed load
// leaves them unloaded, so the next call tries again.
cMRV LoadedGlobal()
{
    cMRV settings = GlobalCopy();
    if (!settings.loaded) {
        // Runs on the copy and outside the lock, since a key that does not open may put up a
        // message and wait for its answer.
        settings.Load();
        if (settings.loaded)
            StoreGlobal(settings);
    }
    return settings;
}

// The settings of one call: those of key, read for this call alone, or
// the library's own.
cMRV SettingsFor(const char* key)
{
    if (!key)
        return LoadedGlobal();
    cMRV settings;
    settings.key = key;
    // When the key cannot be opened, this record keeps its built-in defaults and the call goes on
    // with them. The library's own settings are not touched either way.
    settings.Load();
    return settings;
}

// Loads over the present record, not over fresh defaults: a value the new key lacks keeps what was
// there before. The result is stored even if the key did not open, so the new key name is
// remembered.
void LoadGlobalFrom(const std::string& key)
{
    cMRV settings = GlobalCopy();
    settings.key = key;
    settings.Load();
    StoreGlobal(settings);
}

// The dialog edits a copy, which is stored only when ShowSetupDialog returns true. The result is 1
// in both cases.
int RunSetupDialog()
{
    cMRV settings = GlobalCopy();
    if (ShowSetupDialog(settings))
        StoreGlobal(settings);
    return 1;
}

} // namespace

extern "C" {

// An asm label may stand on a declaration but not on a function definition, so each export is
// declared here first and defined below.
void dll_initialize(const char* key) BARWRAP_EXPORT("_dll_initialize");
void std_dll_initialize(const char* key) BARWRAP_EXPORT("std_dll_initialize");
int setup_UI() BARWRAP_EXPORT("_setup_UI");
int std_setup_UI() BARWRAP_EXPORT("std_setup_UI");
int setup_UIEs(int n) BARWRAP_EXPORT("_setup_UIEs");
void show_about() BARWRAP_EXPORT("_show_about");
void std_show_about() BARWRAP_EXPORT("std_show_about");
int print_barcode(orvik_dc* printer, const char* text) BARWRAP_EXPORT("_print_barcode");
int std_print_barcode(orvik_dc* printer, const char* text) BARWRAP_EXPORT("std_print_barcode");
int print_barcodeEx(const char* key, orvik_dc* dc, const char* text) BARWRAP_EXPORT("_print_barcodeEx");
int std_print_barcodeEx(const char* key, orvik_dc* dc, const char* text) BARWRAP_EXPORT("std_print_barcodeEx");
int print_barcodeEx2(const char* key, orvik_dc* dc, const char* text) BARWRAP_EXPORT("_print_barcodeEx2");
int std_print_barcodeEx2(const char* key, orvik_dc* dc, const char* text) BARWRAP_EXPORT("std_print_barcodeEx2");
int make_barcodeEx2(const char* key, const char* printer, const char* prefix, const char* text)
    BARWRAP_EXPORT("_make_barcodeEx2");
int std_make_barcodeEx2(const char* key, const char* printer, const char* prefix, const char* text)
    BARWRAP_EXPORT("std_make_barcodeEx2");

void dll_initialize(const char* key)
{
    LoadGlobalFrom(key ? key : kMrvDefaultKey);
}

int setup_UI()
{
    // RunSetupDialog takes its copy from the global record, so the registry values must be in it
    // before the dialog opens.
    StoreGlobal(LoadedGlobal());
    return RunSetupDialog();
}

// For n = 2 the key ends in "LeadEs\2". The fixed values are applied after loading so that they
// win over the registry, and the result stays the library's own record after the dialog closes.
int setup_UIEs(int n)
{
    LoadGlobalFrom(kMrvEsKeyPrefix + std::to_string(n));
    cMRV settings = GlobalCopy();
    ApplyEsDefaults(settings);
    StoreGlobal(settings);
    return RunSetupDialog();
}

void show_about()
{
    // The version is one number with two decimal digits each for the lower parts: 30405 would show
    // as 3.4.5.
    const int v = ZBarcode_Version();
    BarMessage("Barcode symbols are drawn by zint " + std::to_string(v / 10000) + "." +
               std::to_string(v / 100 % 100) + "." + std::to_string(v % 100));
}

int print_barcode(orvik_dc* printer, const char* text)
{
    // Null text becomes an empty string, which can still print when the settings add text before
    // or after it.
    return PrintBarcodeImages(LoadedGlobal(), printer, text ? text : "", false);
}

int print_barcodeEx(const char* key, orvik_dc* dc, const char* text)
{
    return PrintBarcodeImages(SettingsFor(key), dc, text ? text : "", false);
}

int print_barcodeEx2(const char* key, orvik_dc* dc, const char* text)
{
    return PrintBarcodeImages(SettingsFor(key), dc, text ? text : "", true);
}

int make_barcodeEx2(const char* key, const char* printer, const char* prefix, const char* text)
{
    return MakeBarcodeFiles(SettingsFor(key), printer, prefix, text ? text : "");
}

// The twins only forward, so both names of a function behave alike.
void std_dll_initialize(const char* key) { dll_initialize(key); }
int std_setup_UI() { return setup_UI(); }
void std_show_about() { show_about(); }
int std_print_barcode(orvik_dc* printer, const char* text) { return print_barcode(printer, text); }
int std_print_barcodeEx(const char* key, orvik_dc* dc, const char* text) { return print_barcodeEx(key, dc, text); }
int std_print_barcodeEx2(const char* key, orvik_dc* dc, const char* text) { return print_barcodeEx2(key, dc, text); }
int std_make_barcodeEx2(const char* key, const char* printer, const char* prefix, const char* text)
{
    return make_barcodeEx2(key, printer, prefix, text);
}

} // extern "C"
