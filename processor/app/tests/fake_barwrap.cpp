// A stand-in for the barcode wrapper with the export the processor binds.
extern "C" {

int print_barcodeEx(const char* key, void* dc, const char* data) __asm__("_print_barcodeEx");
int print_barcodeEx(const char*, void*, const char* data)
{
    return data && *data ? 1 : 0;
}
}
