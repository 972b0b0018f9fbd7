// Escape stripping and conversion of print data: the filter gives, in both
// modes, what its steps give taken literally; StripFile gives the filter's
// output converted and finished the same way, whichever vector
// instructions it takes; the code-page converters take any bytes of any
// type.
//
// Input: one options byte (bits 0-3 the encoding type, 4 drop lone CRs,
// 5 lone CRs end lines, 6 marking mode), the text of a definition file up
// to the first NUL byte, then the print data.
#include "support/decode/codepage.h"
#include "support/decode/escremoval.h"
#include "support/decode/escstrip.h"
#include "support/decode/transinfo.h"

#include "escliteral.h"
#include "fuzz_util.h"

#include <string>

extern "C" int LLVMFuzzerInitialize(int*, char***)
{
    fuzzutil::Scratch();
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* bytes, std::size_t size)
{
    if (size < 1)
        return 0;
    const unsigned options = bytes[0];
    const std::string rest = fuzzutil::Bytes(bytes + 1, size - 1);
    const std::size_t nul = rest.find('\0');
    const std::string rules = nul == std::string::npos ? rest : rest.substr(0, nul);
    const std::string data = nul == std::string::npos ? std::string() : rest.substr(nul + 1);
    const auto type = static_cast<unsigned char>((options & 0x0F) % 10);
    const bool drop_cr = options & 0x10;
    const bool cr_is_newline = options & 0x20;
    const bool marking = options & 0x40;

    cTRANSINFO t;
    const bool any = ParseEscText(rules, t.Plain, t.Fixed, t.Variable);
    const unsigned char marker = marking ? ChooseMarkerByte(data) : 0;
    const std::string got = StripEscapes(data, t.Plain, t.Fixed, t.Variable, marker, drop_cr, cr_is_newline, type);
    fuzzutil::Check(got == escliteral::Literal(data, t, marker, drop_cr, cr_is_newline, type),
                    "the filter gives what its steps give");

    // The file conversion, through real files, with one of the kinds of
    // vector instructions (the processor may lack the one asked for).
    LimitStripKernel(static_cast<cSTRIPKERNEL>(size % 3));
    const std::string in = fuzzutil::WriteFile("capture.prn", reinterpret_cast<const std::uint8_t*>(data.data()),
                                               data.size());
    const std::string esc = fuzzutil::WriteFile("rules.esc", reinterpret_cast<const std::uint8_t*>(rules.data()),
                                                rules.size());
    std::string out = fuzzutil::Path("capture.txt");
    bool ff = false;
    fuzzutil::Check(StripFile(t, in, out, esc, ff, type, cr_is_newline), "StripFile converts a readable file");
    std::string written;
    {
        std::ifstream f(out, std::ios::binary);
        written.assign(std::istreambuf_iterator<char>(f), std::istreambuf_iterator<char>());
    }
    const std::string want =
        any ? escliteral::Finish(escliteral::Literal(data, t, 0, true, cr_is_newline, type), type) : data;
    fuzzutil::Check(written == want, "StripFile gives the filter's output converted and finished");

    // The converters, both ways, string and buffer forms.
    std::string text = data;
    ConvertToWindows(text, type);
    ConvertFromWindows(text, type);
    std::string buffer = data;
    ConvertBufToWindows(buffer.data(), static_cast<int>(buffer.size()), type);
    fuzzutil::Check(buffer.size() == data.size(), "the buffer form keeps the length");
    return 0;
}
