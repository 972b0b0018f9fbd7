// A library for the run-time loading tests: exports under the names a
// Windows build gives its C functions, leading underscore included.
extern "C" {

int dll_initialize(int value) __asm__("_dll_initialize");
int dll_initialize(int value) { return value + 1; }

int std_dll_initialize(int value) __asm__("std_dll_initialize");
int std_dll_initialize(int value) { return value + 2; }

}
