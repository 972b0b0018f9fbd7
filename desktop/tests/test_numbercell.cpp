// Number cells: which texts a number cell takes, how a refusal is told (in
// front of the window that holds the cell, the cell selected), and whose
// window a message box belongs to.
#include "desktop/msgboxqt.h"
#include "desktop/numbercell.h"

#include "desktop/tests/desktop_testutil.h"
#include "platform/proc/application.h"
#include "support/environ/msgbox.h"
#include "support/tests/message_catcher.h"

#include <gtest/gtest.h>

#include <QLineEdit>
#include <QMainWindow>
#include <QMessageBox>
#include <QTableWidget>
#include <QVBoxLayout>
#include <QtTest/QTest>

namespace {

auto* const desktop_env =
    ::testing::AddGlobalTestEnvironment(new desktop_test::DesktopEnvironment("Tesk Orvik"));

} // namespace

TEST(NumberCell, TakesItsNumberAndRefusesOtherTextNamingTheRow)
{
    const std::string caption = "User queries timeout (sec.)";
    // Blanks around a number are accepted but not within it, so " 42 " passes and "4 2" does not.
    // An empty cell passes DigitsMask(6), while the seven digits of "1234567" are one too many.
    const struct {
        const char* text;
        desktop::NumberCellRule rule;
        const char* refused; // "" when taken
    } cases[] = {
        {"3600", desktop::DigitsMask(6), ""},
        {"", desktop::DigitsMask(6), ""},
        {" 42 ", desktop::DigitsMask(6), ""},
        {"abc", desktop::DigitsMask(6), "\"abc\" is not a number. Type digits only, at most 6."},
        {"2x", desktop::DigitsMask(6), "\"2x\" is not a number. Type digits only, at most 6."},
        {"1234567", desktop::DigitsMask(6), "\"1234567\" is not a number. Type digits only, at most 6."},
        {"-5", desktop::DigitsMask(6), "\"-5\" is not a number. Type digits only, at most 6."},
        {"4 2", desktop::DigitsMask(6), "\"4 2\" is not a number. Type digits only, at most 6."},
        {"-30", desktop::kWholeNumber, ""},
        {"-", desktop::kWholeNumber, "\"-\" is not a number. Type a whole number."},
        {"1.5", desktop::kWholeNumber, "\"1.5\" is not a number. Type a whole number."},
        {"1,5", desktop::kRealNumber, ""},
        {"-0.25", desktop::kRealNumber, ""},
        {"1.2.3", desktop::kRealNumber, "\"1.2.3\" is not a number. Type a number."},
        {"08:30", desktop::kClockTime, ""},
        {"9", desktop::kClockTime, ""},
        {"abc", desktop::kClockTime, "\"abc\" is not a time. Type hours and minutes, as 08:30."},
        {"12:30:00", desktop::kClockTime, "\"12:30:00\" is not a time. Type hours and minutes, as 08:30."},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.text);
        const std::string refused = desktop::NumberCellRefusal(caption, c.text, c.rule);
        // The table holds only the part after the caption. For "abc" the full text is "User
        // queries timeout (sec.): "abc" is not a number. Type digits only, at most 6."
        EXPECT_EQ(refused, *c.refused ? caption + ": " + c.refused : std::string());
    }
}

