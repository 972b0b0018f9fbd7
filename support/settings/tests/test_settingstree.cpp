// The settings tree's one description: every value the readers bind has
// one entry, and the conversions between a cell's text and the stored
// value follow the tree's rules.
#include "support/environ/settingmembers.h"
#include "support/settings/settingstree.h"
#include "support/text/strutil.h"

#include <gtest/gtest.h>

#include <set>

namespace tree = settingstree;

// Checks the descriptions of the settings against the members that hold the values, and the
// conversions between a cell's text and the stored number. The base values are walked once, and
// each must have a unique name and be found by it. The conversion table sends each text through
// four readers side by side, because the same cell gives different results depending on which one
// is asked. The last test covers definition and action values and how a barcode set-up key is told
// from an action key.
TEST(SettingsTree, EveryBaseValueIsBoundOnceAndFoundByItsNameInAnyCase)
{
    std::set<std::string> names;
    for (const cSETTINGDEF* def : tree::BaseValues()) {
        SCOPED_TRACE(def->Name);
        // This set compares names exactly. Two names that differ only in case would pass here and
        // fail the next check, since the lookup ignores case and can return just one of them.
        EXPECT_TRUE(names.insert(def->Name).second) << "described twice";
        EXPECT_EQ(tree::FindBaseValue(def->Name), def);
        if (def != &tree::UserPwd) {
            EXPECT_NE(FindSettingBinding(*def), nullptr) << "no member holds it";
        }
    }
    EXPECT_EQ(tree::FindBaseValue("LISTENPORT"), &tree::ListenPort);
    EXPECT_EQ(tree::FindBaseValue("NoSuchValue"), nullptr);
    // The one value more is UserPwd, which the loop exempts from having a member; a new base value
    // needs a binding as well, or both checks fail.
    EXPECT_EQ(SettingBindings().size() + 1, tree::BaseValues().size());
    // The defaults the readers start from are the tree's.
    const cSETTINGS fresh;
    EXPECT_EQ(fresh.ListenPort, 20004);
    EXPECT_EQ(fresh.file_upd_ms, 3600000);
    EXPECT_TRUE(fresh.KeepBranchIdProp);
    EXPECT_EQ(fresh.EmailDbIdx, -1);
    EXPECT_TRUE(tree::IsSecretValue("smtppassword"));
    EXPECT_FALSE(tree::IsSecretValue("SmtpUser"));
}

TEST(SettingsTree, CellTextConversions)
{
    struct Case {
        const char* text;
        // whole wants a number and nothing else but outer spaces, so "2x" gives 0, where leading
        // gives 2. time is hours * 100 + minutes, each held to its range: "25:75" becomes 23 and
        // 59, so 2359. interval is in milliseconds and needs a unit: "5 minutes" is 5 * 60000 =
        // 300000, a bare "9" is 0.
        std::int32_t whole, leading, time, interval;
    } cases[] = {
        {"20004", 20004, 20004, 2300, 0},
        {" 20004 ", 20004, 20004, 2300, 0},
        {"2x", 0, 2, 200, 0},
        {"7days", 0, 7, 700, 0},
        {"-5", -5, -5, 0, 0},
        {"Unlimited", 0, 0, 0, 0},
        {"25:75", 0, 25, 2359, 0},
        {"9", 9, 9, 900, 0},
        {"08:30", 0, 8, 830, 0},
        {"abc", 0, 0, 0, 0},
        {"5 minutes", 0, 5, 500, 300000},
        {"2 hours", 0, 2, 200, 7200000},
        {"1 hour", 0, 1, 100, 3600000},
        {"24 hours", 0, 24, 2300, 86400000},
        {"", 0, 0, 0, 0},
        {"99999999999", 0, 0, 2300, 0},
    };
    // The last row exceeds 32 bits: whole and leading fall back to 0, while time stops at its
    // highest hour, 2300.
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string("\"") + c.text + "\"");
        EXPECT_EQ(SettingWholeNumber(c.text), c.whole);
        EXPECT_EQ(SettingLeadingNumber(c.text), c.leading);
        EXPECT_EQ(SettingTimeValue(c.text), c.time);
        EXPECT_EQ(UpdateIntervalMs(c.text), c.interval);
    }
}

TEST(SettingsTree, ShownTexts)
{
    EXPECT_EQ(SettingTimeText(830), "08:30");
    EXPECT_EQ(SettingTimeText(2359), "23:59");
    EXPECT_EQ(SettingTimeText(0), "00:00");
    EXPECT_EQ(UpdateIntervalText(3600000), "1 hour");
    // Parts of an hour are dropped: 5400000 ms is an hour and a half, so the shown text does not
    // always lead back to the stored value.
    EXPECT_EQ(UpdateIntervalText(5400000), "1 hour");
    EXPECT_EQ(UpdateIntervalText(7200000), "2 hours");
    EXPECT_EQ(UpdateIntervalText(300000), "5 minutes");
    EXPECT_EQ(UpdateIntervalText(60000), "1 minutes");
    const std::vector<std::string> logs{"Unlimited", "1 day", "2 days", "7days", "30 days"};
    const std::vector<std::string> ps{"Do not keep", "1 day", "7days"};
    // The list supplies the spelling when it has the number, so 7 shows as "7days"; 3 is not in it
    // and gets a text of its own. 0 shows the entry without a number, which differs between the
    // two lists.
    EXPECT_EQ(DaysText(3, logs), "3 days");
    EXPECT_EQ(DaysText(7, logs), "7days");
    EXPECT_EQ(DaysText(0, logs), "Unlimited");
    EXPECT_EQ(DaysText(0, ps), "Do not keep");
}

TEST(SettingsTree, DefinitionAndActionValuesAreNamedOnceAndABarcodeSetUpIsKnownByItsValues)
{
    namespace m = settingstree::maps;
    // Unlike the set in the first test this one ignores case, so names differing only in case
    // count as duplicates.
    std::set<std::string, NoCaseCompare> names;
    for (const cSETTINGDEF* def : m::DefinitionValues())
        EXPECT_TRUE(names.insert(def->Name).second) << def->Name;
    // The fixed count makes an added or dropped value fail here until the number is changed with
    // it.
    EXPECT_EQ(names.size(), 23u);
    names.clear();
    for (const cSETTINGDEF* def : m::ActionValues()) {
        EXPECT_TRUE(names.insert(def->Name).second) << def->Name;
        EXPECT_FALSE(m::IsBarcodeValue(def->Name)) << def->Name;
    }
    EXPECT_EQ(names.size(), 40u);

    struct Case {
        std::vector<std::string> values;
        bool barcode;
    } cases[] = {
        {{"MRV_BarX", "mrv_Symbology"}, true},
        {{"MRV_BarX", "Aname"}, false}, // an older action key with its barcode values
        {{}, false},                    // an empty key stays an action, as readers always took it
        {{"Copies"}, false},
    };
    for (const Case& c : cases)
        EXPECT_EQ(m::IsBarcodeSetupKey(c.values), c.barcode) << ::testing::PrintToString(c.values);
}
