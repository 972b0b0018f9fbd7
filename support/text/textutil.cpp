/*
 * Three independent helpers work on byte strings: one measures a text without its trailing white
 * space, one parses a decimal number the same way under any locale, and one moves the last two
 * words of a line to given columns. They call none of each other and keep no state but a cached
 * locale. Only the last changes its caller's buffer, and it keeps the line's length.
 */
#include "support/text/textutil.h"

#include "platform/base/text.h"

#include <clocale>
#include <cstdlib>
#include <cstring>
#include <string>

int TrimmedLength(const char* text)
{
    if (!text)
        return 0;
    int n = static_cast<int>(std::strlen(text));
    // n stays above 0 and the byte tested is never the NUL, which strchr would find as the end of
    // its own list. A text of blanks alone gives 0.
    while (n > 0 && std::strchr(" \t\n\v\f\r", text[n - 1]))
        --n;
    return n;
}

double StrToDouble(const std::string& text)
{
    std::string s = text;
    for (auto& c : s)
        if (c == ',')
            c = '.';
    // The conversion must use "." whatever the process's locale says.
    static locale_t c_locale = newlocale(LC_NUMERIC_MASK, "C", nullptr);
    return strtod_l(s.c_str(), nullptr, c_locale);
}

void AlignLastTwoWords(char* line, int c1, int c2)
{
    // Columns count from 1: a column below it would move the words in
    // front of the line.
    if (!line || c1 < 1 || c2 < 1)
        return;
    int L = static_cast<int>(std::strlen(line));
    while (L > 0 && line[L - 1] == ' ')
        --L;
    if (L < c2)
        return;

    // W1 and W2 become the 0-based starts of the last word and the one before it, found by walking
    // back from the end. For "name   12   34" they are 12 and 7.
    int W1 = 0;
    int W2 = 0;
    int i = L - 2;
    while (i >= 0 && line[i] != ' ')
        --i;
    if (i >= 0) {
        W1 = i + 1;
        while (i >= 0 && line[i] == ' ')
            --i;
        while (i >= 0 && line[i] != ' ')
            --i;
        if (i >= 0)
            W2 = i + 1;
    }
    // Both words must move left, or nothing is touched. A W2 of 0, which also stands for no such
    // word, fails here because c1 is at least 1.
    if (!(W2 + 1 > c1 && W1 + 1 > c2))
        return;

    // P: the first non-blank byte of the line before W2 (0 when none).
    int P = 0;
    while (P < W2 && line[P] == ' ')
        ++P;
    if (P == W2)
        P = 0;
    if (P < W2) {
        const int R = c1 - 1 - P;
        std::string text = platform::Trim(std::string(line + P, static_cast<std::size_t>(W2 - P)));
        if (static_cast<int>(text.size()) > R) {
            // Each pass turns every pair of blanks into one, so a run of four takes two passes to
            // become one. It stops as soon as the text fits the R bytes in front of column c1.
            while (static_cast<int>(text.size()) > R && text.find("  ") != std::string::npos) {
                std::string squeezed;
                for (std::size_t k = 0; k < text.size(); ++k) {
                    if (text[k] == ' ' && k + 1 < text.size() && text[k + 1] == ' ') {
                        squeezed += ' ';
                        ++k;
                    } else {
                        squeezed += text[k];
                    }
                }
                text = squeezed;
            }
            if (static_cast<int>(text.size()) < R)
                text.append(static_cast<std::size_t>(R) - text.size(), ' ');
            // Trimming and squeezing only shorten it, so it stays in front
            // of the word that follows.
            std::memcpy(line + P, text.data(), text.size());
        }
    }
    // This word moves first, since the last word's new place may overlap its old one. With c1 = 6
    // and c2 = 10, "name   12   34" becomes "name 12  34" and three blanks. The ranges can
    // overlap, hence memmove.
    if (c1 - 1 < W2 && W2 < W1) {
        const int dst = c1 - 1;
        const int len = W1 - W2;
        std::memmove(line + dst, line + W2, static_cast<std::size_t>(len));
        std::memset(line + dst + len, ' ', static_cast<std::size_t>(W2 - dst));
    }
    if (c2 - 1 < W1 && W1 < L - 1) {
        const int dst = c2 - 1;
        const int len = L - W1;
        std::memmove(line + dst, line + W1, static_cast<std::size_t>(len));
        std::memset(line + dst + len, ' ', static_cast<std::size_t>(W1 - dst));
    }
}
