// The daily purge of old day logs and kept PostScript files.
#include "jobs/mainform.h"
#include "jobs_testutil.h"

#include <gtest/gtest.h>

#include <filesystem>

namespace {

namespace fs = std::filesystem;

// Gives the tests files of a chosen age in the data folder and in pskeep; each test then makes one
// PurgeOldFiles call and checks which paths are left.
class Purge : public JobsTest {
protected:
    std::string PsKeep() const { return Spool() + "/pskeep"; }
    // The age is set after the write, since writing would renew the file's time.
    void File(const std::string& path, int days_old)
    {
        fs::create_directories(fs::path(path).parent_path());
        WriteFileText(path, "x");
        Age(path, days_old * 86400);
    }
};

TEST_F(Purge, OldDayLogsAndKeptPostScript)
{
    Seed("\"keep_logs_for\"=dword:00000002\r\n\"keep_ps_for\"=dword:00000001\r\n");
    Env();
    File(DataDir() + "/20200101.log", 10);
    // The name is from 2020 but the file is 1 day old, within the limit of 2, so its age decides
    // and not its name.
    File(DataDir() + "/20200102.log", 1);
    File(DataDir() + "/notes.log", 10);
    File(PsKeep() + "/old.ps", 3);
    File(PsKeep() + "/sub/older.ps", 5);
    File(PsKeep() + "/new.ps", 0);
    File(scratch_ / "outside.ps", 10);
    // The link points at a file well past the limit; neither the link nor its target may go.
    fs::create_symlink(scratch_ / "outside.ps", PsKeep() + "/link.ps");

    PurgeOldFiles(Env());
    EXPECT_FALSE(Exists(DataDir() + "/20200101.log"));
    EXPECT_TRUE(Exists(DataDir() + "/20200102.log"));
    EXPECT_TRUE(Exists(DataDir() + "/notes.log")) << "only day logs go";
    EXPECT_FALSE(Exists(PsKeep() + "/old.ps"));
    EXPECT_FALSE(Exists(PsKeep() + "/sub/older.ps"));
    EXPECT_TRUE(Exists(PsKeep() + "/new.ps"));
    EXPECT_TRUE(Exists(PsKeep() + "/link.ps"));
    EXPECT_TRUE(Exists(scratch_ / "outside.ps"));
}

TEST_F(Purge, DayLogsAreKeptForEverWithoutALimit)
{
    Seed();
    Env();
    // With no keep_logs_for set, even 400 days is not too old.
    File(DataDir() + "/20200101.log", 400);
    File(PsKeep() + "/yesterday.ps", 1);
    File(PsKeep() + "/today.ps", 0);
    PurgeOldFiles(Env());
    EXPECT_TRUE(Exists(DataDir() + "/20200101.log"));
    EXPECT_FALSE(Exists(PsKeep() + "/yesterday.ps")) << "pskeep keeps only today's files";
    EXPECT_TRUE(Exists(PsKeep() + "/today.ps"));
}

} // namespace
