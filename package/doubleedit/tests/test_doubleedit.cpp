// The numeric edits: the key filter judged on the edit's text, caret and
// selection, and the two edits typed into with QTest; the separator is the
// user locale's (Greek here: ",").
#include "package/doubleedit/doubleedit.h"

#include "desktop/tests/desktop_testutil.h"

#include <gtest/gtest.h>

#include <QFormLayout>
#include <QLabel>
#include <QLocale>
#include <QTest>
#include <QVBoxLayout>

#include <vector>

namespace {

auto* const qt_env = ::testing::AddGlobalTestEnvironment(new desktop_test::QtEnvironment);

class DoubleEditTest : public ::testing::Test {
protected:
    void SetUp() override { QLocale::setDefault(QLocale(QLocale::Greek, QLocale::Greece)); }
    void TearDown() override { QLocale::setDefault(QLocale::c()); }
};

// The filter's decision for one character typed into an edit holding text
// with the caret at cursor (or the selection from start, length).
struct FilterCase {
    QString text;
    int cursor;       // -1: at the end
    int sel_start;    // -1: no selection
    int sel_length;
    int digits;
    QChar typed;
    QChar result;     // null: rejected
};

TEST_F(DoubleEditTest, KeyFilterTable)
{
    ASSERT_EQ(DecimalSeparator(), QChar(','));
    const QChar none;
    const std::vector<FilterCase> cases = {
        {"12,34", -1, -1, 0, 2, '5', none},          // two decimals already
        {"12,34", 2, -1, 0, 2, '5', '5'},             // caret before the separator
        {"12,34", 3, -1, 0, 2, '5', none},            // caret right after it
        {"12,3", -1, -1, 0, 2, '5', '5'},             // room for one more
        {"12,34", 0, 0, 5, 2, '5', none},             // all selected: the text as it is counts
        {"12,34", 0, 0, 2, 2, '5', '5'},              // selection ends before the separator
        {"12", -1, -1, 0, 0, '7', '7'},
        {"12", -1, -1, 0, 0, '.', none},
        {"12", -1, -1, 0, 0, ',', none},
        {"1,234567", -1, -1, 0, -1, '8', '8'},        // -1: any number of decimals
        {"12", -1, -1, 0, -1, '.', ','},               // the first "." becomes the separator
        {"12", -1, -1, 0, 2, ',', ','},
        {"", -1, -1, 0, 2, '.', none},                 // nothing to separate yet
        {"1,2", -1, -1, 0, 2, ',', none},              // a second separator
        {"1,2", -1, -1, 0, 2, '.', none},
        {"12", -1, -1, 0, 2, '-', none},               // no sign by typing
        {"12", -1, -1, 0, 2, '+', none},
        {"12", -1, -1, 0, 2, ' ', none},
        {"12", -1, -1, 0, 2, 'e', none},
        {"12", -1, -1, 0, 2, QChar(0x03B1), none},     // a Greek letter
        {"12", -1, -1, 0, 2, QChar(0x0663), none},     // an Arabic-Indic digit is no digit here
        {"12", -1, -1, 0, 2, QChar(8), QChar(8)},      // backspace passes
        {"12", -1, -1, 0, 2, QChar(13), QChar(13)},    // Enter passes
    };
    QLineEdit edit;
    for (const auto& c : cases) {
        edit.setText(c.text);
        edit.setCursorPosition(c.cursor < 0 ? static_cast<int>(c.text.size()) : c.cursor);
        if (c.sel_start >= 0)
            edit.setSelection(c.sel_start, c.sel_length);
        QChar key = c.typed;
        DoubleKeyFilter(&edit, key, c.digits);
        EXPECT_EQ(int(key.unicode()), int(c.result.unicode()))
            << c.text.toStdString() << " typed U+" << std::hex << int(c.typed.unicode()) << " digits " << std::dec
            << c.digits;
    }
    QChar key('5');
    DoubleKeyFilter(nullptr, key, 2);
    EXPECT_EQ(int(key.unicode()), int('5'));
}

TEST_F(DoubleEditTest, TypingIntoBothEdits)
{
    TDoubleEdit plain;
    TDoubleLabeledEdit labeled;
    for (QLineEdit* edit : std::vector<QLineEdit*>{&plain, &labeled}) {
        plain.SetDecimalDigits(2);
        labeled.SetDecimalDigits(2);
        QTest::keyClicks(edit, QStringLiteral(".12a.3-4,5"));
        EXPECT_EQ(edit->text(), QStringLiteral("12,34")) << edit->metaObject()->className();
        // Before the separator whole digits still go in.
        edit->setCursorPosition(0);
        QTest::keyClicks(edit, QStringLiteral("9"));
        EXPECT_EQ(edit->text(), QStringLiteral("912,34"));
        // Backspace works as ever.
        edit->end(false);
        QTest::keyClick(edit, Qt::Key_Backspace);
        EXPECT_EQ(edit->text(), QStringLiteral("912,3"));
        QTest::keyClicks(edit, QStringLiteral("4"));
        edit->selectAll();
        QTest::keyClicks(edit, QStringLiteral("7"));
        EXPECT_EQ(edit->text(), QStringLiteral("912,34")) << "the whole text selected is judged as it is";
    }

    TDoubleEdit whole;
    whole.SetDecimalDigits(0);
    QTest::keyClicks(&whole, QStringLiteral("1.5,0"));
    EXPECT_EQ(whole.text(), QStringLiteral("150"));

    TDoubleEdit any;
    EXPECT_EQ(any.DecimalDigits(), -1);
    QTest::keyClicks(&any, QStringLiteral("3.14159.2"));
    EXPECT_EQ(any.text(), QStringLiteral("3,141592"));

    // Pasted or assigned text is not filtered.
    any.setText(QStringLiteral("abc"));
    EXPECT_EQ(any.text(), QStringLiteral("abc"));
}

TEST_F(DoubleEditTest, ApplicationKeyHandlerRunsFirst)
{
    TDoubleEdit edit;
    edit.SetDecimalDigits(2);
    std::vector<int> seen;
    edit.OnKeyPress = [&](QObject* sender, QChar& key) {
        EXPECT_EQ(sender, &edit);
        seen.push_back(key.unicode());
        if (key == QChar('x'))
            key = QChar('4'); // the application turns x into 4
        if (key == QChar('9'))
            key = QChar(); // and drops 9
    };
    QTest::keyClicks(&edit, QStringLiteral("1x9."));
    EXPECT_EQ(edit.text(), QStringLiteral("14,"));
    EXPECT_EQ(seen.size(), 4u);
}

TEST_F(DoubleEditTest, FormWithBothEdits)
{
    QWidget form;
    form.setWindowTitle(QStringLiteral("Ποσά"));
    form.resize(320, 150);
    auto* amount = new TDoubleEdit(&form);
    amount->SetDecimalDigits(2);
    amount->setGeometry(12, 20, 200, 26);
    auto* rate = new TDoubleLabeledEdit(&form);
    rate->SetDecimalDigits(-1);
    rate->EditLabel()->setText(QStringLiteral("Συντελεστής ΦΠΑ (%)"));
    rate->setGeometry(12, 90, 200, 26);
    form.show();
    QTest::keyClicks(amount, QStringLiteral("1234.5"));
    QTest::keyClicks(rate, QStringLiteral("24.125"));
    EXPECT_EQ(amount->text(), QStringLiteral("1234,5"));
    EXPECT_EQ(rate->text(), QStringLiteral("24,125"));
    // The label sits above its edit, in the same form, and goes with it.
    QLabel* label = rate->EditLabel();
    ASSERT_NE(label, nullptr);
    EXPECT_EQ(label->parentWidget(), &form);
    EXPECT_TRUE(label->isVisible());
    EXPECT_EQ(label->x(), rate->x());
    EXPECT_EQ(label->geometry().bottom() + 1 + rate->LabelSpacing(), rate->y());
    EXPECT_GE(label->width(), label->sizeHint().width());
    rate->move(30, 100);
    EXPECT_EQ(label->x(), 30);
    desktop_test::SavePicture(&form, "form");
    rate->hide();
    EXPECT_FALSE(label->isVisible());
}

} // namespace
