// What the processor's tests share: a scratch ORVIK_ROOT, data folder,
// temporary folder and spool root; settings seeded as REGEDIT4 text with
// orvikreg; an environment built from them in this process for the tests
// that drive a folder thread's stages directly; and small file helpers.
#pragma once

#include "platform/base/text.h"
#include "support/environ/environ.h"
#include "support/tests/program_fixture.h"

#include <gtest/gtest.h>

#include <fcntl.h>
#include <linux/fs.h>
#include <sys/ioctl.h>
#include <sys/resource.h>
#include <unistd.h>

#include <algorithm>
#include <csignal>
#include <cstdio>
#include <filesystem>
#include <memory>
#include <sstream>
#include <string>
#include <vector>

// A file that nobody can delete or change for one scope: the file
// system's immutable flag. Setting it takes CAP_LINUX_IMMUTABLE (root on
// the test machines); a test that cannot set it fails.
class ImmutableFile {
public:
    explicit ImmutableFile(const std::string& path) : path_(path) { EXPECT_TRUE(Set(true)) << "chattr +i " << path; }
    ~ImmutableFile() { Set(false); }
    ImmutableFile(const ImmutableFile&) = delete;
    ImmutableFile& operator=(const ImmutableFile&) = delete;

private:
    bool Set(bool on)
    {
        const int fd = open(path_.c_str(), O_RDONLY);
        if (fd < 0)
            return false;
        int flags = 0;
        bool ok = ioctl(fd, FS_IOC_GETFLAGS, &flags) == 0;
        flags = on ? (flags | FS_IMMUTABLE_FL) : (flags & ~FS_IMMUTABLE_FL);
        ok = ok && ioctl(fd, FS_IOC_SETFLAGS, &flags) == 0;
        close(fd);
        return ok;
    }
    std::string path_;
};

// Files this process writes stop growing at bytes for one scope, as on a
// disk that is full: a write past the limit fails instead of ending the
// process.
class FileSizeLimit {
public:
    explicit FileSizeLimit(rlim_t bytes)
    {
        getrlimit(RLIMIT_FSIZE, &saved_);
        old_handler_ = std::signal(SIGXFSZ, SIG_IGN);
        rlimit limit = saved_;
        limit.rlim_cur = bytes;
        EXPECT_EQ(setrlimit(RLIMIT_FSIZE, &limit), 0);
    }
    ~FileSizeLimit()
    {
        setrlimit(RLIMIT_FSIZE, &saved_);
        std::signal(SIGXFSZ, old_handler_);
    }
    FileSizeLimit(const FileSizeLimit&) = delete;
    FileSizeLimit& operator=(const FileSizeLimit&) = delete;

private:
    rlimit saved_{};
    void (*old_handler_)(int) = nullptr;
};

class ProcessorTest : public ProgramTest {
protected:
    void SetUp() override
    {
        for (const char* name : {"ORVIK_ROOT", "TESKLOGD", "TMPDIR"})
            saved_.push_back(std::make_unique<EnvVar>(name));
        ProgramTest::SetUp();
        std::filesystem::create_directories(scratch_ / "tmp");
        std::filesystem::create_directories(scratch_ / "spool");
        setenv("TMPDIR", (scratch_ / "tmp").c_str(), 1);
    }

    void TearDown() override
    {
        TheEnviron = nullptr;
        env_.reset();
        ProgramTest::TearDown();
        saved_.clear();
    }

    // --- Settings ---------------------------------------------------------------

    // A string value line; backslashes and quotes escaped as REGEDIT4 does.
    static std::string Sz(const std::string& name, const std::string& value)
    {
        std::string escaped;
        for (char c : value) {
            if (c == '\\' || c == '"')
                escaped += '\\';
            escaped += c;
        }
        return "\"" + name + "\"=\"" + escaped + "\"";
    }
    static std::string Dw(const std::string& name, long value)
    {
        char text[16];
        std::snprintf(text, sizeof text, "%08lx", static_cast<unsigned long>(value) & 0xFFFFFFFFul);
        return "\"" + name + "\"=dword:" + text;
    }
    // The key line of a key under the settings base key ("" for the base).
    static std::string Key(const std::string& path)
    {
        return "[HKEY_LOCAL_MACHINE\\Software\\Tesk Marlov\\Orvik" + (path.empty() ? "" : "\\" + path) + "]";
    }

    // Imports the lines (UTF-8 here, 1253 in the registry) after the base
    // key with the spool root, no spooler status line and a short retry
    // time; more base values may follow in the lines themselves.
    void Seed(const std::vector<std::string>& utf8_lines)
    {
        std::string text = "REGEDIT4\r\n\r\n" + Key("") + "\r\n" + Sz("TempAscii", Spool()) + "\r\n" +
                           Dw("PSTimerCheck", 0) + "\r\n";
        for (const std::string& line : utf8_lines)
            text += platform::Utf8ToCp1253(line) + "\r\n";
        const std::string file = scratch_ / ("seed" + std::to_string(++seeds_) + ".reg");
        WriteFileText(file, text);
        platform::Process tool;
        ASSERT_EQ(tool.Start({ProgramFile("orvikreg"), "import", file}), 0u);
        ASSERT_EQ(tool.Wait(30000), platform::WAIT_OBJECT_0);
        ASSERT_EQ(tool.ExitCode(), 0u) << "orvikreg import of " << file;
    }

    // The environment of this process, read from the seeded registry.
    cENVIRON& Env()
    {
        if (!env_) {
            TheEnviron = nullptr;
            env_ = std::make_unique<cENVIRON>();
            TheEnviron = env_.get();
        }
        return *env_;
    }

    // Drops the environment, so that the next Env() reads the registry again.
    void ResetEnv()
    {
        TheEnviron = nullptr;
        env_.reset();
    }

    // --- Files ---------------------------------------------------------------------

    std::string Spool() const { return scratch_ / "spool"; }
    // The spool folder of a definition (made).
    std::string Folder(int number) const
    {
        const std::string folder = Spool() + "/" + std::to_string(number);
        std::filesystem::create_directories(folder);
        return folder;
    }
    std::string TempDir() const { return scratch_ / "tmp"; }

    static bool Exists(const std::string& path) { return std::filesystem::exists(path); }

    // The shipped escape definition file.
    static std::string GenericEsc() { return ProgramFile("generic.esc"); }

private:
    std::vector<std::unique_ptr<EnvVar>> saved_;
    std::unique_ptr<cENVIRON> env_;
    int seeds_ = 0;
};
