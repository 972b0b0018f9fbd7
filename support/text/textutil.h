// Text helpers of the records and the page layout.
#pragma once

#include <string>

// Bytes before the trailing white space (blank, TAB, LF, VT, FF, CR).
int TrimmedLength(const char* text);
// A decimal number that accepts "," as the decimal point; 0 without one.
double StrToDouble(const std::string& text);
// Moves the last two words of a fixed-width line to columns c1 and c2
// (counted from 1), in place; never makes the line longer and never writes
// outside it. A column below 1 leaves the line as it is.
void AlignLastTwoWords(char* line, int c1, int c2);
