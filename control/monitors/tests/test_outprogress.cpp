// "File Output Progress": the queue it lists with each file's destination,
// delete, the destination edit that keeps the other lines, the replace
// over every description, and the window over a fixture queue.
#include "control/app/tests/fakehost.h"
#include "control/monitors/outprogress.h"
#include "platform/ipc/named_mutex.h"
#include "control/monitors/progressout.h"
#include "control/monitors/tests/monitor_testutil.h"
#include "support/tests/message_catcher.h"

#include <QCheckBox>
#include <QLabel>
#include <QPushButton>
#include <QInputDialog>
#include <QLineEdit>
#include <QTreeWidget>
#include <QtTest/QTest>

#include <gtest/gtest.h>

#include <QApplication>

#include <algorithm>
#include <map>

namespace fs = std::filesystem;
using platform::G;

namespace {

// Only the side effect of the initialiser is wanted: the environment is registered before main
// starts, and GoogleTest owns and deletes it. The unnamed namespace keeps the name local, so other
// test files can define a qt_env too.
auto* const qt_env = ::testing::AddGlobalTestEnvironment(new desktop_test::DesktopEnvironment("Orvik"));

// Turns rows into "file=destination" texts, which compare in one step and print readably on
// failure. A file without a destination ends in a bare "=".
std::vector<std::string> Rows(const std::vector<cOUTROW>& rows)
{
    std::vector<std::string> texts;
    for (const cOUTROW& row : rows)
        texts.push_back(row.Filename + "=" + row.Output);
    return texts;
}

} // namespace

// Tests of the model run a listing pass directly on the test's thread through Pass, while the
// window tests wait for the form's own pass.
class OutProgress : public MonitorTest {
protected:
    void SetUp() override
    {
        // The base set-up has to run first, because Root is read below.
        MonitorTest::SetUp();
        Define({}, {});
        // The full path of the folder that Put reaches as "outdir/", for checks and changes made
        // directly on disk.
        Queue = Root + "/outdir";
    }
    std::vector<cOUTROW> Pass()
    {
        // The flag is how a pass can be asked to stop early. It stays false here, so each pass
        // runs to its end.
        std::atomic<bool> terminated{false};
        return ListOutputQueue(*env_->Settings(), terminated);
    }
    std::string Queue;
};

TEST_F(OutProgress, ListsQueuedFilesWithTheirDestination)
{
    // Six of these files have no row of their own: the three descriptions, x.tmp, z_c.txt and the
    // folder, which is passed over in spite of its .pdf name.
    Put("outdir/x.pdf");
    Put("outdir/x.say", "OUTPATH=/srv/out/x.pdf\r\nOUTPATH2=/srv/copy/x.pdf\r\n");
    Put("outdir/x.tmp");
    Put("outdir/X_A.TXT");
    Put("outdir/X_A.say", "outpath=/srv/a\r\n");
    Put("outdir/nodesc.bin");
    Put("outdir/y_e.txt");
    Put("outdir/y_e.say", "OUTPATH2=/only/second\r\n");
    Put("outdir/z_c.txt");
    fs::create_directories(Queue + "/folder.pdf");
    // The order ignores case, or X_A.TXT would come before x.pdf. The key "outpath" is also found
    // in lower case, but OUTPATH2 alone does not count as a destination, so y_e.txt has none.
    EXPECT_EQ(Rows(Pass()), (std::vector<std::string>{"nodesc.bin=", "x.pdf=/srv/out/x.pdf", "X_A.TXT=/srv/a",
                                                      "y_e.txt="}));
    EXPECT_EQ(LogCount("FindFirstFile"), 0);
}

