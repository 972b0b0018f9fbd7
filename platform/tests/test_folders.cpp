// The machine's folders under ORVIK_ROOT and the temporary folder.
#include "platform/folders.h"
#include "platform/text.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <string>

using namespace platform;

namespace {

// Sets (or, with nullptr, removes) an environment variable for one scope.
class EnvVar {
public:
    EnvVar(const char* name, const char* value) : name_(name)
    {
        // The old value is copied before setenv or unsetenv runs, because either may invalidate
        // the pointer from getenv. had_ tells a variable that was unset from one that was set but
        // empty.
        if (const char* old = std::getenv(name)) {
            had_ = true;
            old_ = old;
        }
        if (value)
            setenv(name, value, 1);
        else
            unsetenv(name);
    }
    ~EnvVar()
    {
        if (had_)
            setenv(name_, old_.c_str(), 1);
        else
            unsetenv(name_);
    }

private:
    // Only the pointer is kept, so the name must outlive the object; the tests pass string
    // literals.
    const char* name_;
    bool had_ = false;
    std::string old_;
};

} // namespace

TEST(Folders, RootedAtOrvikRoot)
{
    // The slash at the end must be dropped, or the folders below would come out as
    // "/srv/orvik-test//registry".
    EnvVar root("ORVIK_ROOT", "/srv/orvik-test/");
    EXPECT_EQ(OrvikRoot(), "/srv/orvik-test");
    EXPECT_EQ(RegistryFolder(), "/srv/orvik-test/registry");
    EXPECT_EQ(CommonAppDataFolder(), "/srv/orvik-test/data");
    EXPECT_EQ(RuntimeFolder(), "/srv/orvik-test/run");
}

TEST(Folders, DefaultRoot)
{
    // Unset and empty must both give the default root. The cast lets the list deduce one element
    // type, since nullptr and "" have different ones.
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
        // Each setting has its own block, so the first is undone before the second begins.
        EnvVar tmp("TMPDIR", "/var/tmp/x/");
        EXPECT_EQ(TempFolder(), "/var/tmp/x");
    }
    {
        EnvVar tmp("TMPDIR", nullptr);
        EXPECT_EQ(TempFolder(), "/tmp");
    }
}
