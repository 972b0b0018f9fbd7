// The batch rules editor's model on a scratch registry: rules saved from
// the grid come back through the workers' own reader in their numeric
// order, the find bytes decode as the processor takes them, and a save
// replaces the rules whole.
#include "control/prefs/settingssave.h"
#include "control/sources/batch/batchrules.h"

#include "platform/base/text.h"
#include "platform/registry/registry.h"
#include "support/settings/settingstree.h"
#include "support/tests/environ_fixture.h"
#include "support/tests/message_catcher.h"
#include "control/sources/tests/hiverefusal.h"

#include <gmock/gmock.h>

namespace tree = settingstree;

namespace {

const std::string kBatch = "\\" + std::string(tree::BaseKey) + "\\BatchData";

// Fixture whose tests mostly set the rows of rules_ as the grid would, save them, and read them
// back through a new environment or the raw keys.
class BatchRules : public EnvironTest {
protected:
    void SetUp() override
    {
        EnvironTest::SetUp();
        saver_ = std::make_unique<cSETTINGSSAVE>(*env_, [this] { ++notified_; });
        rules_.ShowRules(*env_->Settings());
    }
    // Makes a grid row of texts. The fixed columns mostly hold different numbers, so two columns
    // swapped on the way to the registry would show up in the checks.
    static cBATCHROW Row(const std::string& words, const std::string& row, const std::string& find = "",
                         const std::string& clear = "")
    {
        cBATCHROW r;
        r[BcWords] = words;
        r[BcRow] = row;
        r[BcColumn] = "2";
        r[BcPageHeight] = "66";
        r[BcEnumRow] = "3";
        r[BcEnumColumn] = "0";
        r[BcEnumWidth] = "8";
        r[BcFindBytes] = find;
        r[BcClearLines] = clear;
        return r;
    }
    static std::vector<std::string> Subkeys()
    {
        platform::TRegistry reg(platform::KEY_READ);
        reg.SetRootKey(platform::HKEY_LOCAL_MACHINE);
        if (!reg.OpenKeyReadOnly(kBatch))
            return {};
        std::vector<std::string> names = reg.GetKeyNames();
        std::sort(names.begin(), names.end());
        return names;
    }

    cBATCHRULES rules_;
    std::unique_ptr<cSETTINGSSAVE> saver_;
    int notified_ = 0;
    MessageCatcher catcher_;
};

} // namespace

// Twelve rules are the point: sorted as text, keys 10, 11 and 12 would come before 2, and RULE10
// would not be found at index 9.
TEST_F(BatchRules, TwelveRulesComeBackThroughTheWorkersReaderInTheirNumericOrder)
{
    rules_.Rows.clear();
    for (int k = 1; k <= 12; ++k)
        rules_.Rows.push_back(Row("RULE" + std::to_string(k), std::to_string(k)));
    // An empty row, like the one the editor keeps at the end; the save must skip it, or the reader
    // would find a thirteenth key.
    rules_.Rows.emplace_back();
    rules_.Apply = true;
    rules_.HeaderBytes = " 16 ";
    rules_.FooterBytes = "12x"; // not a whole number: 0
    ASSERT_TRUE(rules_.Save(*saver_)) << ::testing::PrintToString(catcher_.Texts);
    EXPECT_EQ(notified_, 1);

    cENVIRON fresh; // a worker starting now
    const auto settings = fresh.Settings();
    EXPECT_TRUE(settings->BatchType);
    EXPECT_EQ(settings->BatchVar.HeaderBytes, 16);
    EXPECT_EQ(settings->BatchVar.FooterBytes, 0);
    ASSERT_EQ(settings->BatchVar.Rules.size(), 12u);
    for (int k = 1; k <= 12; ++k) {
        const cBATCHDATA& rule = settings->BatchVar.Rules[static_cast<std::size_t>(k - 1)];
        EXPECT_EQ(rule.Words, "RULE" + std::to_string(k));
        EXPECT_EQ(rule.Row, k);
        EXPECT_EQ(rule.Column, 2);
        EXPECT_EQ(rule.PageHeight, 66);
        EXPECT_EQ(rule.EnumRow, 3);
        EXPECT_EQ(rule.EnumWidth, 8);
    }
    // The next showing shows them in that order, one empty row after.
    cBATCHRULES shown;
    shown.ShowRules(*settings);
    ASSERT_EQ(shown.Rows.size(), 13u);
    EXPECT_EQ(shown.Rows[9][BcWords], "RULE10");
    EXPECT_EQ(shown.Rows[12][BcWords], "");

    // A smaller list replaces the subkeys whole.
    rules_.Rows = {Row("ONLY", "1"), cBATCHROW{}, Row("SECOND", "4")};
    ASSERT_TRUE(rules_.Save(*saver_));
    EXPECT_EQ(Subkeys(), (std::vector<std::string>{"1", "2"}));
    EXPECT_EQ(env_->Settings()->BatchVar.Rules.size(), 2u);
    EXPECT_EQ(env_->Settings()->BatchVar.Rules[1].Words, "SECOND");
}

