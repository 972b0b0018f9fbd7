// A fresh folder for one test under $ORVIK_TEST_OUT (or another parent),
// removed with everything in it at the end of the test.
#pragma once

#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <string>
#include <unistd.h>

// $ORVIK_TEST_OUT, or /tmp when the test runs outside CTest.
inline std::string TestOutFolder()
{
    const char* out = std::getenv("ORVIK_TEST_OUT");
    return out && *out ? out : "/tmp";
}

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
