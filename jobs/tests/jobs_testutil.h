// What the background jobs' tests share: a scratch root with a spool root
// and its output queue, the registry seeded with REGEDIT4 text, and the
// program's settings object built from it (for the tests that drive the
// threads in this process) or the program itself (program_fixture.h).
#pragma once

#include "platform/base/time.h"
#include "platform/fs/file.h"
#include "support/environ/environ.h"
#include "support/tests/program_fixture.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <memory>
#include <string>

class JobsTest : public ProgramTest {
protected:
    void SetUp() override
    {
        ProgramTest::SetUp();
        std::filesystem::create_directories(Outdir());
        std::filesystem::create_directories(Dest());
    }
    void TearDown() override
    {
        if (TheEnviron == env_.get())
            TheEnviron = nullptr;
        env_.reset();
        ProgramTest::TearDown();
    }

    std::string Spool() const { return scratch_ / "spool"; }
    std::string Outdir() const { return Spool() + "/outdir"; }
    std::string Dest() const { return scratch_ / "dest"; }

    // The settings key with the spool root, a one-second pause of the mover,
    // no rest time, deliveries allowed into Dest() and the spool root (unless
    // value_lines give "DeliveryRoots" themselves), and the lines given
    // (REGEDIT4 value lines, UTF-8).
    void Seed(const std::string& value_lines = "", const std::string& more_keys = "")
    {
        std::string roots;
        if (value_lines.find("\"DeliveryRoots\"") == std::string::npos)
            roots = "\"DeliveryRoots\"=\"" + Dest() + ";" + Spool() + "\"\r\n";
        ImportRegistry("REGEDIT4\r\n\r\n[HKEY_LOCAL_MACHINE\\Software\\Tesk Marlov\\Orvik]\r\n\"TempAscii\"=\"" +
                       Spool() + "\"\r\n\"MvFilesInterval\"=dword:00000001\r\n\"RestWaitTime\"=dword:00000000\r\n" +
                       roots + value_lines + "\r\n" + more_keys);
    }

    // The settings object of the seeded registry; TheEnviron points at it.
    cENVIRON& Env()
    {
        if (!env_) {
            env_ = std::make_unique<cENVIRON>();
            TheEnviron = env_.get();
        }
        return *env_;
    }

    // Sets a file's last write time seconds into the past.
    static void Age(const std::string& path, int seconds)
    {
        platform::FileHandle f;
        ASSERT_EQ(f.Open(path, platform::FILE_WRITE_ATTRIBUTES, 0, platform::OPEN_EXISTING), 0u) << path;
        const platform::FILETIME now = platform::GetSystemTimeAsFileTime();
        const platform::FILETIME then =
            platform::FileTimeFromU64(platform::FileTimeToU64(now) - std::uint64_t(seconds) * 10000000ull);
        ASSERT_EQ(f.SetFileTime(nullptr, nullptr, &then), 0u);
    }

    static bool Exists(const std::string& path) { return std::filesystem::exists(std::filesystem::symlink_status(path)); }

    std::unique_ptr<cENVIRON> env_;
};
