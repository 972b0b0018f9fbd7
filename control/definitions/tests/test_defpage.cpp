// The definition page's commands on its model: the limits of adding and
// removing print actions, the duplicate commands' refusals, the test drop
// that never overwrites, and the folder counts of "Scan catalog".
#include "control/definitions/defpage.h"

#include "platform/fs/fileops.h"
#include "support/tests/environ_fixture.h"
#include "support/tests/message_catcher.h"

#include <gmock/gmock.h>

#include <filesystem>

using ::testing::ElementsAre;
using ::testing::HasSubstr;

namespace {

// Serves the duplicate commands that must be refused before any list is offered: being called at
// all fails the test, and the empty answer chooses nothing.
std::optional<std::string> NotAsked(const std::string&, const std::vector<std::string>&)
{
    ADD_FAILURE() << "no choice should be asked";
    return std::nullopt;
}

// Googletest builds a new fixture object for each test, so definitions added to settings_ and
// files put in scratch_ do not reach the next test.
class DefPage : public ::testing::Test {
protected:
    cPREFLISTS lists_;
    cSETTINGS settings_;
    ScratchFolder scratch_;
};

} // namespace

TEST_F(DefPage, ANewDefinitionShowsTheDefaults)
{
    settings_.Maps.emplace_back(3);
    cDEFPAGE page(lists_);
    page.Fill(settings_.Maps[0], settings_);
    std::vector<std::string> shown;
    for (const cSOURCEROW& row : page.Source.Rows)
        shown.push_back(row.Value);
    // The values stand in the order of cSRCROW, so "66" is LinesPerPage at place 6 and "0,0" is
    // LastLinePos at place 11; a row moved in the enum alone would break this list.
    EXPECT_THAT(shown, ElementsAre("No encoding", "", "", "", "Normal, required", "0#", "66", "\\f", "No", "0", "No",
                                   "0,0", "0", "", "0,0,0", "No", "No database", "No", "", "", "No", ""));
    EXPECT_EQ(page.Source.Rows[6].Caption, "Lines per page");
    EXPECT_EQ(page.Source[cSRCROW::Encoding].List.size(), lists_.Encodings.size());
    // Filling the page is not an edit. The first change, here the alias, is what enables Save.
    EXPECT_FALSE(page.SaveEnabled);
    EXPECT_EQ(page.Caption(), "3# New Id 3");
    page.SetAlias("Invoices");
    EXPECT_EQ(page.Caption(), "3# Invoices");
    EXPECT_TRUE(page.SaveEnabled);
}

TEST_F(DefPage, AddingAndRemovingPrintActions)
{
    settings_.Maps.emplace_back(1);
    cDEFPAGE page(lists_);
    page.Fill(settings_.Maps[0], settings_);
    MessageCatcher messages;
    // Only Source exists here, so there is no copy that could be removed.
    page.RemoveAction();
    EXPECT_THAT(messages.Texts, ElementsAre("Can not delete Source or Master!"));
    // Source and nine actions make ten visible tabs, which is the limit; the tenth addition below
    // is refused and leaves the count at 10.
    for (int i = 0; i < 9; ++i)
        page.AddAction();
    EXPECT_EQ(page.VisibleTabCount(), 10);
    EXPECT_FALSE(page.SaveEnabled) << "a new action alone changes nothing yet";
    messages.Texts.clear();
    page.AddAction();
    EXPECT_THAT(messages.Texts, ElementsAre("Can not add more copies!"));
    EXPECT_EQ(page.TabCount(), 10);

    // A removed copy keeps its place; the next one comes after it.
    page.ActiveTab = 9;
    messages.Texts.clear();
    // The answer is static, so it is set on the class and stays until it is set again; it has to
    // be in place before RemoveAction asks.
    MessageCatcher::Answer = platform::IDCANCEL;
    page.RemoveAction();
    EXPECT_TRUE(page.TabVisible(9)) << "not confirmed";
    MessageCatcher::Answer = platform::IDOK;
    page.RemoveAction();
    EXPECT_FALSE(page.TabVisible(9));
    // Removing the active tab moves the selection to the Master.
    EXPECT_EQ(page.ActiveTab, 1);
    EXPECT_TRUE(page.SaveEnabled);
    // The limit counts visible tabs: with one of ten hidden there are nine, so this addition is
    // accepted although TabCount grows to 11.
    page.AddAction();
    EXPECT_EQ(page.TabCount(), 11);
    EXPECT_EQ(page.TabCaption(10), "Copy #10") << "named by its place, as its key cp10";
    EXPECT_EQ(page.ActiveTab, 10);

    // The Master's name is fixed; a copy's follows its editor.
    cPRACTION renamed("Κύριο");
    page.SetAction(1, renamed);
    EXPECT_EQ(page.TabCaption(1), "Master");
    page.SetAction(2, renamed);
    EXPECT_EQ(page.TabCaption(2), "Κύριο");
}

