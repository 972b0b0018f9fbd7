// PCL tokenizer: splits HP PCL print data into a flat list of tokens, one
// per escape sequence (or per parameter of a combined one), one per run of
// text between sequences and one per form feed.
#pragma once

#include "platform/base/memstream.h"

#include <string>
#include <vector>

// One token. Commands and page ejects carry their byte offset in pos; text
// runs carry -1.
struct cPCLCOMMAND {
    int pos = -1;
    std::string text;  // group characters ("&l", "(s", "*b", "("), "PAGE_EJECT", or the text run
    std::string value; // the value characters of a command parameter
    std::string term;  // the letter that ends the parameter

    cPCLCOMMAND() = default;
    explicit cPCLCOMMAND(int position) : pos(position) {}

    bool IsCommand() const { return pos >= 0; }
    void Reset(int position)
    {
        pos = position;
        text.clear();
        value.clear();
        term.clear();
    }
};

// "A" to "Z".
bool IsPclTerminator(unsigned char c);
// "0" to "9", ".", "+" and "-".
bool IsPclValueChar(unsigned char c);

// Appends the tokens of the whole stream to commands. encoding is the
// document definition's Encoding number: with 2001 the text bytes from 0x80
// up are taken from the Greek DOS 737 code into 1253.
void ParsePclStream(const platform::TMemoryStream& stream, std::vector<cPCLCOMMAND>& commands, int encoding);

// The number of page-eject tokens.
int CountPageEjects(const std::vector<cPCLCOMMAND>& commands);
