// A captured print file read for the raw viewer: its bytes as read, with
// the escape sequences marked, converted to 1253, and split into lines.
#pragma once

#include <string>
#include <vector>

// One line of the file: its first byte's offset and its length, the byte
// that ends it included.
struct cLINEDES {
    int Start = 0;
    int Len = 0;
};

// The bytes that end lines, tabs and pages in a code.
struct cLINEBREAKS {
    unsigned char Cr = 13, Lf = 10, Tab = 9, Ff = 12, Nl = 10, Le2 = 10;
};

// The source code pages of the viewer: 0 shows the bytes unconverted
// ("Source 928"), 1001 "Source ABΨ", 1002 "Source ΑΒΓ", 2000 "Source
// Custom"; the line-break set of 875 is EBCDIC's.
cLINEBREAKS LineBreaksFor(int codepage);

struct cFINFO {
    int Size = 0;
    std::string Raw;       // as read
    std::string Filtered;  // escape bytes replaced by the substitute byte
    std::string Converted; // Filtered converted to 1253
    int MaxLine = 0;       // longest line in bytes
    std::vector<cLINEDES> Lines;
    unsigned char Substitute = 0; // 0: nothing was filtered
    cLINEBREAKS Breaks;
};

// How a file is read.
struct cPRINTREAD {
    std::string Path;    // the file shown (1253 name)
    std::string EscFile; // the escape definition file
    int CodePage = 0;
    bool CrRule = false; // a CR not followed by LF ends a line
};

// Reads the file whole, marks its escape sequences (a temporary copy,
// deleted after reading), converts and splits it. A missing or unreadable
// file, or a marked copy of another length, leaves what was read so far;
// false then.
bool ReadPrintFile(const cPRINTREAD& how, cFINFO& info);

// Splits Filtered into lines by Breaks: a line ends after LF, FF, NL and
// the second line end and, with the CR rule, after a CR that no byte 10
// follows; a last line without an end counts.
void SplitLines(cFINFO& info, bool cr_rule);
