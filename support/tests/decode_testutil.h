// Small helpers shared by the print-data decoding tests: a scratch folder of
// one test, fixture paths, and bytes written as hexadecimal for messages.
#pragma once

#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <unistd.h>

namespace decodetest {

inline std::string DataFile(const std::string& name)
{
    const char* dir = std::getenv("ORVIK_TEST_DATA");
    EXPECT_NE(dir, nullptr) << "ORVIK_TEST_DATA is not set";
    return std::string(dir ? dir : ".") + "/decode/" + name;
}

inline std::string TestBin(const std::string& name)
{
    const char* dir = std::getenv("ORVIK_TEST_BIN");
    EXPECT_NE(dir, nullptr) << "ORVIK_TEST_BIN is not set";
    return std::string(dir ? dir : ".") + "/" + name;
}

inline std::string ReadAll(const std::string& path)
{
    std::ifstream f(path, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(f), std::istreambuf_iterator<char>());
}

inline void WriteAll(const std::string& path, const std::string& data)
{
    std::ofstream f(path, std::ios::binary | std::ios::trunc);
    f.write(data.data(), static_cast<std::streamsize>(data.size()));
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

// A fresh folder under $ORVIK_TEST_OUT for one test, removed at its end.
// Its path is ASCII, so it reads the same as 1253 text and as UTF-8.
class Scratch {
public:
    Scratch()
    {
        const char* out = std::getenv("ORVIK_TEST_OUT");
        const auto* info = ::testing::UnitTest::GetInstance()->current_test_info();
        path_ = std::string(out && *out ? out : "/tmp") + "/decode/" +
                (info ? std::string(info->test_suite_name()) + "." + info->name() : "scratch") + "." +
                std::to_string(getpid());
        std::filesystem::remove_all(path_);
        std::filesystem::create_directories(path_);
    }
    ~Scratch()
    {
        std::error_code ec;
        std::filesystem::remove_all(path_, ec);
    }
    Scratch(const Scratch&) = delete;
    Scratch& operator=(const Scratch&) = delete;

    const std::string& Path() const { return path_; }
    std::string operator/(const std::string& name) const { return path_ + "/" + name; }

private:
    std::string path_;
};

} // namespace decodetest
