// The machine's folders under ORVIK_ROOT and the temporary folder.
#include "platform/fs/folders.h"
#include "platform/fs/drivetype.h"
#include "platform/base/text.h"
#include "platform/tests/scratch.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <string>

using namespace platform;

TEST(Folders, RootedAtOrvikRoot)
{
    EnvVar root("ORVIK_ROOT", "/srv/orvik-test/");
    EXPECT_EQ(OrvikRoot(), "/srv/orvik-test");
    EXPECT_EQ(RegistryFolder(), "/srv/orvik-test/registry");
    EXPECT_EQ(CommonAppDataFolder(), "/srv/orvik-test/data");
    EXPECT_EQ(RuntimeFolder(), "/srv/orvik-test/run");
}

TEST(Folders, DefaultRoot)
{
    for (const char* value : {static_cast<const char*>(nullptr), ""}) {
        EnvVar root("ORVIK_ROOT", value);
        EXPECT_EQ(OrvikRoot(), "/var/lib/orvik");
        EXPECT_EQ(CommonAppDataFolder(), "/var/lib/orvik/data");
    }
}

TEST(Folders, NamesComeBackIn1253)
{
    EnvVar root("ORVIK_ROOT", "/srv/\xCE\xB4\xCE\xBF\xCE\xBA\xCE\xB9\xCE\xBC\xCE\xAE"); // "δοκιμή" in UTF-8
    EXPECT_EQ(RuntimeFolder(), "/srv/" + G("δοκιμή") + "/run");
}

TEST(Folders, TempFolder)
{
    {
        EnvVar tmp("TMPDIR", "/var/tmp/x/");
        EXPECT_EQ(TempFolder(), "/var/tmp/x");
    }
    {
        EnvVar tmp("TMPDIR", nullptr);
        EXPECT_EQ(TempFolder(), "/tmp");
    }
}

// A folder to be made counts as local when the nearest folder that exists
// is on a local file system; shares and relative names never do.
TEST(Folders, LocalDriveIsJudgedByTheNearestFolderThatExists)
{
    ScratchFolder scratch;
    const struct {
        std::string path;
        bool local;
    } cases[] = {
        {scratch.Path(), true},
        {scratch / "not/made/yet", true},
        {"/not-a-folder-of-this-machine/x", true},
        {"", false},
        {"relative/folder", false},
        {"//server/share/rdbms", false},
        {"\\\\server\\share", false},
    };
    for (const auto& c : cases)
        EXPECT_EQ(IsLocalDrive(c.path), c.local) << c.path;
}
