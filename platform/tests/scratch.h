// A fresh folder for one test under $ORVIK_TEST_OUT (or another parent),
// removed with everything in it at the end of the test; and the few file
// and program look-ups and the environment variables the tests share.
#pragma once

#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <optional>
#include <sstream>
#include <string>
#include <unistd.h>

// $ORVIK_TEST_OUT, or /tmp when the test runs outside CTest.
inline std::string TestOutFolder()
{
    const char* out = std::getenv("ORVIK_TEST_OUT");
    return out && *out ? out : "/tmp";
}

// A helper program built beside the tests ($ORVIK_TEST_BIN/name).
inline std::string TestHelperProgram(const std::string& name)
{
    const char* bin = std::getenv("ORVIK_TEST_BIN");
    EXPECT_NE(bin, nullptr) << "ORVIK_TEST_BIN is not set";
    return std::string(bin ? bin : ".") + "/" + name;
}

// A whole file's bytes ("" when it cannot be read), and a file made of text.
inline std::string ReadFileText(const std::string& path)
{
    std::ifstream in(path, std::ios::binary);
    std::ostringstream s;
    s << in.rdbuf();
    return s.str();
}

inline void WriteFileText(const std::string& path, const std::string& text)
{
    std::ofstream(path, std::ios::binary) << text;
}

// Keeps an environment variable for one scope and puts it back as it was
// at the end: set to value, removed with nullptr, or only kept.
class EnvVar {
public:
    explicit EnvVar(const char* name) : name_(name)
    {
        if (const char* old = std::getenv(name))
            old_ = old;
    }
    EnvVar(const char* name, const char* value) : EnvVar(name)
    {
        if (value)
            setenv(name, value, 1);
        else
            unsetenv(name);
    }
    ~EnvVar()
    {
        if (old_)
            setenv(name_.c_str(), old_->c_str(), 1);
        else
            unsetenv(name_.c_str());
    }
    EnvVar(const EnvVar&) = delete;
    EnvVar& operator=(const EnvVar&) = delete;

private:
    std::string name_;
    std::optional<std::string> old_;
};

class ScratchFolder {
public:
    explicit ScratchFolder(std::string parent = "")
    {
        if (parent.empty())
            parent = TestOutFolder();
        const auto* info = ::testing::UnitTest::GetInstance()->current_test_info();
        path_ = parent + "/" + (info ? std::string(info->test_suite_name()) + "." + info->name() : "scratch") +
                "." + std::to_string(getpid());
        std::filesystem::remove_all(path_);
        std::filesystem::create_directories(path_);
    }
    ~ScratchFolder()
    {
        std::error_code ec;
        std::filesystem::remove_all(path_, ec);
    }
    ScratchFolder(const ScratchFolder&) = delete;
    ScratchFolder& operator=(const ScratchFolder&) = delete;

    // The folder (ASCII, so the same in UTF-8 and 1253), and a name in it.
    const std::string& Path() const { return path_; }
    std::string operator/(const std::string& name) const { return path_ + "/" + name; }

private:
    std::string path_;
};
