// The two text splitters of TTeskFunction.
#include "package/function/teskfunction.h"

namespace {

struct Delimiters {
    const std::string& set;
    bool operator()(char c) const { return set.find(c) != std::string::npos; }
};

// Appends the piece that starts at i (up to the next delimiter or the end)
// and returns where it ends.
std::size_t AppendPiece(const std::string& text, std::size_t i, const Delimiters& is_delimiter,
                        std::deque<std::string>& out)
{
    std::size_t end = i;
    while (end < text.size() && !is_delimiter(text[end]))
        ++end;
    out.push_back(text.substr(i, end - i));
    return end;
}

} // namespace

void TTeskFunction::AnsiSplit(const std::string& text, const std::string& delimiters, std::deque<std::string>& out,
                              int max_pieces)
{
    out.clear();
    const Delimiters is_delimiter{delimiters};
    const std::size_t length = text.size();
    std::size_t i = 0;
    while (i < length && is_delimiter(text[i]))
        ++i;
    while (i < length) {
        if (max_pieces != 0 && static_cast<long>(out.size()) >= static_cast<long>(max_pieces) - 1) {
            out.push_back(text.substr(i));
            break;
        }
        i = AppendPiece(text, i, is_delimiter, out);
        while (i < length && is_delimiter(text[i]))
            ++i;
    }
}

void TTeskFunction::AnsiSplit2(const std::string& text, const std::string& delimiters,
                               std::deque<std::string>& out, int max_pieces)
{
    out.clear();
    const Delimiters is_delimiter{delimiters};
    const std::size_t length = text.size();
    long counted = 0;
    std::size_t i = 0;
    while (i < length) {
        if (max_pieces != 0 && counted >= static_cast<long>(max_pieces) - 1) {
            out.push_back(text.substr(i));
            break;
        }
        i = AppendPiece(text, i, is_delimiter, out);
        ++counted;
        if (i < length) {
            // The first delimiter ends the piece; each further one of the
            // same run stands for an empty piece.
            ++i;
            while (i < length && is_delimiter(text[i])) {
                out.emplace_back();
                ++i;
            }
        }
    }
}
