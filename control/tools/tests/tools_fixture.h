// What the tools' tests share: a scratch root with its settings written
// value by value, and the control program's cENVIRON read from them.
#pragma once

#include "platform/registry/registry.h"
#include "platform/tests/scratch.h"
#include "support/environ/environ.h"
#include "support/tests/environ_fixture.h"

#include <gtest/gtest.h>

#include <functional>
#include <memory>
#include <string>

class ToolsTest : public ::testing::Test {
protected:
    void SetUp() override { PointOrvikFolders(scratch_); }
    void TearDown() override
    {
        if (TheEnviron == env_.get())
            TheEnviron = nullptr;
        env_.reset();
    }
    // Made at the first call, from the settings written so far.
    cENVIRON& Env()
    {
        if (!env_) {
            env_ = std::make_unique<cENVIRON>();
            TheEnviron = env_.get();
        }
        return *env_;
    }
    // Writes values into a key under the settings key (made when missing);
    // an empty key is the settings key itself.
    static void Put(const std::string& key, const std::function<void(platform::TRegistry&)>& fill)
    {
        platform::TRegistry reg;
        reg.SetRootKey(platform::HKEY_LOCAL_MACHINE);
        ASSERT_TRUE(reg.OpenKey("\\Software\\Tesk Marlov\\Orvik" + (key.empty() ? "" : "\\" + key), true));
        fill(reg);
    }
    static bool RegBool(const char* name)
    {
        platform::TRegistry reg(platform::KEY_READ);
        reg.SetRootKey(platform::HKEY_LOCAL_MACHINE);
        EXPECT_TRUE(reg.OpenKeyReadOnly("\\Software\\Tesk Marlov\\Orvik"));
        return reg.ReadBool(name);
    }
    ScratchFolder scratch_;
    std::unique_ptr<cENVIRON> env_;
};
