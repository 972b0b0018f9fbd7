// PDF loading and text: any file loads or is refused, and a loaded one
// gives its page sizes, the text of its pages in every reading order, and
// the positioned text items that the parse folders read every PDF into
// (one list per page, whatever the items' texts hold).
#include "platform/base/text.h"
#include "support/documents/pdflib.h"
#include "support/parse/textobj.h"

#include "fuzz_util.h"

#include <string>

// Fontconfig keeps what poppler asked of it, for the fonts a PDF names
// without embedding them, in caches that live as long as the process: not
// leaks of ours.
extern "C" const char* __lsan_default_suppressions()
{
    return "leak:libfontconfig.so\n";
}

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
    cTEXTPAGES items;
    if (FillTextObjArray(file, 4, items)) {
        fuzzutil::Check(items.size() == static_cast<std::size_t>(pages), "one list of text items per page");
        DropLeadingEmptyPages(items);
        fuzzutil::Check(!items.empty(), "at least one page stays");
    }
    return 0;
}
