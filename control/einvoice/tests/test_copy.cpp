// The additional e-invoice dialog: its lists and choice from a row text,
// the row text it gives back, and its picture (testout/).
#include "control/einvoice/copy/einvcopy.h"

#include "desktop/tests/desktop_testutil.h"
#include "support/environ/environ.h"
#include "support/tests/message_catcher.h"
#include "support/tests/worker_testutil.h"

#include <QComboBox>
#include <QPushButton>
#include <QRadioButton>
#include <QtTest/QTest>

namespace {

auto* const qt_env = ::testing::AddGlobalTestEnvironment(new desktop_test::QtEnvironment);

using Defs = std::vector<std::pair<std::int32_t, std::string>>;

cEINVFIELDMAP HighestTwo()
{
    cEINVFIELDMAP fields;
    fields.emplace("K1", cEINVFIELD("a@x.gr", "NX0"));
    return fields;
}

TEST(EinvCopy, LeadingNumbers)
{
    EXPECT_EQ(LeadingNumber("12# Export"), 12);
    EXPECT_EQ(LeadingNumber("Without"), 0);
    EXPECT_EQ(LeadingNumber(""), 0);
    EXPECT_EQ(LeadingNumber(" 3"), 0);
    EXPECT_EQ(LeadingNumber("99999999999"), 2147483647);
}

TEST(EinvCopy, ListsAndChoiceFromTheRow)
{
    cEINVCOPY m;
    m.SetValue("2# Export;7# INVOICES;Copy", HighestTwo(), {{2, "Export"}}, {{3, "RECEIPTS"}, {7, "INVOICES"}});
    EXPECT_EQ(m.Groups, (std::vector<std::string>{"Without", "1# Additional copy #1", "2# Export", "3# Additional copy #3"}));
    EXPECT_EQ(m.GroupIndex, 2);
    EXPECT_EQ(m.Definitions, (std::vector<std::string>{"3# RECEIPTS", "7# INVOICES"}));
    EXPECT_EQ(m.DefinitionIndex, 1);
    EXPECT_FALSE(m.Master);
    std::string row, message;
    ASSERT_TRUE(m.Value(row, message));
    EXPECT_EQ(row, "2# Export;7# INVOICES;Copy");
}

TEST(EinvCopy, NewActionRow)
{
    cEINVCOPY m;
    m.SetValue("Without;0# ;Master", {}, {}, {{1, "A"}});
    EXPECT_EQ(m.Groups, (std::vector<std::string>{"Without", "1# Additional copy #1"}));
    EXPECT_EQ(m.GroupIndex, 0);
    EXPECT_EQ(m.DefinitionIndex, -1);
    EXPECT_TRUE(m.Master);
    std::string row, message;
    ASSERT_TRUE(m.Value(row, message));
    EXPECT_EQ(row, "Without;;Master"); // no definition: read as 0
    m.SetValue("Without;0# ;master", {}, {}, {{0, "ZERO"}, {1, "A"}});
    EXPECT_EQ(m.DefinitionIndex, 0);
    EXPECT_FALSE(m.Master); // only "Master" exactly
}

TEST(EinvCopy, UnknownGroupIsRefusedNotMadeWithout)
{
    cEINVCOPY m;
    m.SetValue("9# Far;1# A;Master", HighestTwo(), {}, {{1, "A"}});
    EXPECT_EQ(m.GroupIndex, -1);
    std::string row = "unchanged", message;
    EXPECT_FALSE(m.Value(row, message));
    EXPECT_EQ(message, "Please select an e-invoice group!");
    EXPECT_EQ(row, "unchanged");
}

class EinvCopyForm : public WorkerTest {
protected:
    MessageCatcher catcher_;
};

TEST_F(EinvCopyForm, ShowsTheRowAndGivesTheChoiceBack)
{
    cENVIRON env;
    env.UpdateSettings([](cSETTINGS& s) {
        s.EinvEmails = HighestTwo();
        s.EinvGroups = {{1, "Export"}};
        s.Maps.clear();
        s.Maps.emplace_back(1);
        s.Maps.back().Alias = "INVOICES";
        s.Maps.emplace_back(4);
        s.Maps.back().Alias = "RECEIPTS";
    });
    TEinvCopyForm form(env);
    form.SetValue("1# Export;4# RECEIPTS;Master");
    form.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&form));
    EXPECT_EQ(form.ComboBox1->currentText(), QStringLiteral("1# Export"));
    EXPECT_EQ(form.ComboBox2->currentText(), QStringLiteral("4# RECEIPTS"));
    EXPECT_TRUE(form.RadioButton1->isChecked());
    desktop_test::SavePicture(&form, "dialog");

    form.ComboBox1->setCurrentIndex(3);
    form.RadioButton2->setChecked(true);
    form.BitBtnOk->click();
    EXPECT_EQ(form.result(), QDialog::Accepted);
    EXPECT_EQ(form.Value(), "3# Additional copy #3;4# RECEIPTS;Copy");

    form.SetValue("9;4;Master");
    form.show();
    form.BitBtnOk->click();
    EXPECT_EQ(MessageCatcher::Texts, (std::vector<std::string>{"Please select an e-invoice group!"}));
    EXPECT_TRUE(form.isVisible());
}

} // namespace
