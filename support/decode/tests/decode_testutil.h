// Small helpers shared by the print-data decoding tests: a scratch folder of
// one test, fixture paths, and bytes written as hexadecimal for messages.
// Files and helper programs are read, written and found through
// platform/tests/scratch.h.
#pragma once

#include "platform/tests/scratch.h"

#include <gtest/gtest.h>

#include <initializer_list>
#include <string>

namespace decodetest {

inline std::string DataFile(const std::string& name)
{
    const char* dir = std::getenv("ORVIK_TEST_DATA");
    EXPECT_NE(dir, nullptr) << "ORVIK_TEST_DATA is not set";
    return std::string(dir ? dir : ".") + "/" + name;
}

// Bytes given by their values.
inline std::string Bytes(std::initializer_list<int> values)
{
    std::string s;
    for (int v : values)
        s += static_cast<char>(v);
    return s;
}

inline std::string Hex(const std::string& bytes)
{
    static const char digits[] = "0123456789ABCDEF";
    std::string out;
    for (unsigned char b : bytes) {
        if (!out.empty())
            out += ' ';
        out += digits[b >> 4];
        out += digits[b & 15];
    }
    return out;
}

// A fresh folder under $ORVIK_TEST_OUT/decode for one test, removed at its
// end.
class Scratch : public ScratchFolder {
public:
    Scratch() : ScratchFolder(TestOutFolder() + "/decode") {}
};

} // namespace decodetest
