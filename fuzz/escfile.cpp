// Escape definition files: any text gives rule lists in their order, every
// byte of a sequence from a number 0 to 255, every rule number at least 1;
// and the token splitter under every maximum.
#include "support/decode/transinfo.h"

#include "fuzz_util.h"

#include <string>
#include <vector>

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    const std::string text = fuzzutil::Bytes(data, size);
    std::vector<std::string> plain{"kept"};
    std::vector<EscPrm> fixed, variable;
    const bool any = ParseEscText(text, plain, fixed, variable);
    fuzzutil::Check(any || (plain.size() == 1 && plain[0] == "kept"), "a text without rules leaves the lists");
    if (any) {
        for (std::size_t i = 1; i < plain.size(); ++i)
            fuzzutil::Check(plain[i - 1].size() >= plain[i].size(), "plain sequences longest first");
        for (const auto* list : {&fixed, &variable}) {
            for (std::size_t i = 0; i < list->size(); ++i) {
                const EscPrm& e = (*list)[i];
                fuzzutil::Check(e.Prm >= 1, "rule numbers are at least 1");
                if (i > 0) {
                    const EscPrm& before = (*list)[i - 1];
                    fuzzutil::Check(before.Seq.size() + static_cast<std::size_t>(before.Prm) >=
                                        e.Seq.size() + static_cast<std::size_t>(e.Prm),
                                    "rules by decreasing sequence and number");
                }
            }
        }
    }

    // The splitter: no token is empty, none holds a delimiter unless it is
    // the last one of a limited split.
    std::vector<std::string> tokens;
    for (int max : {0, 1, 2, 3, -1}) {
        SplitTokens(text, " \t\r\n", tokens, max);
        for (std::size_t i = 0; i < tokens.size(); ++i) {
            fuzzutil::Check(!tokens[i].empty(), "no empty token");
            if (max == 0 || i + 1 < tokens.size())
                fuzzutil::Check(tokens[i].find_first_of(" \t\r\n") == std::string::npos, "tokens hold no delimiter");
        }
        if (max > 0)
            fuzzutil::Check(tokens.size() <= static_cast<std::size_t>(max), "at most max tokens");
    }
    return 0;
}
