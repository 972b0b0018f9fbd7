// PDF loading and text: any file loads or is refused, and a loaded one
// gives its page sizes and the text of its pages in every reading order.
#include "platform/base/text.h"
#include "support/documents/pdflib.h"

#include "fuzz_util.h"

#include <string>

extern "C" int LLVMFuzzerInitialize(int*, char***)
{
    fuzzutil::Scratch();
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    const std::u16string file = platform::WideFromUtf8(fuzzutil::WriteFile("input.pdf", data, size));
    double first = 0, second = 0;
    int pages = 0;
    if (!GetPdfPageSize(file, first, second, pages))
        return 0;
    fuzzutil::Check(pages >= 1, "a loaded document has pages");
    for (int option : {3, 7}) {
        std::u16string all;
        if (ExtractPdfText(file, all, option, 0)) {
            std::u16string last;
            ExtractPdfText(file, last, option, -1);
        }
    }
    return 0;
}
