// The "Preview source" window over a fixture print file: its settings, code
// page and escape choices, the clear-text view, edits, and its picture.
#include "control/viewers/paintform.h"

#include "control/app/tests/fakehost.h"

#include "desktop/tests/desktop_testutil.h"
#include "platform/base/text.h"
#include "platform/registry/registry.h"
#include "platform/tests/scratch.h"
#include "support/tests/environ_fixture.h"

#include <gtest/gtest.h>

#include <QApplication>
#include <QLabel>
#include <QMenu>
#include <QMouseEvent>
#include <QtTest/QTest>

#include <filesystem>
#include <map>

using platform::G;

void RegisterControlArea_viewers(cCONTROLHOST& host);

namespace {

// Registered during static initialisation, so Qt is set up before the first test runs; GoogleTest
// owns the object and deletes it.
auto* const qt_env = ::testing::AddGlobalTestEnvironment(new desktop_test::QtEnvironment);

const char kBase[] = "Software\\Tesk Marlov\\Orvik";

std::string Data(const std::string& name)
{
    const char* dir = std::getenv("ORVIK_TEST_DATA");
    return std::string(dir ? dir : ".") + "/" + name;
}

// Gives each test its own scratch folder with a copy of the print file, so edits never touch the
// fixture data, and seeds the registry before a form is constructed.
class PaintForm : public ::testing::Test {
protected:
    void SetUp() override
    {
        PointOrvikFolders(scratch_);
        std::filesystem::create_directories(scratch_ / "tmp");
        // Temporary files are steered into the scratch folder, where TempFiles can count what a
        // viewer leaves behind.
        setenv("TMPDIR", (scratch_ / "tmp").c_str(), 1);
        setenv("TMP", (scratch_ / "tmp").c_str(), 1);
        std::filesystem::copy_file(Data("page737.prn"), scratch_ / "page.prn");
        platform::TRegistry reg;
        ASSERT_TRUE(reg.OpenKey(std::string("\\") + kBase, true));
        reg.WriteString("PviewEscFile", Data("generic.esc"));
        reg.WriteInteger("PviewCodePage", 437);
    }
    static int UserInt(const char* name)
    {
        platform::TRegistry reg;
        EXPECT_TRUE(reg.OpenKeyReadOnly(std::string("\\") + kBase));
        return reg.ReadInteger(name);
    }
    std::vector<std::string> TempFiles() const
    {
        std::vector<std::string> out;
        for (const auto& e : std::filesystem::directory_iterator(scratch_ / "tmp"))
            out.push_back(e.path().filename().string());
        return out;
    }
    ScratchFolder scratch_;
};

TEST_F(PaintForm, ShowsTheFileInItsCodePageAndSavesAPicture)
{
    auto* form = new TPaintForm(nullptr, kBase, nullptr);
    form->SetFileName(scratch_ / "page.prn");
    form->show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(form));
    EXPECT_EQ(form->EscFileAction->text().toStdString(), "Esc File (generic.esc)");
    ASSERT_EQ(form->FileInfo().Size, 16);
    // ESC and @ take offsets 0 and 1 and keep their places when marked, so the Greek letters start
    // at 2.
    EXPECT_EQ(form->FileInfo().Converted.substr(2, 3), G("ΑΒΓ"));
    EXPECT_EQ(form->SizeHintText().toStdString(), "16 bytes, 2 lines × 11 max");
    // The marked copy is gone once read.
    EXPECT_TRUE(TempFiles().empty());
    EXPECT_EQ(form->ReadoutAt(QPoint(form->CellWidth() * 4 + 1, form->CharHeight() + 2)).toStdString(),
              "Li=2, Co=5, N=16, Asc=121");
    form->SetEscType(ESC_HEX);
    QCoreApplication::processEvents();
    desktop_test::SavePicture(form, "hex");

    form->SetSourceCodePage(869);
    EXPECT_EQ(UserInt("PviewCodePage"), 869);
    // The same bytes read as code page 869 give other characters, which shows that the file was
    // converted again and not just the setting saved.
    EXPECT_NE(form->FileInfo().Converted.substr(2, 3), G("ΑΒΓ"));
    form->close();
}

