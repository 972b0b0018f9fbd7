// Fiscal signature lines in a document's bytes: whatever the bytes, the line
// found is one that a signing device prints, found where it stands, and
// without its blanks it names files only as a device's signature would.
#include "processor/fiscal/signature.h"

#include "fuzz_util.h"

#include <algorithm>
#include <string>

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    const std::string text = fuzzutil::Bytes(data, size);
    const std::string line = FindSig(text);
    if (line.empty())
        return 0;
    fuzzutil::Check(line.size() == SIGNATURE_LINE_LENGTH, "a line of 77 characters");
    fuzzutil::Check(text.find(line) != std::string::npos, "the line stands in the text");
    std::string signature = line;
    signature.erase(std::remove(signature.begin(), signature.end(), ' '), signature.end());
    fuzzutil::Check(signature.size() == SIGNATURE_LENGTH, "73 characters without its blanks");
    fuzzutil::Check(IsPathSignature(signature), "a found signature may name files");
    fuzzutil::Check(DeviceSerial(signature).size() == 11, "an 11-character serial");
    fuzzutil::Check(signature.find_first_of("/\\.") == std::string::npos, "no separator or dot");
    return 0;
}
