// The folder selection dialog, offscreen: preselection, confirming,
// cancelling, and the longest path taken.
#include "desktop/browsefolder.h"

#include "desktop/tests/desktop_testutil.h"
#include "platform/tests/scratch.h"

#include <gtest/gtest.h>

#include <QDir>
#include <QFileDialog>

#include <filesystem>
#include <string>

// AddGlobalTestEnvironment takes ownership of the object, so nothing here deletes it. As a static
// initialiser it registers the environment before the tests run.
static auto* const qt_env = ::testing::AddGlobalTestEnvironment(new desktop_test::QtEnvironment);

namespace {

std::u16string Wide(const std::string& utf8)
{
    return QString::fromUtf8(utf8).toStdU16String();
}

// Answers the next folder dialog: notes the folder it shows, optionally
// moves to another folder, then confirms or cancels.
void AnswerDialog(QString& shown, bool confirm, const QString& go_to = {},
                  const std::string& picture = "")
{
    // Has to be called before BrowseForFolder, since the handler answers the dialog that opens
    // next. It holds shown by reference and the rest by copy, so the caller's QString must outlive
    // the dialog.
    desktop_test::OnNextModal([&shown, confirm, go_to, picture](QWidget* w) {
        auto* dialog = qobject_cast<QFileDialog*>(w);
        ASSERT_NE(dialog, nullptr);
        EXPECT_EQ(dialog->fileMode(), QFileDialog::Directory);
        // Read before setDirectory below, so shown is the folder the dialog opened at and not the
        // one it was moved to.
        shown = QDir::cleanPath(dialog->directory().absolutePath());
        if (!go_to.isEmpty())
            dialog->setDirectory(go_to);
        if (!picture.empty())
            desktop_test::SavePicture(dialog, picture);
        // accept() is protected in QFileDialog, so it is invoked by name through the meta-object;
        // reject() is public.
        if (confirm)
            QMetaObject::invokeMethod(dialog, "accept");
        else
            dialog->reject();
    });
}

} // namespace

TEST(BrowseForFolder, OpensAtTheFolderGivenAndGivesTheOneConfirmed)
{
    ScratchFolder scratch;
    const std::string start = scratch / "Παραστατικά";
    std::filesystem::create_directories(start);
    std::filesystem::create_directories(scratch / "other");

    QString shown;
    AnswerDialog(shown, true, {}, "preselected");
    // folder is both input and output: the preselected start going in, the confirmed folder coming
    // out.
    std::u16string folder = Wide(start);
    EXPECT_TRUE(desktop::BrowseForFolder(nullptr, u"Φάκελος εξόδου", folder));
    EXPECT_EQ(shown, QString::fromUtf8(start));
    EXPECT_EQ(folder, Wide(start));

    AnswerDialog(shown, true, QString::fromUtf8(scratch / "other"));
    EXPECT_TRUE(desktop::BrowseForFolder(nullptr, u"Φάκελος εξόδου", folder));
    EXPECT_EQ(folder, Wide(scratch / "other"));
}

TEST(BrowseForFolder, CancellingLeavesTheFolderAsItWas)
{
    ScratchFolder scratch;
    QString shown;
    // The dialog is moved to an existing folder before it is cancelled, so a result written in
    // spite of the cancel would show up in folder.
    AnswerDialog(shown, false, QString::fromUtf8(scratch.Path()));
    std::u16string folder = u"/no/such/folder";
    EXPECT_FALSE(desktop::BrowseForFolder(nullptr, u"title", folder));
    EXPECT_EQ(folder, u"/no/such/folder");
}

TEST(BrowseForFolder, AnEmptyOrMissingStartOpensWithoutPreselection)
{
    ScratchFolder scratch;
    for (std::u16string start : {std::u16string(), Wide(scratch / "missing")}) {
        QString shown;
        AnswerDialog(shown, true, QString::fromUtf8(scratch.Path()), start.empty() ? "empty_start" : "");
        std::u16string folder = start;
        EXPECT_TRUE(desktop::BrowseForFolder(nullptr, u"title", folder));
        EXPECT_NE(shown, QString::fromStdU16String(start));
        EXPECT_EQ(folder, Wide(scratch.Path()));
    }
}

TEST(BrowseForFolder, APathOf260CharactersOrMoreIsRefused)
{
    ScratchFolder scratch;
    // A folder whose path is exactly 259 characters is taken, one of 260 not.
    std::string base = scratch.Path() + "/";
    // The name is padded to fill the path: with a base of 30 characters, 229 letters give 259 and
    // 230 give 260. The base has to stay shorter than 259, or the unsigned subtraction would wrap.
    std::string ok = base + std::string(259 - base.size(), 'a');
    std::string too_long = base + std::string(260 - base.size(), 'b');
    ASSERT_EQ(ok.size(), 259u);
    std::filesystem::create_directories(ok);
    std::filesystem::create_directories(too_long);

    QString shown;
    std::u16string folder = u"before";
    AnswerDialog(shown, true, QString::fromStdString(too_long));
    // The dialog itself is confirmed here, yet the call returns false and folder keeps its old
    // text, just as after a cancel.
    EXPECT_FALSE(desktop::BrowseForFolder(nullptr, u"title", folder));
    EXPECT_EQ(folder, u"before");
    AnswerDialog(shown, true, QString::fromStdString(ok));
    EXPECT_TRUE(desktop::BrowseForFolder(nullptr, u"title", folder));
    EXPECT_EQ(folder, Wide(ok));
}