// An action that keeps its output packed leaves "doc.bin.gz" beside
// "doc.say": such files were not listed, so the window hid output that
// waited for delivery.
TEST_F(OutProgress, AGzipQueueFileIsListedWithItsPlainFilesDestination)
{
    // A few bytes and not a whole gzip stream: the listing goes by the name, and both endings come
    // off to find doc.say. Upper-case endings work too, while other.txt.gz is left out.
    Put("outdir/doc.bin.gz", "\x1f\x8b gz");
    Put("outdir/doc.say", "OUTPATH=/srv/out/doc.prn\r\n");
    Put("outdir/PACKED.BIN.GZ", "\x1f\x8b gz");
    Put("outdir/PACKED.say", "OUTPATH=/srv/out/packed.psa\r\n");
    Put("outdir/other.txt.gz", "\x1f\x8b gz");
    EXPECT_EQ(Rows(Pass()), (std::vector<std::string>{"doc.bin.gz=/srv/out/doc.prn", "PACKED.BIN.GZ=/srv/out/packed.psa"}));

    // Delete takes the description with it.
    cOUTPROGRESS model;
    // Chosen turns row numbers into file names, so the model needs its rows before anything can be
    // picked for the delete.
    model.ApplyPass(Pass());
    cOUTPROGRESS::Delete(Queue, model.Chosen({0}));
    // doc.bin.gz and doc.say are both gone. other.txt.gz is still in the folder, although no row
    // shows it.
    EXPECT_EQ(FolderNames(Queue), (std::vector<std::string>{"PACKED.BIN.GZ", "PACKED.say", "other.txt.gz"}));
}

TEST_F(OutProgress, RowsKeepTheirPlaceAndGoWhenTheFileWasDelivered)
{
    cOUTPROGRESS model;
    Put("outdir/b.pdf");
    Put("outdir/a.pdf");
    model.ApplyPass(Pass());
    // The first pass gives the sorted order, not the order in which the files were created.
    EXPECT_EQ(Rows(model.Rows), (std::vector<std::string>{"a.pdf=", "b.pdf="}));
    fs::remove(Queue + "/a.pdf");
    Put("outdir/0.pdf");
    Put("outdir/b.say", "OUTPATH=/new\r\n");
    model.ApplyPass(Pass());
    // A row that is still there keeps its place and takes over the new destination. A new file
    // goes to the end, even though 0.pdf would sort first, so rows do not jump about under the
    // operator.
    EXPECT_EQ(Rows(model.Rows), (std::vector<std::string>{"b.pdf=/new", "0.pdf="}));
    // With the whole folder gone a pass finds nothing, and the rows are emptied, not left
    // standing.
    fs::remove_all(Queue);
    model.ApplyPass(Pass());
    EXPECT_TRUE(model.Rows.empty());
}

