// The scan model editor and the PDF view as windows: a model shown in tabs
// and saved (a failed save keeps Save enabled), the PDF view's pages with
// their frames, its private work folder, and pictures of both.
#include "control/scanmodel/pdfviewform.h"
#include "control/scanmodel/scanmodelform.h"
#include "control/scanmodel/scanobjform.h"

#include "desktop/tests/desktop_testutil.h"
#include "platform/base/text.h"
#include "platform/registry/registry.h"
#include "platform/tests/pdf_fixture.h"
#include "platform/tests/scratch.h"
#include "support/tests/environ_fixture.h"
#include "support/tests/message_catcher.h"
#include "desktop/valuelisteditor.h"

#include <gtest/gtest.h>

#include <QLabel>
#include <QLineEdit>
#include <QTabBar>
#include <QTableWidget>
#include <QToolButton>
#include <QtTest/QTest>

#include <filesystem>
#include <sys/stat.h>

using pdf_fixture::MakePdf;
using pdf_fixture::TextRun;
using platform::G;

namespace {

// Registered while the globals are set up, before any test runs, because widgets need a running Qt
// application. GoogleTest owns the object and deletes it.
auto* const qt_env = ::testing::AddGlobalTestEnvironment(new desktop_test::QtEnvironment);

// Handed to the form as its base key and used again below to read back the column widths it
// stored.
const char kBase[] = "Software\\Tesk Marlov\\Orvik";

std::string Data(const std::string& name)
{
    const char* dir = std::getenv("ORVIK_TEST_DATA");
    return std::string(dir ? dir : ".") + "/" + name;
}

class ScanForms : public ::testing::Test {
protected:
    // Each test gets its own folders. The temporary folder is redirected too, so work files land
    // in the scratch folder, and the model is copied so that saving leaves the test data
    // unchanged.
    void SetUp() override
    {
        PointOrvikFolders(scratch_);
        std::filesystem::create_directories(scratch_ / "tmp");
        std::filesystem::create_directories(scratch_ / "scanmeta");
        setenv("TMPDIR", (scratch_ / "tmp").c_str(), 1);
        setenv("TMP", (scratch_ / "tmp").c_str(), 1);
        std::filesystem::copy_file(Data("invoice.xml"), scratch_ / "scanmeta/invoice.xml");
    }
    ScratchFolder scratch_;
};

// Walks through a whole session: show the model, switch tabs, add a rule, fail one save, succeed
// with the next and close the form.
TEST_F(ScanForms, TheEditorShowsTheModelAndSavesIt)
{
    TScanModelForm form(nullptr, scratch_ / "scanmeta", kBase);
    // This only stores the name; the tabs and grid are checked once the form is shown.
    form.SetFileName("invoice.xml");
    form.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&form));
    ASSERT_EQ(form.Tabs->count(), 2);
    EXPECT_EQ(form.Tabs->tabText(1).toStdString(), "2# Ωμέγα");
    EXPECT_EQ(form.Grid->rowCount(), 2);
    EXPECT_FALSE(form.SaveButton->isEnabled());
    // Switching the tab replaces the grid: the first profile had two rules, the second has six.
    form.Tabs->setCurrentIndex(1);
    ASSERT_EQ(form.Grid->rowCount(), 6);
    EXPECT_EQ(form.Grid->item(0, 5)->text().toStdString(), "ΑΡΙΘΜΟΣ");
    EXPECT_EQ(form.Grid->item(0, 6)->text().toStdString(), "First");
    desktop_test::SavePicture(&form, "editor");

    // An added rule; a failed save keeps Save enabled and the file as it was.
    form.AddEntry(form.Edit.NewRuleRow());
    // The six rules fill rows 0 to 5, so the new one is row 6, with the next free id, 7.
    EXPECT_EQ(form.Grid->item(6, 0)->text().toStdString(), "7");
    EXPECT_TRUE(form.SaveButton->isEnabled());
    const std::string before = ReadFileText(scratch_ / "scanmeta/invoice.xml");
    // The folder "missing" does not exist, so the write fails. The file is compared with the text
    // read just before, to show that a failed save leaves it alone.
    EXPECT_FALSE(form.SaveAs(scratch_ / "missing/invoice.xml"));
    EXPECT_TRUE(form.SaveButton->isEnabled());
    EXPECT_EQ(ReadFileText(scratch_ / "scanmeta/invoice.xml"), before);
    // The failed SaveAs did not change the file name, so this writes to the original model, which
    // is read back with seven rules.
    ASSERT_TRUE(form.Save());
    EXPECT_FALSE(form.SaveButton->isEnabled());
    std::vector<cSCANPROFILE> back;
    ASSERT_TRUE(ReadScanProfiles(scratch_ / "scanmeta/invoice.xml", back));
    ASSERT_EQ(back.size(), 2u);
    EXPECT_EQ(back[1].records.size(), 7u);
    // QDialog::accept ends in done, which the form overrides.
    form.accept();
    // Closing keeps the grid's column widths.
    platform::TRegistry reg;
    ASSERT_TRUE(reg.OpenKeyReadOnly(std::string("\\") + kBase));
    const std::string widths = reg.ReadString("ScanModelFWidths");
    // Every one of the fourteen columns writes its width followed by a semicolon.
    EXPECT_EQ(std::count(widths.begin(), widths.end(), ';'), 14);
    // The nested finds lead to the fifth semicolon; the four characters after it are the width of
    // the sixth column, the field name.
    EXPECT_EQ(widths.substr(widths.find(";", widths.find(";", widths.find(";", widths.find(";", widths.find(";") + 1) + 1) + 1) + 1) + 1, 4), "150;");
}

