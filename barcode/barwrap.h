/* The barcode library's exports as its callers bind them: the library is
 * loaded at run time and each function looked up by the name given here
 * (leading underscore included). Texts are zero-terminated code page 1253;
 * a key is a registry path under HKEY_LOCAL_MACHINE holding "MRV_" values,
 * null for the library's own settings. The "std_" twins take the same
 * arguments. */
#ifndef ORVIK_BARCODE_BARWRAP_H
#define ORVIK_BARCODE_BARWRAP_H

#include "platform/gfx/dc_c.h"

#ifdef __cplusplus
extern "C" {
#endif

/* "_dll_initialize": the library's settings come from key (loaded now). */
typedef void (*barwrap_dll_initialize_fn)(const char* key);
/* "_setup_UI": the setup dialog of the library's settings; 1. */
typedef int (*barwrap_setup_UI_fn)(void);
/* "_setup_UIEs": the fixed set-up dialog of the spooler's settings n; 1. */
typedef int (*barwrap_setup_UIEs_fn)(int n);
/* "_show_about": what draws the symbols. */
typedef void (*barwrap_show_about_fn)(void);
/* "_print_barcode": the library's settings, one symbol on the printer's
 * device context (null: a job of its own); 1 drawn, 0 not. */
typedef int (*barwrap_print_barcode_fn)(orvik_dc* printer, const char* text);
/* "_print_barcodeEx": the settings of key, one symbol on dc (null: a job
 * of its own); 1 drawn, 0 not. "_print_barcodeEx2": up to 15 symbols. */
typedef int (*barwrap_print_barcodeEx_fn)(const char* key, orvik_dc* dc, const char* text);
/* "_make_barcodeEx2": image files at the resolution of the printer named
 * (null: the library's current printer) in the settings' output folder,
 * frame bitmaps named with prefix; the number of files, 0 on failure. */
typedef int (*barwrap_make_barcodeEx2_fn)(const char* key, const char* printer, const char* prefix,
                                          const char* text);

#ifdef __cplusplus
}
#endif

#endif
