// A fresh folder for one test under $ORVIK_TEST_OUT (or another parent),
// removed with everything in it at the end of the test; and the few file
// and program look-ups, waits, counts and environment variables the tests
// share.
#pragma once

#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <optional>
#include <sstream>
#include <string>
#include <thread>
#include <unistd.h>
#include <vector>

// $ORVIK_TEST_OUT, or /tmp when the test runs outside CTest.
inline std::string TestOutFolder()
{
    const char* out = std::getenv("ORVIK_TEST_OUT");
    return out && *out ? out : "/tmp";
}

// The value of a connection fact that scripts/services/start-all.sh
// exports, or a test failure that says how to get it.
inline std::string ServiceEnv(const char* name)
{
    const char* value = std::getenv(name);
    if (value && *value)
        return value;
    ADD_FAILURE() << name << " is not set: the test services are not running "
                  << "(scripts/test.sh starts them; by hand: scripts/services/start-all.sh, "
                  << "then source $ORVIK_SVC_DIR/env)";
    return {};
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

// Waits until the condition holds, looking every 20 ms; false when
// limit_ms ran out first.
template <class Condition>
bool WaitUntil(Condition condition, int limit_ms = 30000)
{
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds(limit_ms);
    while (!condition()) {
        if (std::chrono::steady_clock::now() > deadline)
            return false;
        std::this_thread::sleep_for(std::chrono::milliseconds(20));
    }
    return true;
}

// Waits until the file exists (complete, when its writer makes it under
// another name and moves it into place); false after the limit.
inline bool WaitFile(const std::string& path, int limit_ms = 30000)
{
    return WaitUntil([&] { return std::filesystem::exists(path); }, limit_ms);
}

// How many times text holds what (overlapping ones counted), as the tests
// count lines in a log or an output.
inline int CountOf(const std::string& text, const std::string& what)
{
    int n = 0;
    for (std::size_t at = text.find(what); at != std::string::npos; at = text.find(what, at + 1))
        ++n;
    return n;
}

// The names in a folder (files and folders), in byte order; none when the
// folder cannot be listed.
inline std::vector<std::string> FolderNames(const std::string& folder)
{
    std::vector<std::string> names;
    std::error_code ec;
    for (const auto& entry : std::filesystem::directory_iterator(folder, ec))
        names.push_back(entry.path().filename().string());
    std::sort(names.begin(), names.end());
    return names;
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
