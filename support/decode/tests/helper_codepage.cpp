// A child program for the code-page tests: it converts bytes with the
// user table ("custom.txt" beside the program file, read once per process).
//   to HEX...     converts each hexadecimal byte to 1253, prints the results
//   from HEX...   converts each hexadecimal byte from 1253, prints the results
//   threads HEX   converts the byte to 1253 on 8 threads started together
//                 (the table is loaded by whichever comes first) and prints
//                 the 8 results
#include "support/decode/codepage.h"

#include <cstdio>
#include <cstdlib>
#include <string>
#include <thread>
#include <vector>

namespace {

unsigned char Byte(const char* hex)
{
    return static_cast<unsigned char>(std::strtoul(hex, nullptr, 16));
}

void Print(const std::string& bytes)
{
    for (unsigned char b : bytes)
        std::printf("%02X ", b);
    std::printf("\n");
}

} // namespace

int main(int argc, char** argv)
{
    if (argc < 3)
        return 100;
    const std::string mode = argv[1];
    std::string bytes;
    for (int i = 2; i < argc; ++i)
        bytes += static_cast<char>(Byte(argv[i]));

    if (mode == "to") {
        ConvertToWindows(bytes, ENC_CUSTOM);
        Print(bytes);
    } else if (mode == "from") {
        ConvertFromWindows(bytes, ENC_CUSTOM);
        Print(bytes);
    } else if (mode == "threads") {
        std::vector<std::string> results(8, bytes);
        std::vector<std::thread> threads;
        for (auto& r : results)
            threads.emplace_back([&r] { ConvertToWindows(r, ENC_CUSTOM); });
        for (auto& t : threads)
            t.join();
        std::string all;
        for (const auto& r : results)
            all += r;
        Print(all);
    } else {
        return 100;
    }
    return 0;
}
