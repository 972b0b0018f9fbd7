// The component package's text helpers: the two percent decoders, form-URL
// encoding and the two splitters. Encoding decodes back; the in-place
// decoder never grows a text; splits hold only the text's bytes.
#include "package/function/teskfunction.h"

#include "fuzz_util.h"

#include <deque>
#include <string>
#include <vector>

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    const std::string text = fuzzutil::Bytes(data, size);

    fuzzutil::Check(TTeskFunction::zHTMLDecode(TTeskFunction::zHTMLEncode(text)) == text, "encoding decodes back");
    const std::string decoded = TTeskFunction::replace_hex(text);
    fuzzutil::Check(decoded.size() <= text.size(), "decoding never grows a text");
    TTeskFunction::zHTMLDecode(text);

    std::vector<char> buffer(text.begin(), text.end());
    buffer.push_back('\0');
    const std::size_t before = std::string(buffer.data()).size();
    TTeskFunction::replace_hex(buffer.data());
    fuzzutil::Check(std::string(buffer.data()).size() <= before, "the in-place decoder never grows a text");
    TTeskFunction::plus2space(buffer.data());

    // The first bytes pick the delimiters and the maximum.
    const std::string delimiters = size > 0 ? text.substr(0, 1 + data[0] % 3) : std::string(",");
    const int max_pieces = size > 1 ? data[1] % 5 : 0;
    std::deque<std::string> pieces;
    TTeskFunction::AnsiSplit(text, delimiters, pieces, max_pieces);
    std::size_t length = 0;
    for (const std::string& p : pieces)
        length += p.size();
    fuzzutil::Check(length <= text.size(), "pieces hold only the text's bytes");
    if (max_pieces > 0)
        fuzzutil::Check(pieces.size() <= static_cast<std::size_t>(max_pieces), "no more pieces than the maximum");
    TTeskFunction::AnsiSplit2(text, delimiters, pieces, max_pieces);
    length = 0;
    for (const std::string& p : pieces)
        length += p.size();
    fuzzutil::Check(length <= text.size(), "pieces hold only the text's bytes");
    return 0;
}
