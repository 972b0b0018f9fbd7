// The mapping window hangs on "Edit" / "E-Invoice fields": shown for a user
// who may write the machine settings, else the offer to restart elevated;
// unsaved edits in the open window hold the idle close.
#include "control/app/controlhost.h"
#include "control/einvoice/editor/einvfieldsform.h"
#include "control/einvoice/tests/einv_testutil.h"

#include "desktop/tests/desktop_testutil.h"

#include <QApplication>
#include <QWidget>

void RegisterControlArea_einvoice(cCONTROLHOST& host);

namespace {

auto* const qt_env = ::testing::AddGlobalTestEnvironment(new desktop_test::QtEnvironment);

class FakeHost : public cCONTROLHOST {
public:
    explicit FakeHost(cENVIRON& env) : env_(env) {}
    QWidget* MainWidget() override { return &main_; }
    cENVIRON& Environ() override { return env_; }
    bool IsElevated() override { return elevated; }
    void RestartElevated(bool ask) override { restarts += ask ? 1 : 100; }
    void NotifyPrograms() override { ++notified; }
    void OpenSubprocWindow(int) override {}
    const cSHAREDFORMS& SharedForms() override { return forms_; }
    void SetCommand(cmd id, std::function<void()> run) override { commands[id] = std::move(run); }
    void SetChecked(cmd, bool) override {}
    bool IsChecked(cmd) override { return false; }
    void SetHook(cHOOK, std::function<void()>) override {}
    void SetDropHandler(std::function<void(const std::vector<std::string>&)>) override {}
    QMenu* WindowMenu() override { return nullptr; }
    void SetSubprocWindowFactory(cSUBPROCFACTORY) override {}
    void AddIdleCloseGuard(std::function<bool()> may_close) override { guards.push_back(std::move(may_close)); }

    bool elevated = false;
    int restarts = 0;
    int notified = 0;
    std::map<cmd, std::function<void()>> commands;
    std::vector<std::function<bool()>> guards;

private:
    cENVIRON& env_;
    QWidget main_;
    cSHAREDFORMS forms_;
};

class EinvRegister : public EinvDbTest {};

TEST_F(EinvRegister, MenuItemOpensTheWindowForAnElevatedUser)
{
    MakeDocumentTables();
    DefineMailDatabase();
    FakeHost host(Env());
    RegisterControlArea_einvoice(host);
    ASSERT_EQ(host.commands.count(cmd::EInvoiceFields), 1u);
    ASSERT_EQ(host.guards.size(), 1u);

    host.commands[cmd::EInvoiceFields]();
    EXPECT_EQ(host.restarts, 1);
    TEInvFieldsForm* form = nullptr;
    for (QWidget* child : host.MainWidget()->findChildren<QWidget*>())
        if (auto* found = dynamic_cast<TEInvFieldsForm*>(child))
            form = found;
    ASSERT_NE(form, nullptr);
    EXPECT_FALSE(form->isVisible());

    host.elevated = true;
    host.commands[cmd::EInvoiceFields]();
    EXPECT_TRUE(form->isVisible());
    EXPECT_TRUE(host.guards[0]());
    form->Model.Grid.SetCell(1, 1, "K1");
    EXPECT_FALSE(host.guards[0]());
    form->close();
    EXPECT_TRUE(host.guards[0]());
}

} // namespace