// The cut-off file leaves the form usable: the status line tells of the failure, and a single
// default profile is shown in place of the file's contents.
TEST_F(ScanForms, TheEditorReportsAnUnreadableModel)
{
    WriteFileText(scratch_ / "scanmeta/broken.xml", "<scan><profile");
    TScanModelForm form(nullptr, scratch_ / "scanmeta", kBase);
    form.SetFileName("broken.xml");
    form.show();
    EXPECT_NE(form.Status->text().toStdString().find("Could not read"), std::string::npos);
    EXPECT_EQ(form.Tabs->count(), 1);
    EXPECT_EQ(form.AliasEdit->text().toStdString(), "Profile #1");
    EXPECT_TRUE(form.Edit.NeedsSaveDialog());
    form.reject();
}

// An "*.xml" entry that could not be read (a link leading round in a loop)
// ended the program as the editor gathered the folder's field names.
TEST_F(ScanForms, AnUnreadableEntryOfTheFolderIsToldAndTheEditorOpens)
{
    std::filesystem::create_symlink("loop.xml", scratch_ / "scanmeta/loop.xml");
    TScanModelForm form(nullptr, scratch_ / "scanmeta", kBase);
    // No file name was set, so the message in the status line can only come from gathering the
    // folder's field names, not from opening a model.
    form.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&form));
    EXPECT_EQ(form.Status->text().toStdString().find("Could not read " + scratch_ / "scanmeta/loop.xml" + ", error "),
              0u)
        << form.Status->text().toStdString();
    EXPECT_EQ(form.Tabs->count(), 1);
    desktop_test::SavePicture(&form, "unreadable");
    form.reject();
}

