// Submission of print files to the network spooler client: numbers taken
// exclusively, the description file, and the message to the client's
// window.
#include "transport/submit/netclient.h"

#include "transport/tests/scratchroot.h"

#include "platform/ipc/atom.h"
#include "platform/ipc/window.h"

#include <gtest/gtest.h>

#include <sys/stat.h>

#include <set>
#include <thread>

using namespace encdec;

// Gives a test its own scratch machine: a spool folder that the client's registry key points to,
// and a small print file to submit. The failure cases replace or remove one of these.
class Submit : public ::testing::Test {
protected:
    void SetUp() override
    {
        std::filesystem::create_directories(root / "spool");
        root.SetString(CORVANE_KEY, "FirstTempDir", root / "spool");
        WriteFileText(root / "job.prn", "print data");
    }
    ScratchRoot root;
};

TEST_F(Submit, TakesTheFirstFreeNumberAndDescribesTheJob)
{
    // Numbers 1 and 2 are taken by print files, while 3 has only a stray description. A number is
    // claimed by its .corvane name alone, so the job gets 3 and the leftover text is replaced.
    WriteFileText(root / "spool/corvane_1.corvane", "old");
    WriteFileText(root / "spool/corvane_2.corvane", "old");
    WriteFileText(root / "spool/corvane_3.txt", "leftover");
    CORVANE_JOBDATA job;
    // The line break inside the name would start a second Copies line in the description. With the
    // control characters removed, the rest stays on the DocName line.
    job.DocName = "Τιμολόγιο\r\nCopies=99";
    job.UserName = "maria";
    job.Orientation = "Portrait";
    job.Papersize = 9;
    job.Pages = 2;
    job.Copies = 0;
    // The third number is the day of the week: 2 is Tuesday and 5 is the date, which gives
    // 2024/3/5 9:7:3.45 without leading zeros.
    job.Submitted = platform::SYSTEMTIME{2024, 3, 2, 5, 9, 7, 3, 45};
    std::string error;
    // Starts as true, so the check below proves that the call itself set it to false.
    bool notified = true;
    EXPECT_TRUE(SubmitFileToNetClient(root / "job.prn", &job, error, &notified));
    EXPECT_EQ(ReadFileText(root / "spool/corvane_3.corvane"), "print data");
    // The client may run as another user of the group: the files get the
    // usual permissions, not the owner's alone.
    const mode_t mask = umask(0);
    // The mask can be read only by setting it, so the old one goes back at once. A mask of 022
    // makes the expected mode 0644.
    umask(mask);
    struct stat st {};
    ASSERT_EQ(stat((root / "spool/corvane_3.corvane").c_str(), &st), 0);
    EXPECT_EQ(st.st_mode & 0777, 0666 & ~mask);
    const std::string expected = "DocName=ΤιμολόγιοCopies=99\r\nPapersize=9\r\nOrientation=Portrait\r\nPages=2\r\n"
                                 "Copies=1\r\nUserName=maria\r\nSubmited=2024/3/5 9:7:3.45\r\nPaperWidth=0\r\n"
                                 "PaperLength=0\r\nPrintQuality=0\r\nColor=0\r\nScale=0\r\nMediaType=0\r\n";
    EXPECT_EQ(ReadFileText(root / "spool/corvane_3.txt"), expected);
    // Not running: written, not notified.
    EXPECT_FALSE(notified);
    EXPECT_EQ(error, "EnumWindows() failed");
}

