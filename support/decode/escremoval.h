// The removal mode of the escape filter, built for whole print files.
//
// The filter's rules run one after the other, each over the data the rules
// before it left. In removal mode every rule only deletes bytes, so the data
// between the rules is always the original with a set of deleted bytes.
// This engine keeps it that way: it marks deleted bytes instead of
// rebuilding the data for every rule, and finds the places where a rule may
// match through an index of the first two bytes of the sequences, so a rule
// costs what it matches, not a pass over the file. Bytes that a deletion
// brings together are indexed as they meet. The line-end and control-byte
// steps then run as one pass over the bytes that are left.
//
// The result is the one the rules give applied pass by pass, byte for byte
// (support/tests/test_escstrip.cpp compares the two on random data).
#pragma once

#include "support/decode/transinfo.h"

#include <cstddef>
#include <functional>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

// Receives the output a piece at a time, in order.
using EscOutput = std::function<void(const char*, std::size_t)>;

// The rules of an escape definition made ready for removal: the three lists
// (cTRANSINFO's) and their index, which tells for every first byte and
// every first two bytes of their sequences which rules may stand there.
// The index holds tables of 64 K entries for each engine, which cost more
// to build than a small print file costs to strip: made once for a
// definition file, the rules serve every file stripped with it, on any
// thread (they never change).
class cESCRULES {
public:
    cESCRULES(std::vector<std::string> plain, std::vector<EscPrm> fixed, std::vector<EscPrm> variable);
    ~cESCRULES();
    cESCRULES(const cESCRULES&) = delete;
    cESCRULES& operator=(const cESCRULES&) = delete;

    const std::vector<std::string>& Plain() const { return plain_; }
    const std::vector<EscPrm>& Fixed() const { return fixed_; }
    const std::vector<EscPrm>& Variable() const { return variable_; }

    // The index, for the engines.
    struct cINDEX;
    const cINDEX& Index() const { return *index_; }

private:
    std::vector<std::string> plain_;
    std::vector<EscPrm> fixed_;
    std::vector<EscPrm> variable_;
    std::unique_ptr<const cINDEX> index_;
};

// StripEscapes in removal mode (marker 0), but for the placeholder text:
// one that stands in the data is left as it is.
void RemoveEscapes(std::string_view data, const cESCRULES& rules, bool drop_cr, bool cr_is_newline, unsigned char type,
                   const EscOutput& out);
std::string RemoveEscapes(std::string_view data, const cESCRULES& rules, bool drop_cr, bool cr_is_newline,
                          unsigned char type);

// The text StripFile writes, for data whose code maps byte to byte (table:
// its conversion to 1253): the filter in removal mode with lone CRs
// dropped, the result converted, the bytes that are no text dropped
// (IsNoText), every LF made CR LF and every run of CRs one CR; out gets it
// in pieces, in order. ends_with_ff tells whether the filter's output ends
// with a form feed followed by nothing above the blank. The data must hold
// no placeholder text (the caller makes sure of that; one would have to
// become a line end).
//
// Mostly this is one walk through the data with the rules, the line-end
// steps and the conversion in it; where the rules meet each other in a way
// the walk cannot vouch for, restart is called (out must then forget what
// it got) and the rules run pass by pass instead. Both give the same text.
void StripToWindows(std::string_view data, const cESCRULES& rules, bool cr_is_newline, unsigned char type,
                    const unsigned char (&table)[256], bool& ends_with_ff, const EscOutput& out,
                    const std::function<void()>& restart);

// The vector instructions the one walk of StripToWindows uses: the best the
// processor has, up to the limit set here (the tests and the benchmarks
// set it to see every kind at work). Every kind gives the same text.
enum class cSTRIPKERNEL { Plain = 0, Avx2 = 1, Avx512 = 2 };
void LimitStripKernel(cSTRIPKERNEL most);
// The kind StripToWindows takes now.
cSTRIPKERNEL StripKernel();

// The finishing of StripFile for text in 1253 already (data that was not
// converted byte by byte): the bytes that are no text dropped, every LF made
// CR LF and every run of CRs one CR.
void FinishWindowsText(std::string_view text, unsigned char type, const EscOutput& out);

// The 1253 bytes that are no text once print data of the type is in 1253:
// DEL, 0x81 to 0xA0, the soft hyphen 0xAD and the undefined 0xD2 and 0xFF
// (0x80, the euro sign, stays). Data decoded from UTF-8 or UTF-16 came
// through the code page's own characters, so there the bytes from 0x81 to
// 0xA0 that 1253 defines (typographic quotes, dashes, ellipsis, bullet, the
// no-break space and the like) are text; only the undefined ones go.
bool IsNoText(unsigned char c, unsigned char type);
