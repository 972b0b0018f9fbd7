/*
 * Turns the text of an escape definition file into three sorted rule lists. ReadEscFile loads the
 * bytes and ParseEscText does the work: it cuts the text into lines, splits these into tokens,
 * reads the tokens as numbers and files each usable line under its kind. The results are built in
 * local lists and swapped into the caller's only at the end, so a failure on the way leaves the
 * caller's lists as they were.
 */
#include "support/decode/transinfo.h"

#include "support/decode/filebytes.h"

#include "platform/base/text.h"

#include <algorithm>
#include <cstdint>
#include <optional>

namespace {

// A whole token read as a decimal integer: an optional sign and digits,
// nothing else; none when it is not one or does not fit.
std::optional<int> StrToInt(std::string_view s)
{
    std::size_t i = 0;
    bool negative = false;
    if (i < s.size() && (s[i] == '+' || s[i] == '-'))
        negative = s[i++] == '-';
    // An empty token or a sign alone is no number; a rule token of just "@" ends up here.
    if (i >= s.size())
        return std::nullopt;
    std::int64_t v = 0;
    for (; i < s.size(); ++i) {
        if (s[i] < '0' || s[i] > '9')
            return std::nullopt;
        v = v * 10 + (s[i] - '0');
        // The limit is one above the largest int so that -2147483648 still gets through; the
        // positive 2147483648 is turned away after the loop. Checking at each digit keeps v from
        // overflowing on long digit strings.
        if (v > 0x80000000LL)
            return std::nullopt;
    }
    if (negative)
        v = -v;
    if (v > 0x7FFFFFFFLL)
        return std::nullopt;
    return static_cast<int>(v);
}

// The file's lines as a text-mode reader with a 128-byte buffer sees them:
// CR LF reads as LF, and a line longer than 127 characters comes in pieces
// of at most 127, each of them a line of its own.
std::vector<std::string> ReadPieces(std::string_view text)
{
    constexpr std::size_t kPiece = 127;
    std::vector<std::string> pieces;
    std::string current;
    for (std::size_t i = 0; i < text.size(); ++i) {
        char c = text[i];
        // Only a CR right before an LF is dropped. A lone CR stays in the piece, where
        // ParseEscText treats it as a delimiter.
        if (c == '\r' && i + 1 < text.size() && text[i + 1] == '\n')
            continue;
        current += c;
        // A line of 130 characters with its LF comes as pieces of 127 and 3, and each is then
        // parsed as a rule of its own.
        if (c == '\n' || current.size() == kPiece) {
            pieces.push_back(std::move(current));
            current.clear();
        }
    }
    if (!current.empty())
        pieces.push_back(std::move(current));
    return pieces;
}

// For "27 40 ?3" the key is 2 + 3 = 5. ParseEscText lets no Prm below 1 into the lists, so the
// cast cannot wrap.
std::size_t SortKey(const EscPrm& e)
{
    return e.Seq.size() + static_cast<std::size_t>(e.Prm);
}

} // namespace

void SplitTokens(std::string_view text, std::string_view delimiters, std::vector<std::string>& tokens,
                 int max_count)
{
    tokens.clear();
    const std::size_t n = text.size();
    std::size_t p = text.find_first_not_of(delimiters);
    int j = 0;
    while (p != std::string_view::npos && p < n) {
        std::size_t end;
        // With max_count 2, "a b c" gives "a" and "b c": the last token runs to the end of the
        // text, delimiters included. A negative count meets this condition at the first token.
        if (max_count != 0 && j >= max_count - 1)
            end = n;
        else {
            end = text.find_first_of(delimiters, p);
            if (end == std::string_view::npos)
                end = n;
        }
        tokens.emplace_back(text.substr(p, end - p));
        ++j;
        p = end < n ? text.find_first_not_of(delimiters, end) : std::string_view::npos;
    }
}

bool ParseEscText(std::string_view file_text, std::vector<std::string>& plain, std::vector<EscPrm>& fixed,
                  std::vector<EscPrm>& variable)
{
    std::vector<std::string> new_plain;
    std::vector<EscPrm> new_fixed;
    std::vector<EscPrm> new_variable;
    std::vector<std::string> tokens;

    for (const std::string& piece : ReadPieces(file_text)) {
        SplitTokens(platform::Trim(piece), " \t\r\n", tokens);
        if (tokens.empty())
            continue;
        EscPrm entry;
        enum { PLAIN, FIXED, VARIABLE } kind = PLAIN;
        bool dropped = false;
        for (const std::string& tok : tokens) {
            // SplitTokens yields no empty tokens, so tok[0] exists.
            if (tok[0] == '?' || tok[0] == '@' || tok[0] == '#') {
                std::optional<int> n = StrToInt(std::string_view(tok).substr(1));
                if (!n || *n < 1) {
                    dropped = true;
                    break;
                }
                // "27 71 @1" arrives here with the bytes 27 and 71 in Seq, and gets Prm 1 and
                // LenByte true.
                entry.Prm = *n;
                if (tok[0] == '?') {
                    kind = FIXED;
                } else {
                    kind = VARIABLE;
                    entry.LenByte = tok[0] == '@';
                }
                break; // what follows a rule token is ignored
            }
            std::optional<int> b = StrToInt(tok);
            if (!b || *b < 0 || *b > 255) {
                dropped = true;
                break;
            }
            entry.Seq += static_cast<char>(*b);
        }
        // One bad token discards the bytes already gathered from the line, so "27 64 reset" gives
        // no rule at all.
        if (dropped)
            continue;
        switch (kind) {
        case FIXED: new_fixed.push_back(std::move(entry)); break;
        case VARIABLE: new_variable.push_back(std::move(entry)); break;
        case PLAIN: new_plain.push_back(std::move(entry.Seq)); break;
        }
    }

    // Larger keys come first. The stable sort keeps rules with equal keys in the order of the
    // file.
    auto by_key = [](const EscPrm& a, const EscPrm& b) { return SortKey(a) > SortKey(b); };
    std::stable_sort(new_fixed.begin(), new_fixed.end(), by_key);
    std::stable_sort(new_variable.begin(), new_variable.end(), by_key);
    std::stable_sort(new_plain.begin(), new_plain.end(),
                     [](const std::string& a, const std::string& b) { return a.size() > b.size(); });

    // Returning before the swaps is what keeps the caller's lists when no line was usable.
    if (new_plain.empty() && new_fixed.empty() && new_variable.empty())
        return false;
    plain.swap(new_plain);
    fixed.swap(new_fixed);
    variable.swap(new_variable);
    return true;
}

bool ReadEscFile(const std::string& path, std::vector<std::string>& plain, std::vector<EscPrm>& fixed,
                 std::vector<EscPrm>& variable)
{
    if (path.empty())
        return false;
    std::string text;
    if (!ReadFileBytes(path, text))
        return false;
    return ParseEscText(text, plain, fixed, variable);
}

// The members are the output lists themselves, so a failed load keeps the rules loaded before.
bool cTRANSINFO::LoadEscFile(const std::string& path)
{
    return ReadEscFile(path, Plain, Fixed, Variable);
}