TEST_F(PaintForm, ClearTextCopyLivesWhileTheViewerIsOpen)
{
    QPointer<TPaintForm> form = new TPaintForm(nullptr, kBase, nullptr);
    form->SetFileName(scratch_ / "page.prn");
    form->show();
    form->ShowClearText(true);
    ASSERT_EQ(TempFiles().size(), 1u);
    // The clear text has lost the leading ESC @, so the Greek letters move from offset 2 to 0.
    EXPECT_EQ(form->FileInfo().Converted.substr(0, 3), G("ΑΒΓ"));
    // Edits in the clear text never reach the captured file.
    EXPECT_NE(form->EditText("1", "1", "X"), "");
    EXPECT_EQ(ReadFileText(scratch_ / "page.prn"), ReadFileText(Data("page737.prn")));
    QCoreApplication::processEvents();
    desktop_test::SavePicture(form, "clear");
    form->close();
    QTest::qWait(0);
    // The form is deleted through a deferred event after closing, so that event is delivered here
    // before the pointer and the temporary folder are checked.
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    EXPECT_TRUE(form.isNull());
    EXPECT_TRUE(TempFiles().empty());
}

TEST_F(PaintForm, EditsOverwriteBytesUpToTheLastOne)
{
    auto* form = new TPaintForm(nullptr, kBase, nullptr);
    form->SetFileName(scratch_ / "page.prn");
    form->show();
    const std::string before = ReadFileText(scratch_ / "page.prn");
    // Past the end, row 0, a missing line: nothing changes.
    for (auto [line, row, text] : {std::tuple{"2", "5", "zz"}, {"1", "0", "z"}, {"3", "1", "z"}, {"x", "1", "z"}}) {
        EXPECT_EQ(form->EditText(line, row, text), "");
        EXPECT_EQ(ReadFileText(scratch_ / "page.prn"), before) << line << row << text;
    }
    // Greek typed is written in the file's code page; the last byte too.
    EXPECT_EQ(form->EditText("1", "3", QString::fromUtf8("Ω")), "");
    EXPECT_EQ(form->EditText("2", "5", "Z"), "");
    std::string after = before;
    after[2] = static_cast<char>(0x97); // Ω in 737
    after[15] = 'Z';
    EXPECT_EQ(ReadFileText(scratch_ / "page.prn"), after);
    // The form's own data must follow the edit too, not only the file on disk.
    EXPECT_EQ(form->FileInfo().Converted[2], G("Ω")[0]);
    EXPECT_FALSE(form->EditPanel->isVisible());
    form->close();
}

TEST_F(PaintForm, SearchMessages)
{
    auto* form = new TPaintForm(nullptr, kBase, nullptr);
    form->SetFileName(scratch_ / "page.prn");
    form->show();
    EXPECT_EQ(form->FindNextWord(), "Search word not specified!");
    EXPECT_EQ(form->FindWord("b"), "Found at line 1, col. 8");
    EXPECT_EQ(form->FindNextWord(), "");
    EXPECT_EQ(form->FindWord("y"), "Found at line 2, col. 5");
    form->close();
}

} // namespace

namespace {

TEST_F(PaintForm, DroppedFilesOpenViewersListedInTheWindowMenu)
{
    cENVIRON env;
    cFAKEHOST host(env);
    // The fake host keeps the registered command and drop handler, so the test can call the drop
    // handler directly without a real drag.
    RegisterControlArea_viewers(host);
    ASSERT_TRUE(host.Commands.count(cmd::OpenSource));
    ASSERT_TRUE(host.Drop);
    std::filesystem::copy_file(Data("page869.prn"), scratch_ / "b.prn");
    host.Drop({scratch_ / "page.prn", scratch_ / "b.prn"});
    QMenu* menu = host.WindowMenu();
    ASSERT_EQ(menu->actions().size(), 2);
    EXPECT_EQ(menu->actions()[1]->text().toStdString(), scratch_ / "b.prn");
    std::vector<TPaintForm*> viewers;
    // Hidden top-level windows are listed as well, hence the visibility test. dynamic_cast is used
    // because TPaintForm has no Q_OBJECT macro, which qobject_cast needs. The order of the list is
    // not fixed, so the checks below rely on counts alone.
    for (QWidget* w : QApplication::topLevelWidgets())
        if (auto* v = dynamic_cast<TPaintForm*>(w); v && v->isVisible())
            viewers.push_back(v);
    ASSERT_EQ(viewers.size(), 2u);
    // A closed viewer leaves the list.
    viewers[0]->close();
    // The menu shrinks only after the viewer is destroyed and the zero timer has fired, so the
    // test has to run the event loop until then.
    ASSERT_TRUE(QTest::qWaitFor([&] { return menu->actions().size() == 1; }));
    viewers[1]->close();
    ASSERT_TRUE(QTest::qWaitFor([&] { return menu->actions().empty(); }));
}

} // namespace