TEST(NumberCell, ARefusalIsToldInFrontOfTheTablesWindowWithTheCellSelected)
{
    QMainWindow main;
    // The application keeps a pointer to this local window, so it is set back to nullptr at the
    // end, before main is destroyed.
    desktop_test::DesktopEnvironment::app->SetMainForm(&main);
    main.show();
    // Qt::Window makes the editor a top-level window although main is its parent, so the two are
    // distinct candidates for owning the box.
    QWidget editor(&main, Qt::Window);
    auto* table = new QTableWidget(3, 2, &editor);
    (new QVBoxLayout(&editor))->addWidget(table);
    for (int r = 0; r < 3; ++r)
        table->setItem(r, 1, new QTableWidgetItem(QString::number(r)));
    editor.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&editor));
    // Starts on another row than the one refused, so that the later check of row 2 proves the
    // selection was moved.
    table->setCurrentCell(0, 1);

    // Collects the text and owner of each message, so no box has to be answered here.
    MessageCatcher boxes;
    // The message is not shown within the call but from the event loop. A second refusal arriving
    // while the first is pending is dropped, so "told once" must not appear in Texts.
    desktop::RefuseCell(table, 2, 1, "Row 3: \"x\" is not a number.");
    desktop::RefuseCell(table, 2, 1, "told once"); // a second keystroke meanwhile
    EXPECT_TRUE(boxes.Texts.empty()) << "told once the edit has ended";
    ASSERT_TRUE(QTest::qWaitFor([&] { return !boxes.Texts.empty(); }, 5000));
    // Lets any further queued message arrive before the comparison, which would then fail on a
    // second entry.
    QCoreApplication::processEvents();
    EXPECT_EQ(boxes.Texts, std::vector<std::string>{"Row 3: \"x\" is not a number."});
    ASSERT_EQ(boxes.Owners.size(), 1u);
    EXPECT_EQ(desktop::MessageBoxParent(boxes.Owners[0]), &editor) << "owned by the table's window";
    EXPECT_EQ(table->currentRow(), 2);
    EXPECT_EQ(table->currentColumn(), 1);
    // Once the first message has been told, a new refusal is accepted again, even for the same
    // table.
    desktop::RefuseCell(table, 1, 1, "again");
    ASSERT_TRUE(QTest::qWaitFor([&] { return boxes.Texts.size() == 2; }, 5000));
    EXPECT_EQ(table->currentRow(), 1);
    desktop_test::DesktopEnvironment::app->SetMainForm(nullptr);
}

TEST(MessageBox, ABoxOpensInFrontOfTheWindowThatRaisedItNotTheMainWindow)
{
    // The Qt box as the program shows it (a catcher before took it away).
    platform::App().Presenter = desktop::QtMessageBox;
    QMainWindow main;
    main.setGeometry(0, 0, 300, 200);
    desktop_test::DesktopEnvironment::app->SetMainForm(&main);
    main.show();
    QWidget prefs(&main, Qt::Window);
    // Placed clear of the main window, which covers 0 to 300 across and 0 to 200 down. A box
    // centred over main therefore cannot pass the position check below.
    prefs.setGeometry(400, 300, 900, 600);
    prefs.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&prefs));

    // Owned by the window named, or, named none, by the window the
    // operator works in; the main window only when no other is there.
    for (const bool named : {true, false}) {
        SCOPED_TRACE(named ? "named owner" : "no owner");
        // Repeated in each round, because the case without an owner depends on prefs being the
        // active window when the box is raised.
        prefs.activateWindow(); // the operator works there
        ASSERT_TRUE(QTest::qWaitForWindowActive(&prefs));
        QWidget* parent = nullptr;
        QRect box_at;
        // The handler runs while ShowMsgBox is waiting on the box, so the locals it captures by
        // reference are still alive and are filled before the checks. Escape closes the box and
        // lets the call return.
        desktop_test::OnNextModal([&](QWidget* box) {
            parent = box->parentWidget();
            box_at = box->frameGeometry();
            desktop_test::SavePicture(&prefs, named ? "owner" : "active");
            QTest::keyClick(box, Qt::Key_Escape);
        });
        if (named)
            ShowMsgBox(desktop::WindowHandle(&prefs), "Bad cell", platform::MB_ICONWARNING);
        else
            ShowMsgBox("Bad cell", platform::MB_ICONWARNING);
        EXPECT_EQ(parent, &prefs);
        EXPECT_TRUE(prefs.frameGeometry().contains(box_at.center())) << "over the window that raised it";
    }
    // The handle passed below still belongs to prefs, but a hidden window cannot carry a box, so
    // the parent falls back to the main form.
    prefs.hide();
    QTest::qWait(10);
    EXPECT_EQ(desktop::MessageBoxParent(desktop::WindowHandle(&prefs)), &main) << "a hidden owner: the main window";
    desktop_test::DesktopEnvironment::app->SetMainForm(nullptr);
}
