// String splitting and the word helpers: the parts of a split join back to
// the text, versions compare both ways alike, words normalise in place.
#include "support/text/strsplit.h"
#include "support/text/strutil.h"

#include "fuzz_util.h"

#include <string>
#include <vector>

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    const std::string text = fuzzutil::Bytes(data, size);
    for (const char* seps : {";", "._-", ",;\t"}) {
        for (int min : {0, 1, 4}) {
            cANSISTRSPLIT parts(text, seps, min);
            fuzzutil::Check(parts.Count() >= static_cast<unsigned>(min), "at least the minimum of parts");
            fuzzutil::Check(parts[parts.Count()].empty(), "past the last part comes the empty text");
            // Without NUL bytes, the parts joined by their separators give
            // the text back (the separators are the bytes between them).
            if (min == 0 && text.find('\0') == std::string::npos && !text.empty()) {
                std::size_t length = 0;
                for (unsigned i = 0; i < parts.Count(); ++i)
                    length += parts[i].size();
                fuzzutil::Check(length + parts.Count() - 1 == text.size(), "parts and separators make the text");
            }
        }
    }
    const std::size_t half = size / 2;
    const std::string a = text.substr(0, half), b = text.substr(half);
    fuzzutil::Check(CompareVersions(a, b) == -CompareVersions(b, a), "versions compare both ways alike");
    std::string word = text;
    word.push_back('\0');
    NormalizeWord(word.data());
    EncodePassword(text);
    EndsWithText(a, b);
    return 0;
}