TEST(OutProgressText, EditSetsTheDestinationAndKeepsEveryOtherLine)
{
    // The key has to match up to the "=", so OUTPATH2 is not taken for OUTPATH. Only the first
    // match is rewritten, with the key in upper case; without a match the line is put in front.
    // Lines that ended in LF come back with CR LF, including those not edited.
    struct Case {
        const char* what;
        std::string say, want;
    } cases[] = {
        {"OUTPATH2 stays", "OUTPATH=/old/x.pdf\r\nOUTPATH2=/copy/x.pdf\r\n", "OUTPATH=/new/x.pdf\r\nOUTPATH2=/copy/x.pdf\r\n"},
        {"only the first OUTPATH", "A=1\r\noutpath=/old\r\nOUTPATH=/second\r\n", "A=1\r\nOUTPATH=/new/x.pdf\r\nOUTPATH=/second\r\n"},
        {"none: it comes first", "OUTPATH2=/copy\r\n", "OUTPATH=/new/x.pdf\r\nOUTPATH2=/copy\r\n"},
        {"empty description", "", "OUTPATH=/new/x.pdf\r\n"},
        {"LF lines", "OUTPATH=/old\nX=y\n", "OUTPATH=/new/x.pdf\r\nX=y\r\n"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        EXPECT_EQ(SetOutpath(c.say, "/new/x.pdf"), c.want);
    }
}

TEST(OutProgressText, ReplaceMatchesCaseOnlyWhenAsked)
{
    // The search runs over the whole text and not just the OUTPATH line, so one call changes
    // OUTPATH2 as well. Ignoring case also covers Greek letters, not only ASCII. An empty search
    // text, which would match at every position, leaves the text unchanged.
    struct Case {
        const char* what;
        std::string text, from, to;
        bool case_sensitive;
        std::string want;
    } cases[] = {
        {"any case", "OUTPATH=C:\\OLD\\a\r\nOUTPATH2=c:\\old\\b\r\n", "C:\\OLD", "D:\\NEW", false,
         "OUTPATH=D:\\NEW\\a\r\nOUTPATH2=D:\\NEW\\b\r\n"},
        {"exact case", "OUTPATH=C:\\OLD\\a\r\nOUTPATH2=c:\\old\\b\r\n", "C:\\OLD", "D:\\NEW", true,
         "OUTPATH=D:\\NEW\\a\r\nOUTPATH2=c:\\old\\b\r\n"},
        {"shorter", "OUTPATH=/very/long/old/folder/x\r\n", "/very/long/old/folder", "/n", false, "OUTPATH=/n/x\r\n"},
        {"longer", "OUTPATH=/o/x\r\n", "/o", "/a/much/longer/folder", false, "OUTPATH=/a/much/longer/folder/x\r\n"},
        {"Greek in any case", G("OUTPATH=/Αρχείο/x"), G("/αρχείο"), "/files", false, "OUTPATH=/files/x"},
        {"nothing to replace", "OUTPATH=/x", "", "/y", false, "OUTPATH=/x"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        EXPECT_EQ(ReplaceAll(c.text, c.from, c.to, c.case_sensitive), c.want);
    }
}

TEST_F(OutProgress, EditAndReplaceRewriteWholeDescriptionsOnDisk)
{
    cOUTPROGRESS model;
    Put("outdir/a.pdf");
    // The two lines differ only in the case of the folder, so the exact-case replace below may
    // change the second and has to leave the first.
    Put("outdir/a.say", "OUTPATH=/srv/OLD/a.pdf\r\nOUTPATH2=/srv/old/copy/a.pdf\r\n");
    Put("outdir/b_a.txt");
    // Longer than the 270 bytes that were once read: nothing past them is
    // lost.
    const std::string tail = "NOTE=" + std::string(400, 'n') + "\r\nOUTPATH2=/srv/old/far\r\n";
    Put("outdir/b_a.say", "OUTPATH=/srv/old/b.txt\r\n" + tail);
    Put("outdir/c.bin"); // no description: skipped, not counted
    model.ApplyPass(Pass());
    ASSERT_EQ(model.Rows.size(), 3u);

    // The result counts descriptions and not places: b_a.say is changed in two lines and counts
    // once, and c.bin has no description to count.
    EXPECT_EQ(cOUTPROGRESS::Replace(Queue, model.AllNames(), "/srv/old", "/mnt/new", true), 2);
    EXPECT_EQ(ReadFileText(Queue + "/a.say"), "OUTPATH=/srv/OLD/a.pdf\r\nOUTPATH2=/mnt/new/copy/a.pdf\r\n");
    EXPECT_EQ(ReadFileText(Queue + "/b_a.say"),
              "OUTPATH=/mnt/new/b.txt\r\nNOTE=" + std::string(400, 'n') + "\r\nOUTPATH2=/mnt/new/far\r\n");
    // Replace must not create a description for a file that had none.
    EXPECT_FALSE(fs::exists(Queue + "/c.say"));

    // Now without regard to case, so "/MNT/NEW" finds the "/mnt/new" written by the call before.
    EXPECT_EQ(cOUTPROGRESS::Replace(Queue, model.AllNames(), "/MNT/NEW", "/m", false), 2);
    EXPECT_EQ(ReadFileText(Queue + "/b_a.say"),
              "OUTPATH=/m/b.txt\r\nNOTE=" + std::string(400, 'n') + "\r\nOUTPATH2=/m/far\r\n");

    // Edit changes the file on disk and the row in memory together, so the list is right before
    // the next pass. The OUTPATH2 line stays as the replace left it.
    EXPECT_TRUE(model.Edit(Queue, "a.pdf", "/dest/a.pdf"));
    EXPECT_EQ(model.Rows[0].Output, "/dest/a.pdf");
    EXPECT_EQ(ReadFileText(Queue + "/a.say"), "OUTPATH=/dest/a.pdf\r\nOUTPATH2=/m/copy/a.pdf\r\n");
    // No temporary file is left beside them.
    EXPECT_EQ(FolderNames(Queue), (std::vector<std::string>{"a.pdf", "a.say", "b_a.say", "b_a.txt", "c.bin"}));

    // Rows 0 and 2 are a.pdf and c.bin. The second has no description, and the delete has to cope
    // with that.
    cOUTPROGRESS::Delete(Queue, model.Chosen({0, 2}));
    EXPECT_EQ(FolderNames(Queue), (std::vector<std::string>{"b_a.say", "b_a.txt"}));
    EXPECT_EQ(cOUTPROGRESS::Replace(Queue, {}, "a", "b", false), 0);
}

TEST_F(OutProgress, TheWindowListsEditsAndReplaces)
{
    Put("outdir/a.pdf");
    Put("outdir/a.say", "OUTPATH=/srv/old/a.pdf\r\nOUTPATH2=/keep\r\n");
    Put("outdir/b_b.txt");
    Put("outdir/b_b.say", "OUTPATH=/srv/OLD/b.txt\r\n");

    // Declared before the form, which holds a pointer to it, so that it is destroyed after the
    // form.
    TReplaceForm replace;
    TProgressOutForm form(nullptr, &replace);
    form.show();
    // The form lists the queue on a thread of its own, so its rows may be read only once a pass is
    // through.
    ASSERT_TRUE(WaitPass(form));
    ASSERT_EQ(form.ListView1->topLevelItemCount(), 2);
    EXPECT_EQ(form.ListView1->topLevelItem(0)->text(2), "/srv/old/a.pdf");
    // Calls the timer's handler directly, so the test need not wait for a tick.
    form.TimerSecTimer();
    EXPECT_TRUE(form.LabelSec->text().startsWith("2 files left, ")) << form.LabelSec->text().toStdString();
    desktop_test::SavePicture(&form, "rows");

    {
        MessageCatcher messages;
        form.ListView1->clearSelection();
        // With nothing selected both buttons only give a message. The edit must not get as far as
        // its input dialog, for which no handler is set up here.
        form.BitBtnEdit->click();
        form.BitBtnDrop->click();
        EXPECT_EQ(messages.Texts, (std::vector<std::string>{"No item selected!", "No item selected!"}));
    }

    form.ListView1->topLevelItem(0)->setSelected(true);
    // Set up before the click, which blocks until the dialog closes. The dialog has to offer the
    // present destination, so that the operator can change part of it.
    desktop_test::OnNextModal([](QWidget* dialog) {
        auto* input = qobject_cast<QInputDialog*>(dialog);
        ASSERT_NE(input, nullptr);
        EXPECT_EQ(input->windowTitle(), "Output");
        EXPECT_EQ(input->labelText(), "Please enter new destination");
        EXPECT_EQ(input->textValue(), "/srv/old/a.pdf");
        input->setTextValue("/dest/a.pdf");
        input->accept();
    });
    form.BitBtnEditClick();
    EXPECT_EQ(form.ListView1->topLevelItem(0)->text(2), "/dest/a.pdf");
    EXPECT_EQ(ReadFileText(Queue + "/a.say"), "OUTPATH=/dest/a.pdf\r\nOUTPATH2=/keep\r\n");

    desktop_test::OnNextModal([&](QWidget* dialog) {
        EXPECT_EQ(dialog, &replace);
        desktop_test::SavePicture(dialog, "replace");
        replace.Edit1->setText("/SRV/OLD");
        replace.Edit2->setText("/new");
        // Unticked means any case, so "/SRV/OLD" finds "/srv/OLD" in b_b.say.
        replace.CheckBox1->setChecked(false);
        replace.accept();
    });
    {
        MessageCatcher messages;
        form.BitBtnReplClick();
        // The count is of descriptions gone through, not of those changed: a.say no longer holds
        // the old folder after the edit above, yet it counts.
        EXPECT_EQ(messages.Texts, std::vector<std::string>{"Done for 2 files"});
    }
    EXPECT_EQ(ReadFileText(Queue + "/b_b.say"), "OUTPATH=/new/b.txt\r\n");
    // The dialog keeps its fields for the next use.
    EXPECT_EQ(replace.Edit1->text(), "/SRV/OLD");

    form.ListView1->clearSelection();
    form.ListView1->topLevelItem(1)->setSelected(true);
    {
        MessageCatcher messages;
        form.BitBtnDrop->click();
        EXPECT_TRUE(messages.Texts.empty()) << "no question before the delete";
    }
    // Dropping b_b.txt also removed b_b.say; a description left behind would have no file.
    EXPECT_EQ(FolderNames(Queue), (std::vector<std::string>{"a.pdf", "a.say"}));
    ASSERT_TRUE(WaitPass(form));
    EXPECT_EQ(form.ListView1->topLevelItemCount(), 1);
    form.close();
    // Closing the window must also end its listing thread.
    EXPECT_FALSE(form.HasThread());
}

TEST_F(OutProgress, EditAndReplaceTakeTheChosenFilesWhenAPassReListsWhileTheDialogIsOpen)
{
    for (const char* name : {"a", "b", "c"}) {
        Put(std::string("outdir/") + name + ".pdf");
        Put(std::string("outdir/") + name + ".say", std::string("OUTPATH=/srv/old/") + name + ".pdf\r\n");
    }
    TReplaceForm replace;
    TProgressOutForm form(nullptr, &replace);
    form.show();
    ASSERT_TRUE(WaitPass(form));
    ASSERT_EQ(form.ListView1->topLevelItemCount(), 3);
    // The names are read from the rows, because after the next pass a row number no longer stands
    // for the same file.
    const std::string first = form.ListView1->topLevelItem(0)->text(0).toStdString();
    const std::string chosen = form.ListView1->topLevelItem(1)->text(0).toStdString();
    const std::string last = form.ListView1->topLevelItem(2)->text(0).toStdString();
    const auto say = [&](const std::string& name) { return Queue + "/" + QueueDescriptionOf(name); };
    // Kept for comparison. Once the first file is gone, this file takes over row 1, so an edit
    // that went by row number would write into its description.
    const std::string last_say = ReadFileText(say(last));

    // While the destination is typed, the first file is delivered and the
    // 30-second pass lists the queue anew.
    form.ListView1->topLevelItem(1)->setSelected(true);
    desktop_test::OnNextModal([&](QWidget* dialog) {
        fs::remove(Queue + "/" + first);
        fs::remove(say(first));
        // Starts the new listing at once instead of waiting for the timer. This runs inside the
        // dialog's own event loop, while BitBtnEditClick has not returned.
        form.BitBtnReClick();
        ASSERT_TRUE(WaitPass(form));
        ASSERT_EQ(form.ListView1->topLevelItemCount(), 2);
        auto* input = qobject_cast<QInputDialog*>(dialog);
        ASSERT_NE(input, nullptr);
        input->setTextValue("/dest/chosen.pdf");
        input->accept();
    });
    form.BitBtnEditClick();
    EXPECT_EQ(ReadFileText(say(chosen)), "OUTPATH=/dest/chosen.pdf\r\n");
    EXPECT_EQ(ReadFileText(say(last)), last_say) << "another file's destination was changed";
    EXPECT_FALSE(fs::exists(say(first))) << "a delivered file got a description again";

    // While the replace dialog is open, a new file comes into the queue: the
    // operator did not see it, so its description stays as it is.
    desktop_test::OnNextModal([&](QWidget*) {
        Put("outdir/d.pdf");
        Put("outdir/d.say", "OUTPATH=/srv/old/d.pdf\r\n");
        form.BitBtnReClick();
        ASSERT_TRUE(WaitPass(form));
        ASSERT_EQ(form.ListView1->topLevelItemCount(), 3);
        replace.Edit1->setText("/srv/old");
        replace.Edit2->setText("/srv/new");
        replace.accept();
    });
    {
        MessageCatcher messages;
        form.BitBtnReplClick();
        // The two files listed when the dialog was opened, with d.pdf left out although it has a
        // row by now. The chosen file counts too, even though its new destination holds no
        // "/srv/old".
        EXPECT_EQ(messages.Texts, std::vector<std::string>{"Done for 2 files"});
    }
    EXPECT_EQ(ReadFileText(Queue + "/d.say"), "OUTPATH=/srv/old/d.pdf\r\n");
    EXPECT_EQ(ReadFileText(say(last)), "OUTPATH=/srv/new/" + last + "\r\n");
    form.close();
}

// Declared here by hand, so the parameter type has to match the definition, or the test program
// does not link.
void RegisterControlArea_monitors(cCONTROLHOST& host);

TEST_F(OutProgress, TheMonitorWindowsOpenFromTheirMenuItems)
{
    Put("outdir/a.pdf");
    cFAKEHOST host(*env_);
    RegisterControlArea_monitors(host);
    ASSERT_EQ(host.Commands.size(), 3u);
    ASSERT_TRUE(host.Factory);
    for (cmd id : {cmd::FileProcessingProgress, cmd::FileOutputProgress, cmd::LogAnalysis}) {
        SCOPED_TRACE(static_cast<int>(id));
        // Checked before the call below, since looking up a missing key with [] would add an empty
        // entry and then try to run it.
        ASSERT_TRUE(host.Commands.count(id));
        host.Commands[id]();
    }
    std::vector<QWidget*> shown;
    // Qt lists hidden top-level widgets as well, so only visible ones are taken.
    for (QWidget* window : QApplication::topLevelWidgets())
        if (window->isVisible())
            shown.push_back(window);
    std::vector<std::string> titles;
    for (QWidget* window : shown)
        titles.push_back(window->windowTitle().toStdString());
    // Qt promises no order for its top-level widgets, so the titles are sorted before comparing.
    std::sort(titles.begin(), titles.end());
    EXPECT_EQ(titles, (std::vector<std::string>{"File Output Progress", "File Processing Progress", "Log Analyzer"}));
    // The progress windows belong to the main window: the window system
    // keeps them in front of it (transient for it, as a dialog is).
    for (QWidget* window : shown) {
        // The Log Analyzer is not held to these rules; only the two progress windows are checked.
        if (!window->windowTitle().endsWith(QStringLiteral("Progress")))
            continue;
        SCOPED_TRACE(window->windowTitle().toStdString());
        EXPECT_EQ(window->parentWidget(), host.MainWidget());
        EXPECT_EQ(window->windowType(), Qt::Dialog);
        EXPECT_TRUE(window->windowFlags().testFlag(Qt::WindowCloseButtonHint));
    }

    // The factory makes a window titled with the program's name, and the main widget is its parent
    // as well.
    QWidget* live = host.Factory(1, "Orvikex.Exe", nullptr);
    ASSERT_NE(live, nullptr);
    EXPECT_EQ(live->windowTitle(), "Orvikex.Exe");
    EXPECT_EQ(live->parentWidget(), host.MainWidget());
    // The live window was made after this list was filled, so it is closed separately. All are
    // closed while the host still exists.
    for (QWidget* window : shown)
        window->close();
    live->close();
}