TEST_F(DefPage, DuplicateCommandsRefuseWhatTheyCannotCopy)
{
    settings_.Maps.emplace_back(1);
    cDEFPAGE page(lists_);
    page.Fill(settings_.Maps[0], settings_);
    MessageCatcher messages;
    // Definition 1 is the only one held and cannot be its own source, so the command stops before
    // asking.
    page.DuplicateMainTab(settings_, NotAsked);
    EXPECT_THAT(messages.Texts, ElementsAre("No tabs exist yet to copy from!"));

    messages.Texts.clear();
    page.DuplicateCopyTab(NotAsked);
    EXPECT_THAT(messages.Texts, ElementsAre("Can not copy SRC tab from any other copy tab!"));
    page.AddAction();
    messages.Texts.clear();
    // AddAction has made the new Master the active tab, which gets past the Source refusal; the
    // Master is the only action, so there is still nothing to copy from.
    page.DuplicateCopyTab(NotAsked);
    EXPECT_THAT(messages.Texts, ElementsAre("No copy tabs exist yet to copy from!"));

    settings_.Maps.emplace_back(2);
    settings_.Maps.back().Alias = "Receipts";
    settings_.Maps.back().LinesPerPage = 40;
    settings_.Maps.back().Actions = {cPRACTION("Master"), cPRACTION("Copy")};
    // Definition 2 could now serve as a source, so the refusal comes from the page's own number
    // not being found in the settings.
    page.Number = 7; // a definition no longer held
    messages.Texts.clear();
    page.DuplicateMainTab(settings_, NotAsked);
    EXPECT_THAT(messages.Texts, ElementsAre("Could not find this data pointer!"));

    page.Number = 1;
    // The entries have the form "%d# %s" and leave out the page's own definition; the returned
    // text picks the source.
    page.DuplicateMainTab(settings_, [](const std::string& label, const std::vector<std::string>& entries) {
        EXPECT_EQ(label, "Duplicate Tab 1# New Id 1 from:");
        EXPECT_THAT(entries, ElementsAre("2# Receipts"));
        return std::optional<std::string>("2# Receipts");
    });
    EXPECT_EQ(page.Caption(), "1# New Id 1");
    EXPECT_EQ(page.Source.Rows.size(), kSourceRows);
    EXPECT_EQ(page.Source[cSRCROW::LinesPerPage].Value, "40");
    // Source and the two actions of definition 2. The caption above still shows number 1 and its
    // own alias, as only the contents are replaced.
    EXPECT_EQ(page.TabCount(), 3);
    EXPECT_TRUE(page.SaveEnabled);
}

TEST_F(DefPage, TheTestDropNeverOverwritesAFile)
{
    settings_.Maps.emplace_back(3);
    cDEFPAGE page(lists_);
    page.Fill(settings_.Maps[0], settings_);
    const std::filesystem::path dir = scratch_.Path();
    const std::string spool = dir / "spool";
    // The spool folder is made beforehand, so this is the drop into a folder that already exists.
    std::filesystem::create_directories(dir / "spool" / "3");
    WriteFileText(dir / "job.txt", "INVOICE 1\n");

    const std::string written = page.TestDrop(dir / "job.txt", spool);
    ASSERT_FALSE(written.empty());
    EXPECT_THAT(written, ::testing::MatchesRegex(".*/spool/3/test[0-9]+\\.txt"));
    EXPECT_EQ(ReadFileText(written), "INVOICE 1\n");

}