// Separates what the save writes from what the reader accepts. "27 64" decodes to the bytes 1B 40;
// 300 does not fit a byte, so "27 300" decodes to nothing, though the rule itself is taken.
TEST_F(BatchRules, FindBytesAndTheRowsReadersDrop)
{
    struct Case {
        cBATCHROW row;
        bool taken;          // by the workers' reader
        std::string bytes;   // the decoded find bytes
    } cases[] = {
        {Row("A", "1", "27 64"), true, std::string("\x1b\x40")},
        {Row("B", "1", "27 300"), true, ""},
        {Row("C", "1", " 27\t13 10 "), true, std::string("\x1b\r\n")},
        {Row("D", "0", "27"), false, ""},         // row 0: written, dropped
        {Row("   ", "5", "27"), false, ""},       // blank words: written, dropped
        {Row("E", "7x", "1 2x"), true, ""},        // leading number of the row; a bad byte spoils them all
    };
    rules_.Rows.clear();
    for (const Case& c : cases)
        rules_.Rows.push_back(c.row);
    ASSERT_TRUE(rules_.Save(*saver_));
    // Three blanks still count as words for the save, so six keys are written. Dropping that row
    // and the one with row 0 is left to the reader.
    EXPECT_EQ(Subkeys().size(), std::size(cases)) << "every row with words is written";
    {
        platform::TRegistry reg(platform::KEY_READ);
        reg.SetRootKey(platform::HKEY_LOCAL_MACHINE);
        ASSERT_TRUE(reg.OpenKeyReadOnly(kBatch + "\\1"));
        EXPECT_EQ(reg.ReadString("xLocBytes"), "27 64") << "stored as typed";
        // One value for each of the nine columns of a row.
        EXPECT_EQ(reg.GetValueNames().size(), 9u);
    }
    cENVIRON fresh;
    std::vector<cBATCHDATA> read = fresh.Settings()->BatchVar.Rules;
    // Moves on for the taken cases alone, so the rules read are matched in order; the comparison
    // after the loop fails if a dropped row came through.
    std::size_t at = 0;
    for (const Case& c : cases) {
        if (!c.taken)
            continue;
        ASSERT_LT(at, read.size());
        EXPECT_EQ(read[at].Words, platform::Trim(c.row[BcWords]));
        EXPECT_EQ(read[at].FindBytes, c.bytes) << c.row[BcFindBytes];
        ++at;
    }
    EXPECT_EQ(at, read.size());
    // The last rule read is "E", whose "7x" gives 7. The header and footer counts are stricter:
    // there "12x" gives 0.
    EXPECT_EQ(read.back().Row, 7);
}

TEST_F(BatchRules, DeletingARowKeepsItsClearLinesAndTheSaveDropsIt)
{
    rules_.Rows = {Row("KEEP", "1", "", "5"), Row("GONE", "2", "27", "9"), cBATCHROW{}};
    rules_.DeleteRow(1);
    // Relies on BcClearLines being the last column: the columns before it are emptied and it alone
    // keeps its text. Without words the row is then skipped by the save, whatever is left in it.
    for (std::size_t c = 0; c < BcClearLines; ++c)
        EXPECT_EQ(rules_.Rows[1][c], "") << c;
    EXPECT_EQ(rules_.Rows[1][BcClearLines], "9");
    ASSERT_TRUE(rules_.Save(*saver_));
    ASSERT_EQ(env_->Settings()->BatchVar.Rules.size(), 1u);
    EXPECT_EQ(env_->Settings()->BatchVar.Rules[0].ClearLines, 5);
    EXPECT_EQ(Subkeys(), std::vector<std::string>{"1"});
}

// The two columns left out are free text; find bytes need blanks between their numbers.
TEST(BatchCells, NumberColumnsTakeDigits)
{
    for (std::size_t c = 0; c < BcCount; ++c)
        EXPECT_EQ(IsBatchNumberColumn(c), c != BcWords && c != BcFindBytes) << c;
}

// Saves two rules, then lets two attempts at replacing them fail, once on a value and once on a
// key.
TEST_F(BatchRules, ASaveThatStopsKeepsTheOldRules)
{
    rules_.Rows = {Row("OLD1", "1"), Row("OLD2", "2"), cBATCHROW{}};
    ASSERT_TRUE(rules_.Save(*saver_));
    rules_.Rows = {Row("NEW1", "1"), Row("NEW2", "1"), Row("NEW3", "1")};
    rules_.Apply = true;
    {
        HiveRefusal refusal("vals", "clrLines");
        EXPECT_FALSE(rules_.Save(*saver_));
    }
    EXPECT_EQ(catcher_.Texts, std::vector<std::string>{"Failed to set data for 'clrLines'"});
    cENVIRON fresh;
    ASSERT_EQ(fresh.Settings()->BatchVar.Rules.size(), 2u);
    EXPECT_EQ(fresh.Settings()->BatchVar.Rules[1].Words, "OLD2");
    // The Apply flag was switched on for the refused save, so it too has to keep its old state.
    EXPECT_FALSE(fresh.Settings()->BatchType);
    EXPECT_EQ(env_->Settings()->BatchVar.Rules[0].Words, "OLD1");
    // The one notification comes from the first save, which succeeded.
    EXPECT_EQ(notified_, 1);

    catcher_.Texts.clear();
    {
        // Three rows need keys 1 to 3, so the third rule is the one that fails. A refused key
        // gives a more general message than a refused value, which is named.
        HiveRefusal refusal("keys", "3");
        EXPECT_FALSE(rules_.Save(*saver_));
    }
    EXPECT_EQ(catcher_.Texts, std::vector<std::string>{"Failed to save data"});
    EXPECT_EQ(Subkeys(), (std::vector<std::string>{"1", "2"}));
}
