// The user code table "custom.txt": any text gives at most 256 pairs, and
// the two directions answer by the first pair that names a byte.
#include "support/decode/codepage.h"

#include "fuzz_util.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    cCUSTOMTABLE table;
    table.Parse(fuzzutil::Bytes(data, size));
    fuzzutil::Check(table.count >= 0 && table.count <= 256, "at most 256 pairs");
    for (int b = 0; b < 256; ++b) {
        const auto byte = static_cast<unsigned char>(b);
        unsigned char to = byte, from = byte;
        bool to_found = false, from_found = false;
        for (int i = 0; i < table.count; ++i) {
            if (!to_found && table.from[i] == byte) {
                to = table.to[i];
                to_found = true;
            }
            if (!from_found && table.to[i] == byte) {
                from = table.from[i];
                from_found = true;
            }
        }
        fuzzutil::Check(table.ToWindows(byte) == to, "to 1253 by the first pair");
        fuzzutil::Check(table.FromWindows(byte) == from, "from 1253 by the first pair");
    }
    return 0;
}
