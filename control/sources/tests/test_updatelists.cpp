// The update lists on a scratch registry: a save numbers the requests by
// their grid rows and refuses repeats and rows without a request or path;
// the request dialog finds the number of a file's request; and a request
// the dialog writes is served by the running processor from another
// machine's real listener.
#include "control/prefs/settingssave.h"
#include "control/sources/updates/updateform.h"
#include "control/sources/updates/updatelists.h"

#include "desktop/tests/desktop_testutil.h"
#include "processor/tests/listener_process.h"
#include "processor/tests/processor_fixture.h"
#include "support/settings/records.h"
#include "support/tests/message_catcher.h"
#include "control/sources/tests/hiverefusal.h"

#include <QLineEdit>

#include <gmock/gmock.h>

namespace {

// Registered while the program's globals are set up, so it is known before the tests run. Gtest
// owns the object and deletes it; the variable only makes the call happen.
auto* const qt_env = ::testing::AddGlobalTestEnvironment(new desktop_test::QtEnvironment);

const std::string kBase = "\\Software\\Tesk Marlov\\Orvik";

// Starts each test from an empty seed with a saver that counts its notifications. The saver is
// built on the current environment, so a test that calls ResetEnv() has to build a new one before
// it saves.
class UpdateLists : public ProcessorTest {
protected:
    void SetUp() override
    {
        ProcessorTest::SetUp();
        Seed({});
        saver_ = std::make_unique<cSETTINGSSAVE>(Env(), [this] { ++notified_; });
    }
    // The key's values as name=text, sorted.
    static std::vector<std::string> Values(const std::string& key)
    {
        platform::TRegistry reg(platform::KEY_READ);
        reg.SetRootKey(platform::HKEY_LOCAL_MACHINE);
        // A key that is missing gives the same empty list as a key without values.
        if (!reg.OpenKeyReadOnly(kBase + "\\" + key))
            return {};
        std::vector<std::string> out;
        // A value that is not a string appears as name=#, because ReadString is for string values
        // only.
        for (const std::string& name : reg.GetValueNames())
            out.push_back(name + "=" + (reg.GetDataType(name) == platform::rdString ? reg.ReadString(name) : "#"));
        std::sort(out.begin(), out.end());
        return out;
    }

    std::unique_ptr<cSETTINGSSAVE> saver_;
    int notified_ = 0;
    MessageCatcher catcher_;
};

} // namespace

TEST_F(UpdateLists, SaveNumbersRequestsByTheirRowsAndRefusesRepeatsAndGaps)
{
    // Number 9 lies outside the rows saved below, so it would survive if the save only overwrote
    // values and did not clear the key.
    Seed({Key("UpdRequest"), Sz("file_9", "/stale.xml"), Sz("key_9", "OLD@host"), Key("UpdService"),
          Sz("OLD", "/srv/old.xml")});
    // Env() was already used in SetUp, before this seed; without the reset the service list would
    // still be the earlier one.
    ResetEnv();
    saver_ = std::make_unique<cSETTINGSSAVE>(Env(), [this] { ++notified_; });

    cUPDATELISTS lists;
    lists.ShowUpdateLists(*Env().Settings());
    ASSERT_EQ(lists.Requests.size(), 1u);
    EXPECT_EQ(lists.Requests[0], (cUPDATEROW{"/stale.xml", "OLD@host"}));
    ASSERT_EQ(lists.Service.size(), 1u);
    EXPECT_EQ(lists.Service[0], (cUPDATEROW{"OLD", "/srv/old.xml"}));

    // Rows 1 and 3 are kept under their own numbers. Row 4 repeats row 1 in other letters, row 5
    // has a file but only blanks as its request, and both are reported; rows 2 and 6 have no file
    // and are passed over without a message.
    lists.Requests = {{" /a.xml ", " A@h:1 "}, {"", ""},          {"/b.xml", "B@"},
                      {"/A.XML", "C@x"},       {"/c.xml", "  "},  {"", "X@dropped"}};
    // The first FORMS wins over the later spelling, and a row without an id is dropped in silence.
    lists.Service = {{"FORMS", "/srv/f.xml"}, {"forms", "/srv/other.xml"}, {"ESC", ""}, {"", "/srv/none"}};
    ASSERT_TRUE(lists.Save(*saver_));
    EXPECT_EQ(catcher_.Texts, (std::vector<std::string>{"Duplicate entry for /A.XML", "No Id specified for /c.xml",
                                                        "Duplicate entry for forms", "No file specified for ESC"}));
    EXPECT_EQ(Values("UpdRequest"),
              (std::vector<std::string>{"file_1=/a.xml", "file_3=/b.xml", "key_1=A@h:1", "key_3=B@"}));
    EXPECT_EQ(Values("UpdService"), std::vector<std::string>{"FORMS=/srv/f.xml"});
    EXPECT_EQ(Env().Settings()->UpdServiceList.Items(), std::vector<std::string>{"FORMS=/srv/f.xml"});
    EXPECT_EQ(notified_, 1);

    // Shown again: the requests in the order of their names, the rows kept.
    lists.ShowUpdateLists(*Env().Settings());
    // The six rows stay, since showing the lists blanks rows but does not remove them. The two
    // requests move up to rows 1 and 2, and another save would number them so.
    ASSERT_EQ(lists.Requests.size(), 6u);
    EXPECT_EQ(lists.Requests[0], (cUPDATEROW{"/a.xml", "A@h:1"}));
    EXPECT_EQ(lists.Requests[1], (cUPDATEROW{"/b.xml", "B@"}));
    EXPECT_EQ(lists.Requests[2], cUPDATEROW{});

    // A worker reads the published files back.
    ResetEnv();
    EXPECT_EQ(Env().Settings()->UpdServiceList.Items(), std::vector<std::string>{"FORMS=/srv/f.xml"});
}