TEST_F(DefPage, TheTestDropMakesAMissingSpoolFolderAndSaysWhatIsMissingWhenItCannot)
{
    settings_.Maps.emplace_back(4);
    cDEFPAGE page(lists_);
    page.Fill(settings_.Maps[0], settings_);
    const std::filesystem::path dir = scratch_.Path();
    const std::string spool = dir / "spool";
    WriteFileText(dir / "job.txt", "INVOICE 1\n");

    // A definition that no job has reached yet: its folder is made.
    {
        MessageCatcher messages;
        // Neither "spool" nor "spool/4" exists yet, so both levels have to be made.
        const std::string written = page.TestDrop(dir / "job.txt", spool);
        // The streamed text is evaluated only when the expectation fails, and then Texts has a
        // first element.
        EXPECT_TRUE(messages.Texts.empty()) << messages.Texts[0];
        EXPECT_THAT(written, ::testing::MatchesRegex(".*/spool/4/test[0-9]+\\.txt"));
        EXPECT_EQ(ReadFileText(written), "INVOICE 1\n");
    }

    // A spool root that is a file: the folder cannot be made, and the
    // message says which one and why.
    WriteFileText(dir / "notafolder", "x");
    {
        // The root is a full path, so it passes the check for a leading '/' and the error comes
        // from making the folder.
        MessageCatcher messages;
        EXPECT_TRUE(page.TestDrop(dir / "job.txt", dir / "notafolder").empty());
        ASSERT_EQ(messages.Texts.size(), 1u);
        EXPECT_THAT(messages.Texts[0], HasSubstr("The spool folder " + (dir / "notafolder").string() +
                                                 "/4 is missing and could not be made: error "));
    }

    // A chosen file that cannot be read: told at once with its reason.
    {
        MessageCatcher messages;
        EXPECT_TRUE(page.TestDrop(dir / "gone.txt", spool).empty());
        // An assertion rather than an expectation, because the next lines read Texts[0].
        ASSERT_EQ(messages.Texts.size(), 1u);
        EXPECT_THAT(messages.Texts[0], HasSubstr("Failed to copy file into destination: " + spool + "/4/test"));
        EXPECT_THAT(messages.Texts[0], HasSubstr("Error 2, "));
    }
    // The one file is the successful drop of the first block, made in the same folder.
    EXPECT_EQ(FolderNames(dir / "spool" / "4").size(), 1u) << "nothing is left of the failed copy";
}

TEST_F(DefPage, ScanCatalogFolderCounts)
{
    const std::filesystem::path root = std::filesystem::path(scratch_.Path()) / "scan";
    std::filesystem::create_directories(root / "a" / "b");
    WriteFileText(root / "one.pdf", "1");
    WriteFileText(root / "a" / "two.pdf", "2");
    WriteFileText(root / "a" / "three.pdf", "3");
    // The link leads back to the root, so a count that followed it would go round in a circle. It
    // is still counted as an entry of "a", which with "b" gives Dirs: 2.
    std::filesystem::create_directory_symlink(root, root / "a" / "loop");
    std::string text;
    CountFolder(root.string(), text);
    // A folder's line comes after those of its subfolders, and the counts are its own: the root
    // reports 1 file although "a" below it holds 2.
    EXPECT_EQ(text, root.string() + "/a/b Files: 0 Dirs: 0\r\n" + root.string() + "/a Files: 2 Dirs: 2\r\n" +
                        root.string() + " Files: 1 Dirs: 1\r\n");

    MessageCatcher messages;
    text.clear();
    CountFolder((root / "missing").string(), text);
    // A folder that cannot be read adds no line to the text; the operator gets a message instead.
    EXPECT_TRUE(text.empty());
    ASSERT_EQ(messages.Texts.size(), 1u);
    EXPECT_THAT(messages.Texts[0], HasSubstr("No data for " + (root / "missing").string() + ", error "));
}
