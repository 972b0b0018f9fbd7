// gunzip: any file is unpacked, copied as it is when it is no gzip data,
// or refused; a refused one leaves no target behind only when it made none.
// What is packed unpacks to itself.
#include "platform/base/text.h"
#include "support/decode/gzipfile.h"

#include "fuzz_util.h"

#include <filesystem>

extern "C" int LLVMFuzzerInitialize(int*, char***)
{
    fuzzutil::Scratch();
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    const std::string in = fuzzutil::WriteFile("input.gz", data, size);
    const std::string out = fuzzutil::Path("output");
    std::filesystem::remove(out);
    const bool ok = GunzipFile(platform::WideFromUtf8(in), platform::WideFromUtf8(out));
    const bool gzip = size >= 2 && data[0] == 0x1F && data[1] == 0x8B;
    if (ok && !gzip)
        fuzzutil::Check(fuzzutil::ReadFile(out) == fuzzutil::Bytes(data, size), "data that is no gzip is copied as it is");

    // The input packed and unpacked again is itself.
    const std::string packed = fuzzutil::Path("packed.gz");
    const std::string back = fuzzutil::Path("back");
    fuzzutil::Check(GzipFile(platform::WideFromUtf8(in), platform::WideFromUtf8(packed)), "any file packs");
    fuzzutil::Check(GunzipFile(platform::WideFromUtf8(packed), platform::WideFromUtf8(back)), "a packed file unpacks");
    fuzzutil::Check(fuzzutil::ReadFile(back) == fuzzutil::Bytes(data, size), "packing and unpacking give the file back");
    return 0;
}