TEST_F(UpdateLists, TheDialogFindsTheNumberOfAFilesRequest)
{
    // No key yet: number 0, nothing found.
    cFOUNDREQUEST none = FindUpdateRequest("/x.xml");
    // A key that does not exist is no read error, so the dialog may still write, under number 0.
    EXPECT_EQ(none.Index, 0);
    EXPECT_TRUE(none.Readable);
    EXPECT_EQ(none.Request, "");

    // The prefix is matched in any letter case, so FILE_10 counts. The highest number is 10, and a
    // new file gets 11; file_x has no digits and counts as 0.
    Seed({Key("UpdRequest"), Sz("file_2", "/forms/a.xml"), Sz("key_2", "FORMS@srv:20010"),
          Sz("FILE_10", "/forms/b.xml"), Sz("key_10", "B@"), Sz("file_x", "/forms/c.xml")});
    const cFOUNDREQUEST found = FindUpdateRequest("/FORMS/A.XML");
    EXPECT_EQ(found.Index, 2);
    EXPECT_EQ(found.Request, "FORMS@srv:20010");
    EXPECT_EQ(FindUpdateRequest("/forms/new.xml").Index, 11);
    EXPECT_EQ(FindUpdateRequest("/forms/c.xml").Index, 0) << "a name without a number reads 0";

    EXPECT_EQ(RequestText(" FORMS ", "", ""), "FORMS@:");
    // The port falls back to 20004 when it is absent, 0 or not a number. A text without @ yields
    // neither id nor host.
    struct Case {
        const char* text;
        const char* id;
        const char* host;
        int port;
    } cases[] = {
        {"FORMS@:", "FORMS", "", 20004},        {"FORMS@srv", "FORMS", "srv", 20004},
        {"FORMS@srv:20010", "FORMS", "srv", 20010}, {"FORMS@srv:0", "FORMS", "srv", 20004},
        {"FORMS@srv:x1", "FORMS", "srv", 20004}, {"FORMS", "", "", 20004},
    };
    for (const Case& c : cases) {
        const cREQUESTID request(c.text);
        EXPECT_EQ(request.Id, c.id) << c.text;
        EXPECT_EQ(request.Host, c.host) << c.text;
        EXPECT_EQ(request.Port, c.port) << c.text;
    }
}

