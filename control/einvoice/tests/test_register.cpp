// The mapping window hangs on "Edit" / "E-Invoice fields": shown for a user
// who may write the machine settings, else the offer to restart elevated;
// unsaved edits in the open window hold the idle close.
#include "control/app/tests/fakehost.h"
#include "control/einvoice/editor/einvfieldsform.h"
#include "control/einvoice/tests/einv_testutil.h"

#include "desktop/tests/desktop_testutil.h"

#include <QApplication>
#include <QWidget>

void RegisterControlArea_einvoice(cCONTROLHOST& host);

namespace {

auto* const qt_env = ::testing::AddGlobalTestEnvironment(new desktop_test::QtEnvironment);

class EinvRegister : public EinvDbTest {};

TEST_F(EinvRegister, MenuItemOpensTheWindowForAnElevatedUser)
{
    MakeDocumentTables();
    DefineMailDatabase();
    cFAKEHOST host(Env());
    RegisterControlArea_einvoice(host);
    ASSERT_EQ(host.Commands.count(cmd::EInvoiceFields), 1u);
    ASSERT_EQ(host.Guards.size(), 1u);

    host.Commands[cmd::EInvoiceFields]();
    EXPECT_EQ(host.Restarts, 1);
    TEInvFieldsForm* form = nullptr;
    for (QWidget* child : host.MainWidget()->findChildren<QWidget*>())
        if (auto* found = dynamic_cast<TEInvFieldsForm*>(child))
            form = found;
    ASSERT_NE(form, nullptr);
    EXPECT_FALSE(form->isVisible());

    host.Elevated = true;
    host.Commands[cmd::EInvoiceFields]();
    EXPECT_TRUE(form->isVisible());
    EXPECT_TRUE(host.Guards[0]());
    form->Model.Grid.SetCell(1, 1, "K1");
    EXPECT_FALSE(host.Guards[0]());
    form->close();
    EXPECT_TRUE(host.Guards[0]());
}

} // namespace
