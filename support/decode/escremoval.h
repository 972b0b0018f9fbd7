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
#include <string>
#include <string_view>
#include <vector>

// Receives the output a piece at a time, in order.
using EscOutput = std::function<void(const char*, std::size_t)>;

// StripEscapes in removal mode (marker 0), but for the placeholder text:
// one that stands in the data is left as it is.
void RemoveEscapes(std::string_view data, const std::vector<std::string>& plain, const std::vector<EscPrm>& fixed,
                   const std::vector<EscPrm>& variable, bool drop_cr, bool cr_is_newline, unsigned char type,
                   const EscOutput& out);
std::string RemoveEscapes(std::string_view data, const std::vector<std::string>& plain,
                          const std::vector<EscPrm>& fixed, const std::vector<EscPrm>& variable, bool drop_cr,
                          bool cr_is_newline, unsigned char type);