TEST_F(UpdateLists, ARequestTheDialogWritesIsServedByTheProcessorFromARealListener)
{
    const std::string published = scratch_ / "remote/forms.xml";
    std::filesystem::create_directories(scratch_ / "remote");
    WriteFileText(published, "<form>from the other machine</form>");
    ListenerProcess listener(scratch_ / "listener");
    listener.Start({Key("UpdService"), Sz("FORMS", published)});

    Seed({Dw("file_upd_ms", 1000), Key("UpdRequest"), Sz("file_1", "/elsewhere.xml"), Sz("key_1", "X@")});
    const std::string wanted = scratch_ / "dest/forms.xml";
    TUpdRequestForm dialog;
    dialog.ShowUpdateRequest(wanted);
    EXPECT_EQ(dialog.RequestIndex, 2);
    EXPECT_EQ(dialog.EditPort->text(), "20004");
    dialog.EditId->setText("FORMS");
    dialog.EditIP->setText(" 127.0.0.1 ");
    dialog.EditPort->setText(QString::number(listener.Port()));
    dialog.BitBtn1Click();
    EXPECT_EQ(dialog.result(), QDialog::Accepted);
    EXPECT_EQ(Values("UpdRequest"), (std::vector<std::string>{"file_1=/elsewhere.xml", "file_2=" + wanted,
                                                              "key_1=X@", "key_2=FORMS@127.0.0.1:" +
                                                                              std::to_string(listener.Port())}));

    // Shown again for the same file: its request, overwritten in place.
    TUpdRequestForm again;
    again.ShowUpdateRequest(wanted);
    // Found by its file, the request keeps number 2; a failed search would give 3.
    EXPECT_EQ(again.RequestIndex, 2);
    EXPECT_EQ(again.EditId->text(), "FORMS");
    EXPECT_EQ(again.EditIP->text(), "127.0.0.1");

    StartProgram("orvikex");
    ASSERT_TRUE(WaitFile(wanted)) << DayLog();
    ASSERT_TRUE(WaitLog("Did start ")) << DayLog();
    EXPECT_TRUE(listener.WaitLog("str=FORMS")) << listener.DayLog();
    // The file appears whole (written beside and renamed).
    for (int i = 0; i < 200 && ReadFileText(wanted) != "<form>from the other machine</form>"; ++i)
        std::this_thread::sleep_for(std::chrono::milliseconds(50));
    // The loop above gives up after 200 waits of 50 ms, 10 seconds, and this check then reports
    // what the file holds.
    EXPECT_EQ(ReadFileText(wanted), "<form>from the other machine</form>");
    EXPECT_EQ(CloseProgram("Orvikex.Exe"), 0);
}

TEST_F(UpdateLists, ASaveThatStopsNeverLeavesTheRequestsEmpty)
{
    Seed({Key("UpdRequest"), Sz("file_1", "/kept.xml"), Sz("key_1", "K@host"), Key("UpdService"),
          Sz("KEPT", "/srv/kept.xml")});
    ResetEnv();
    saver_ = std::make_unique<cSETTINGSSAVE>(Env(), [this] { ++notified_; });
    cUPDATELISTS lists;
    lists.Requests = {{"/a.xml", "A@"}, {"/b.xml", "B@"}};
    lists.Service = {{"NEW", "/srv/new.xml"}};
    {
        // By the time key_2 is written the old values are deleted and file_1, key_1 and file_2 are
        // in, so the kept request can only come back if the whole step is undone. The block ends
        // the refusal before the checks.
        HiveRefusal refusal("vals", "key_2");
        EXPECT_FALSE(lists.Save(*saver_));
    }
    ASSERT_EQ(catcher_.Texts.size(), 1u);
    EXPECT_THAT(catcher_.Texts[0], ::testing::StartsWith("Error writing registry: "));
    EXPECT_EQ(Values("UpdRequest"), (std::vector<std::string>{"file_1=/kept.xml", "key_1=K@host"}));
    EXPECT_EQ(Values("UpdService"), std::vector<std::string>{"KEPT=/srv/kept.xml"});
    EXPECT_EQ(Env().Settings()->UpdServiceList.Items(), std::vector<std::string>{"KEPT=/srv/kept.xml"});
    EXPECT_EQ(notified_, 0);

    // The dialog writes the pair together or not at all.
    catcher_.Texts.clear();
    {
        // file_5 is written before key_5, so without a transaction it would be left in the key
        // without its partner.
        HiveRefusal refusal("vals", "key_5");
        EXPECT_FALSE(WriteUpdateRequest(5, "/c.xml", "C@"));
    }
    EXPECT_EQ(catcher_.Texts.size(), 1u);
    EXPECT_EQ(Values("UpdRequest"), (std::vector<std::string>{"file_1=/kept.xml", "key_1=K@host"}));
}

TEST_F(UpdateLists, TheDialogWritesNothingUnderANumberItCouldNotRead)
{
    // A request whose file is not text: the walk stops, the highest number
    // is not known.
    Seed({Key("UpdRequest"), Sz("file_1", "/a.xml"), Sz("key_1", "A@"), Dw("file_2", 5), Sz("file_9", "/b.xml"),
          Sz("key_9", "B@")});
    TUpdRequestForm dialog;
    dialog.ShowUpdateRequest("/new.xml");
    EXPECT_EQ(catcher_.Texts.size(), 1u);
    catcher_.Texts.clear();
    dialog.EditId->setText("NEW");
    dialog.BitBtn1Click();
    // The message from showing the dialog was cleared above, so this one comes from OK.
    EXPECT_EQ(catcher_.Texts, std::vector<std::string>{"Failed to open registry for reading!"});
    EXPECT_NE(dialog.result(), QDialog::Accepted);
    // If the walk stopped at file_2 after file_1, the guess would be 1 + 1 = 2: OK would replace
    // file_2 and add key_2, making six values.
    EXPECT_EQ(Values("UpdRequest").size(), 5u) << "nothing written";
}
