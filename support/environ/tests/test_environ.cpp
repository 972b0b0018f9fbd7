// The environment object: identity and folders, the update-service list,
// the program path in the registry, and settings replaced as a whole.
#include "support/environ/environ.h"

#include "platform/proc/progname.h"
#include "platform/registry/registry.h"
#include "platform/proc/sysinfo.h"
#include "platform/base/text.h"
#include "support/tests/environ_fixture.h"

#include <gtest/gtest.h>

#include <atomic>
#include <cstdlib>
#include <filesystem>
#include <string>
#include <thread>

namespace fs = std::filesystem;

namespace {

// Has no leading backslash, because it is also compared with RegBase as it stands. Subkeys are
// appended with their own backslash, and an empty one gives the base key.
const char kBase[] = "Software\\Tesk Marlov\\Orvik";

// Each test builds its environments itself.
class Environ : public EnvironTest {
protected:
    // Does not call EnvironTest::SetUp(). The program name and folders are set here, before a test
    // constructs its cENVIRON, whose folders are expected under scratch_.
    void SetUp() override
    {
        platform::SetProgramFileName("Orvikdb.Exe");
        PointFolders();
    }

    // Opens (creating) a key under the base key of HKEY_LOCAL_MACHINE.
    static void OpenKey(platform::TRegistry& reg, const std::string& sub)
    {
        reg.SetRootKey(platform::HKEY_LOCAL_MACHINE);
        ASSERT_TRUE(reg.OpenKey(std::string(kBase) + sub, true));
    }
};

} // namespace

TEST_F(Environ, IdentityAndFolders)
{
    // A value left in the shell that runs the tests could otherwise decide the data folder.
    unsetenv("TESKLOGD");
    cENVIRON env;
    EXPECT_EQ(env.DataDir, scratch_ / "root/data/Tesk Marlov/Orvik");
    EXPECT_TRUE(fs::is_directory(env.DataDir));
    EXPECT_EQ(env.ExeDir, platform::GetProgramFolder());
    EXPECT_EQ(env.Version, std::to_string(ORVIK_VERSION_MAJOR) + "." + std::to_string(ORVIK_VERSION_MINOR) + "." +
                               std::to_string(ORVIK_VERSION_PATCH) + "." + std::to_string(ORVIK_VERSION_BUILD));
    EXPECT_EQ(env.RegBase, kBase);
    EXPECT_EQ(env.UserName, platform::GetUserLogonName());
    EXPECT_FALSE(env.UserName.empty());
    EXPECT_EQ(env.LogPort, 20110);
    EXPECT_EQ(env.LogLock, nullptr);
    EXPECT_EQ(env.LogThread, nullptr);
    EXPECT_EQ(env.PcreTables, nullptr);
}

TEST_F(Environ, AnEmptyTeskLogdCountsAsUnset)
{
    // The variable is present but holds no text; the folder must be the same as with no variable.
    setenv("TESKLOGD", "", 1);
    cENVIRON env;
    EXPECT_EQ(env.DataDir, scratch_ / "root/data/Tesk Marlov/Orvik");
}

TEST_F(Environ, TheUpdateServiceListFollowsTheRegistry)
{
    {
        platform::TRegistry reg;
        OpenKey(reg, "\\UpdService");
        reg.WriteString("b", "/srv/b.zip");
        reg.WriteString("A", "/srv/a.zip");
        reg.WriteString("empty", "");
        reg.WriteInteger("number", 5);
    }
    cENVIRON env;
    // Items have the form name=path and come out as A, b although b was written first. The value
    // without text and the integer value are left out.
    EXPECT_EQ(env.Settings()->UpdServiceList.Items(), (std::vector<std::string>{"A=/srv/a.zip", "b=/srv/b.zip"}));

    {
        platform::TRegistry reg;
        OpenKey(reg, "\\UpdService");
        reg.DeleteValue("A");
    }
    // The list is made anew from the key, so the deleted A disappears and does not linger beside
    // b.
    env.RegReadUpdService();
    EXPECT_EQ(env.Settings()->UpdServiceList.Items(), (std::vector<std::string>{"b=/srv/b.zip"}));

    {
        platform::TRegistry reg;
        reg.SetRootKey(platform::HKEY_LOCAL_MACHINE);
        // With the whole key gone the reload must empty the list, not keep the last one read.
        ASSERT_TRUE(reg.DeleteKey(std::string(kBase) + "\\UpdService"));
    }
    env.RegReadUpdService();
    EXPECT_EQ(env.Settings()->UpdServiceList.Count(), 0);
}

TEST_F(Environ, TheProgramPathIsWrittenWhenItDiffersBeyondCase)
{
    const std::string folder = platform::GetProgramFolder() + "/";
    struct Case {
        std::string stored, after;
    } cases[] = {
        {"/elsewhere/", folder},
        {platform::AnsiUpperCase(folder), platform::AnsiUpperCase(folder)},
    };
    for (const Case& c : cases) {
        {
            platform::TRegistry reg;
            OpenKey(reg, "");
            reg.WriteString("AppPath", c.stored);
        }
        // Constructing the environment is what writes AppPath, so the value is read back only
        // after this line.
        cENVIRON env;
        platform::TRegistry reg;
        OpenKey(reg, "");
        EXPECT_EQ(reg.ReadString("AppPath"), c.after);
    }
}

TEST_F(Environ, AReloadNeverChangesASnapshotThatIsOut)
{
    cENVIRON env;
    // The shared pointer keeps the old settings alive; UpdateSettings() puts a changed set in
    // their place and does not touch this one.
    std::shared_ptr<const cSETTINGS> before = env.Settings();
    env.UpdateSettings([](cSETTINGS& s) {
        s.MoveVerify = 2;
        s.Neglected.insert("x");
    });
    EXPECT_EQ(before->MoveVerify, 0);
    EXPECT_TRUE(before->Neglected.empty());
    EXPECT_EQ(env.Settings()->MoveVerify, 2);
    EXPECT_EQ(env.Settings()->Neglected.count("x"), 1u);

    // Readers on other threads always see one whole snapshot: the two
    // values a reload writes together never disagree.
    env.UpdateSettings([](cSETTINGS& s) { s.ListenPort = s.TcpTimeout = -1; });
    std::atomic<bool> stop{false};
    std::atomic<int> torn{0};
    std::thread reader([&] {
        while (!stop) {
            // One snapshot serves both reads. Calling Settings() once for each value could fall on
            // either side of an update and count a false mismatch.
            std::shared_ptr<const cSETTINGS> s = env.Settings();
            if (s->ListenPort != s->TcpTimeout)
                ++torn;
        }
    });
    for (int i = 0; i < 2000; ++i) {
        env.UpdateSettings([i](cSETTINGS& s) {
            s.ListenPort = i;
            s.TcpTimeout = i;
        });
    }
    // The reader runs through all 2000 updates, and torn is read only after it has been joined.
    stop = true;
    reader.join();
    EXPECT_EQ(torn, 0);
}
