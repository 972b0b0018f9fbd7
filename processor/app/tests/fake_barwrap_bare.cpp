// A barcode wrapper that lacks the export the processor binds.
extern "C" {

int print_barcode(const char* key, void* dc, const char* data) __asm__("_print_barcode");
int print_barcode(const char*, void*, const char*)
{
    return 0;
}
}