TEST_F(Submit, TwoSubmittersNeverShareANumber)
{
    constexpr int per_thread = 20;
    std::atomic<int> ok{0};
    auto submit = [&] {
        for (int i = 0; i < per_thread; ++i) {
            std::string error;
            if (SubmitFileToNetClient(root / "job.prn", nullptr, error))
                ++ok;
        }
    };
    std::thread a(submit), b(submit);
    a.join();
    b.join();
    EXPECT_EQ(ok.load(), 2 * per_thread);
    std::set<std::string> spool, txt;
    for (const auto& name : FolderNames(root / "spool")) {
        // "corvane_7.corvane" and "corvane_7.txt" both shorten to "corvane_7", which makes the two
        // sets comparable. Any other name, such as a temporary description that was not renamed,
        // fails the test.
        if (name.size() > 8 && name.substr(name.size() - 8) == ".corvane")
            spool.insert(name.substr(0, name.size() - 8));
        else if (name.size() > 4 && name.substr(name.size() - 4) == ".txt")
            txt.insert(name.substr(0, name.size() - 4));
        else
            ADD_FAILURE() << "unexpected file " << name;
    }
    // A set drops duplicates, so 40 names for 40 successes mean that no number was used twice.
    EXPECT_EQ(spool.size(), 2u * per_thread);
    EXPECT_EQ(spool, txt);
}

TEST_F(Submit, TellsTheClientsWindow)
{
    platform::Window client;
    ASSERT_TRUE(client.SetProp(CORVANE_WINDOW_PROPERTY, 1));
    std::string error = "unchanged";
    bool notified = false;
    ASSERT_TRUE(SubmitFileToNetClient(root / "job.prn", nullptr, error, &notified));
    EXPECT_TRUE(notified);
    EXPECT_EQ(error, "unchanged");
    // The message waits in the window's queue: take it through a handler.
    struct Catcher : platform::Window {
        platform::LPARAM atom = 0;
        platform::LRESULT WndProc(platform::UINT m, platform::WPARAM w, platform::LPARAM l) override
        {
            if (m == CORVANE_NEW_FILE_MESSAGE)
                atom = l;
            return platform::Window::WndProc(m, w, l);
        }
    };
    Catcher catcher;
    ASSERT_TRUE(catcher.SetProp(CORVANE_WINDOW_PROPERTY, 1));
    // With the property gone from the first window, only the catcher carries it and the second
    // submission's message goes there. That submission takes number 2, since the first one left
    // corvane_1.corvane in the folder.
    client.RemoveProp(CORVANE_WINDOW_PROPERTY);
    ASSERT_TRUE(SubmitFileToNetClient(root / "job.prn", nullptr, error, &notified));
    EXPECT_TRUE(notified);
    ASSERT_TRUE(WaitUntil([&] {
        // WndProc runs only when the queue is pumped, so the wait has to do it on each try.
        catcher.ProcessMessages();
        return catcher.atom != 0;
    }));
    std::string name;
    ASSERT_TRUE(platform::GlobalGetAtomName(static_cast<platform::ATOM>(catcher.atom), name));
    EXPECT_EQ(name, "corvane_2.corvane");
    // The atom outlives the message, so the receiver deletes it after reading the name; 0 means
    // success.
    EXPECT_EQ(platform::GlobalDeleteAtom(static_cast<platform::ATOM>(catcher.atom)), 0);
}

TEST_F(Submit, FailuresNameTheirStep)
{
    std::string error;
    EXPECT_FALSE(SubmitFileToNetClient(root / "missing.prn", nullptr, error));
    EXPECT_EQ(error, "Failed to read-open file");
    // An empty print file can be opened, so this case gets past the first step and fails while
    // copying.
    WriteFileText(root / "empty.prn", "");
    EXPECT_FALSE(SubmitFileToNetClient(root / "empty.prn", nullptr, error));
    EXPECT_EQ(error, "Failed to update CORVANE file");
    root.SetString(CORVANE_KEY, "FirstTempDir", root / "no-such-folder");
    EXPECT_FALSE(SubmitFileToNetClient(root / "job.prn", nullptr, error));
    EXPECT_EQ(error, "Failed to write-open CORVANE file!");
    // Removing the key comes last because the cases above run with it in place.
    platform::RegDeleteTree(platform::HKEY_LOCAL_MACHINE, CORVANE_KEY);
    EXPECT_FALSE(SubmitFileToNetClient(root / "job.prn", nullptr, error));
    EXPECT_EQ(error, "TRegistry->OpenKeyReadOnly() failed");
}