// The first page has no text, so the frames of the first-page rules must appear on page 2 of the
// PDF.
TEST_F(ScanForms, ThePdfViewShowsFramesOnTheirPage)
{
    const std::string pdf = scratch_ / "invoice.pdf";
    MakePdf(pdf, {{},
                  {TextRun{300, 100, "Invoice No 4711", 12}, TextRun{300, 120, "05.03.2024", 12},
                   TextRun{50, 300, "Ωμέγα Α.Ε.", 12}},
                  {TextRun{300, 700, "ΣΥΝΟΛΟ", 12}, TextRun{400, 700, "1.234,50 EUR", 12}}});
    TPdfViewForm form(nullptr, nullptr);
    form.SetPdf(pdf);
    // The profiles go straight into the view's model, and the profile number is chosen before the
    // window is shown, so the frames are built from the second profile.
    ASSERT_TRUE(ReadScanProfiles(Data("invoice.xml"), form.Model.Profiles));
    form.SetProfileNo(1);
    form.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&form));
    // The path is copied now because the folder is looked for again after the window is hidden.
    const std::string work = form.WorkFolder();
    ASSERT_FALSE(work.empty());
    struct stat st {};
    ASSERT_EQ(stat(work.c_str(), &st), 0);
    // The mask leaves the permission bits alone: only the owner may enter the folder that holds
    // the page pictures.
    EXPECT_EQ(st.st_mode & 0777, 0700u);
    EXPECT_TRUE(std::filesystem::exists(work + "/fga_pdf1.bmp"));
    // Its captions in the program's language, as every other window shows them.
    EXPECT_EQ(form.windowTitle().toStdString(), "PDF view, page #1");
    EXPECT_EQ(form.FramesButton->text().toStdString(), "Frames");
    EXPECT_EQ(form.SaveButton->text().toStdString(), "Save frames");
    EXPECT_EQ(form.PageControl1->tabText(0).toStdString(), "Graphics");
    EXPECT_EQ(form.PageControl1->tabText(1).toStdString(), "Text");
    EXPECT_EQ(form.Strings->rowCount(), 0);

    form.FramesButton->setChecked(true);
    form.ShowPage(2);
    // One row for each of the three text runs on this page; page 1 had none.
    EXPECT_EQ(form.Strings->rowCount(), 3);
    EXPECT_EQ(form.Strings->item(0, 4)->text().toStdString(), "Invoice No 4711");
    ASSERT_EQ(form.Model.Frames.size(), 3u);
    EXPECT_EQ(form.Model.Frames[0].Id, 1);
    // A point one pixel inside the top left corner of the third frame has to give that frame's
    // index, 2.
    EXPECT_EQ(form.SelectAt(QPoint(form.Model.Frames[2].Left + 1, form.Model.Frames[2].Top + 1)), 2);
    form.ClickFrame(2);
    EXPECT_TRUE(form.SaveButton->isEnabled());
    // Lets the pending repaint run, so that the picture shows the page after the click.
    QCoreApplication::processEvents();
    desktop_test::SavePicture(&form, "page2");
    form.SaveFrames();
    EXPECT_TRUE(form.Model.Accepted);
    form.hide();
    // The page pictures go with the window.
    EXPECT_FALSE(std::filesystem::exists(work));
}

// Follows one refused and two accepted edits through the dialog and checks the message, the
// selected row and the texts handed back.
TEST_F(ScanForms, TheObjectDialogsSizesRefuseWhatIsNotANumber)
{
    TScanObjForm dialog;
    // Width starts as "100", which becomes the held text that a refusal restores.
    dialog.SetValues({"3", "10.5", "20", "100", "12", "Total", "First", "", "No", "", "", "", "", ""});
    dialog.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&dialog));
    MessageCatcher boxes;
    // Setting the text from code fires cellChanged just as typing does, so the check runs.
    dialog.ValueListEditor1->item(3, 1)->setText(QStringLiteral("wide"));
    // The message is waited for because it need not be up when setText returns.
    ASSERT_TRUE(QTest::qWaitFor([&] { return !boxes.Texts.empty(); }, 5000));
    EXPECT_EQ(boxes.Texts, std::vector<std::string>{"Width: \"wide\" is not a number. Type a number."});
    EXPECT_EQ(dialog.ValueListEditor1->currentRow(), 3);
    EXPECT_EQ(dialog.Values()[3], "100");
    // A decimal comma passes as a number, and the text comes back as typed, not converted.
    dialog.ValueListEditor1->item(3, 1)->setText(QStringLiteral("120,5"));
    EXPECT_EQ(dialog.Values()[3], "120,5");
    // Row 7 is free text and not checked, so the count of messages stays at one.
    dialog.ValueListEditor1->item(7, 1)->setText(QStringLiteral("any filter"));
    EXPECT_EQ(dialog.Values()[7], "any filter");
    EXPECT_EQ(boxes.Texts.size(), 1u);
}

} // namespace
