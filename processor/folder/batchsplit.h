// Where a batch of documents printed as one job is cut.
//
// Business programs often print a run of invoices as one job. A batch rule
// names the words that stand on the first page of every document (on a
// given row, optionally at a given column), the page height in rows, how
// many rows of each page are kept, and where the document's identifier
// stands, so that the later pages of a document join its first page. This
// file works on the escape-removed text alone, in memory: it finds the
// lines, applies the rules and says which bytes make up each document. The
// folder thread (batch.cpp) reads and writes the files around it.
#pragma once

#include "support/settings/batchdata.h"

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

// A run of bytes of the text: its offset and length.
struct cBYTERANGE {
    std::size_t Offset = 0;
    std::size_t Length = 0;
};

// One document cut from a batch: the runs of the text that it holds, in
// order (the kept rows of each of its pages).
struct cBATCHPIECE {
    std::vector<cBYTERANGE> Ranges;
    std::size_t Size() const;
};

// Cuts text into lines: a line ends after a line feed, after the separator
// byte or after a form feed, its terminator kept; bytes after the last
// terminator form a last line. Every byte, NUL included, stays in its
// line, so the lines cover the text exactly.
std::vector<cBYTERANGE> FillBufAndLines(std::string_view text, unsigned char separator);

// Whether some rule's words occur in the captured bytes: each rule's words,
// converted from code page 1253 into the encoding type of the print data,
// are searched in order, at every start position including the one that
// ends on the last byte. The index of the first rule found, or -1.
int FindBatchWords(std::string_view captured, const std::vector<cBATCHDATA>& rules, unsigned char type);

// Splits the escape-removed text of a batch into documents with the rules,
// in the order the pieces are written: lines before the first document's
// first page make a piece of their own, every page that carries a rule's
// words starts a piece unless its identifier and words equal those of the
// page before (it then joins that piece), and what is left at the end makes
// the last piece. Only the kept rows of a page go into its piece. No piece
// when the text has no line.
std::vector<cBATCHPIECE> SplitBatch(std::string_view text, const std::vector<cBYTERANGE>& lines,
                                    const std::vector<cBATCHDATA>& rules);
