// The resend dialog offscreen: filled from a document, refused while a
// check fails, accepted with the path and the recipients; its picture goes
// to testout/.
#include "control/einvoice/resend/einvform.h"

#include "desktop/tests/desktop_testutil.h"
#include "platform/base/text.h"
#include "support/environ/environ.h"
#include "support/tests/message_catcher.h"
#include "support/tests/worker_testutil.h"

#include <QLineEdit>
#include <QTabWidget>
#include <QToolButton>
#include <QTreeWidget>
#include <QtTest/QTest>

namespace {

// Registered while static objects are built, so its set-up runs before the first test creates a
// widget. GoogleTest takes ownership of the object.
auto* const qt_env = ::testing::AddGlobalTestEnvironment(new desktop_test::QtEnvironment);

const std::string kSig = std::string(40, 'S') + "0012" + "00000345" + "2612171530" + "ABC12345678";

// Gives the dialog an environment with one known device and one mapping, K1, that stands for two
// addresses.
class ResendForm : public WorkerTest {
protected:
    void SetUp() override
    {
        // The base set-up comes first; the environment is created on top of it.
        WorkerTest::SetUp();
        env_ = std::make_unique<cENVIRON>();
        env_->UpdateSettings([this](cSETTINGS& s) {
            s.EafdssDevices["ABC12345678"] = scratch_ / "abc";
            s.EinvEmails.emplace("K1", cEINVFIELD("m1@x.gr;m2@y.gr", ""));
        });
    }
    std::unique_ptr<cENVIRON> env_;
    MessageCatcher catcher_;
};

TEST_F(ResendForm, FillsChecksAndAccepts)
{
    TEinvForm form(*env_);
    form.SetDocument(kSig, "a@x.gr;K1", platform::G("ΤΙΜΟΛΟΓΙΟ 1\nline 2"));
    form.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&form));
    EXPECT_EQ(form.PageControl1->currentIndex(), 0);
    EXPECT_EQ(form.Edit2->text(), QStringLiteral("ABC12345678"));
    EXPECT_EQ(form.Edit5->text(), QStringLiteral("2612171530"));
    desktop_test::SavePicture(&form, "text");
    EXPECT_EQ(form.ListView1->topLevelItemCount(), 2);

    form.ListView1->setCurrentItem(form.ListView1->topLevelItem(1));
    form.ToolButton4->click();
    ASSERT_EQ(form.ListView1->topLevelItemCount(), 3);
    EXPECT_EQ(form.ListView1->topLevelItem(2)->text(0), QStringLiteral("m2@y.gr"));

    // A bad daily number: the send button must bring up the second page, report the check and
    // leave the dialog open.
    form.Edit3->setText(QStringLiteral("12A4"));
    form.ToolButton6->click();
    EXPECT_EQ(form.PageControl1->currentIndex(), 1);
    EXPECT_TRUE(form.isVisible());
    ASSERT_EQ(MessageCatcher::Texts, (std::vector<std::string>{"Error in 'Daily' value, need 4 numbers"}));
    desktop_test::SavePicture(&form, "sendinfo");

    form.Edit3->setText(QStringLiteral("0012"));
    // The same button accepts once the field is corrected, so the earlier refusal left the dialog
    // usable.
    form.ToolButton6->click();
    EXPECT_EQ(form.result(), QDialog::Accepted);
    EXPECT_EQ(form.TargetPath(), std::string(scratch_ / "abc") + "/mail/0012000003452612171530ABC12345678.bx3");
    // K1 appears as its two addresses because it was replaced in the list before sending.
    EXPECT_EQ(form.Recipients(), (std::vector<std::string>{"a@x.gr", "m1@x.gr", "m2@y.gr"}));
}

TEST_F(ResendForm, DeleteAndReplaceWithoutSelectionChangeNothing)
{
    TEinvForm form(*env_);
    form.SetDocument(kSig, "a@x.gr", "");
    // With no current item the delete and replace buttons must do nothing, and the count stays at
    // one.
    form.ListView1->setCurrentItem(nullptr);
    form.ToolButton2->click();
    form.ToolButton4->click();
    EXPECT_EQ(form.ListView1->topLevelItemCount(), 1);
    // Adds an empty item at the end. Once the first item is deleted, the one left over is this
    // empty one.
    form.ToolButton1->click();
    EXPECT_EQ(form.ListView1->topLevelItemCount(), 2);
    form.ListView1->setCurrentItem(form.ListView1->topLevelItem(0));
    form.ToolButton2->click();
    ASSERT_EQ(form.ListView1->topLevelItemCount(), 1);
    EXPECT_EQ(form.ListView1->topLevelItem(0)->text(0), QString());
}

} // namespace
