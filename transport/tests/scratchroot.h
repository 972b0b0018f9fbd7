// A scratch machine root for one test of the transport library: ORVIK_ROOT
// (registry, runtime folder), the log folder and the temporary folder point
// into a scratch folder while the object lives, and the registry values the library reads
// can be written.
#pragma once

#include "platform/registry/registry.h"
#include "platform/tests/scratch.h"

#include <string>

class ScratchRoot {
public:
    ScratchRoot()
        : root_("ORVIK_ROOT", (dir_.Path() + "/root").c_str()), logs_("TESKLOGD", (dir_.Path() + "/log").c_str()),
          temp_("TMPDIR", (dir_.Path() + "/tmp").c_str())
    {
        std::filesystem::create_directories(dir_.Path() + "/root");
        std::filesystem::create_directories(dir_.Path() + "/log");
        std::filesystem::create_directories(dir_.Path() + "/tmp");
    }

    const ScratchFolder& Dir() const { return dir_; }
    std::string operator/(const std::string& name) const { return dir_ / name; }

    void SetString(const std::string& key, const std::string& name, const std::string& value)
    {
        platform::TRegistry reg;
        reg.SetRootKey(platform::HKEY_LOCAL_MACHINE);
        ASSERT_TRUE(reg.OpenKey(key, true));
        reg.WriteString(name, value);
    }
    void SetDword(const std::string& key, const std::string& name, int value)
    {
        platform::TRegistry reg;
        reg.SetRootKey(platform::HKEY_LOCAL_MACHINE);
        ASSERT_TRUE(reg.OpenKey(key, true));
        reg.WriteInteger(name, value);
    }

private:
    ScratchFolder dir_;
    EnvVar root_;
    EnvVar logs_;
    EnvVar temp_;
};
