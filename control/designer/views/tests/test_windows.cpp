// The editor's window and the drawn view, driven as the operator would,
// and their pictures.
#include "control/designer/views/checkunprocform.h"
#include "control/designer/views/applyform.h"
#include "control/designer/views/arrangeform.h"
#include "control/designer/views/barcodeforms.h"
#include "control/designer/views/barproform.h"
#include "control/designer/views/copyform.h"
#include "control/designer/views/cpilpiform.h"
#include "control/designer/views/gdiviewform.h"
#include "control/designer/views/recheckform.h"
#include "control/designer/views/tabforms.h"
#include "control/designer/views/txtviewform.h"
#include "control/designer/views/selxmlform.h"
#include "control/designer/views/xmlobjform.h"

#include "desktop/tests/desktop_testutil.h"
#include "platform/base/text.h"
#include "platform/tests/scratch.h"
#include "support/environ/environ.h"
#include "support/forms/xmlsave.h"
#include "support/tests/message_catcher.h"
#include "control/app/tests/fakehost.h"
#include "platform/print/devmode.h"
#include "platform/registry/registry.h"

#include <gtest/gtest.h>

#include <filesystem>

#include <QComboBox>
#include <QTableWidget>
#include <QWindow>
#include <QLabel>
#include <QTabWidget>
#include <QLineEdit>
#include <QCheckBox>
#include <QStatusBar>
#include <QMessageBox>
#include <QPushButton>
#include <QTreeWidget>
#include <QtTest/QTest>
#include <QToolButton>
#include <QRadioButton>
#include <QColorDialog>
#include <QImage>
#include <QToolBar>
#include <QApplication>
#include <QMouseEvent>

namespace {

// Registered while the program's static objects are built, before the tests run; the framework
// owns the object. Environments are set up in the order of registration and torn down in reverse,
// so Qt is up before the registry root is made and outlives it.
auto* const qt_env = ::testing::AddGlobalTestEnvironment(new desktop_test::QtEnvironment);

// The windows keep their sizes and column widths in the user's registry:
// a root of this run's own, never the machine's.
class cSCRATCHROOT : public ::testing::Environment {
public:
    // The process id in the name keeps runs at the same time apart. The variable has to be set
    // before a window first reads or writes its sizes.
    void SetUp() override
    {
        root_ = TestOutFolder() + "/control_designer_windows.root." + std::to_string(getpid());
        std::filesystem::create_directories(root_);
        setenv("ORVIK_ROOT", root_.c_str(), 1);
    }
    // The form with an error code does not throw, so a folder that cannot be removed does not fail
    // the run.
    void TearDown() override
    {
        std::error_code ec;
        std::filesystem::remove_all(root_, ec);
    }

private:
    std::string root_;
};
auto* const root_env = ::testing::AddGlobalTestEnvironment(new cSCRATCHROOT);

// Four objects, numbered 1 to 4 in the order of the file: Source, Text, Rectangle, HorzLine. Many
// tests below name them by id and count from four, so a change of order or number reaches all of
// those. The Source is the one with a line and column.
std::string WriteSampleForm(const ScratchFolder& scratch)
{
    const std::string path = scratch / "invoice.xml";
    WriteFileText(path, "<?xml version=\"1.0\" encoding=\"utf-8\" ?>\n<orvik>\n"
                        "<Transformation cpi=\"10.000000\" lpi=\"6.000000\" marginLeft=\"0\" marginTop=\"0\"/>\n"
                        "<Source Col=\"1\" Line=\"1\" Out_Height=\"60\" Out_Width=\"600\" Out_X=\"200\" Out_Y=\"300\" Width=\"9\"/>\n"
                        "<Text Out_Height=\"60\" Out_Width=\"400\" Out_X=\"1500\" Out_Y=\"100\" Text=\"Page &lt;pageno&gt;\"/>\n"
                        "<Rectangle Out_Height=\"400\" Out_Width=\"1800\" Out_X=\"150\" Out_Y=\"250\"/>\n"
                        "<HorzLine Out_Width=\"1800\" Out_X=\"150\" Out_Y=\"700\"/>\n"
                        "</orvik>\n");
    return path;
}

// Definition 3, "Invoices", whose one print action draws on the form.
void HoldOneDefinition(cENVIRON& environ, const ScratchFolder& scratch, const std::string& form_file)
{
    // The list of definitions is replaced and not added to, so exactly one definition is on offer
    // whatever the settings held before. Its key 3 and alias show up again in the check window's
    // list.
    environ.UpdateSettings([&](cSETTINGS& s) {
        cIFKEYMAP map(3);
        map.Alias = "Invoices";
        map.EscFile = platform::WideFrom1253(scratch / "none.esc");
        cPRACTION action("Print");
        action.XmlFile = form_file;
        map.Actions.push_back(action);
        s.Maps.assign(1, map);
    });
}

int Rows(const TSelXMLForm& form)
{
    return form.ListView1->topLevelItemCount();
}

// The row must exist, so the tests look at the row count first.
std::string Cell(const TSelXMLForm& form, int row, int column)
{
    return form.ListView1->topLevelItem(row)->text(column).toStdString();
}

} // namespace

TEST(XmlFormWindow, ShowsEditsSortsAndSaves)
{
    ScratchFolder scratch;
    TSelXMLForm form;
    // The file name has to be set before show(), as showing the window is what loads the form.
    form.Editor.FormFile = WriteSampleForm(scratch);
    form.show();
    ASSERT_EQ(Rows(form), 4);
    EXPECT_EQ(Cell(form, 0, 0), "Source");
    EXPECT_EQ(Cell(form, 3, 2), "4");
    EXPECT_FALSE(form.SaveButton->isEnabled());

    // The first click on "Sequence" sorts descending and changes nothing saved.
    form.SortByColumn(2);
    EXPECT_EQ(Cell(form, 0, 0), "HorzLine");
    EXPECT_FALSE(form.SaveButton->isEnabled());

    // "Add entry" opens the object dialog on the new Text object.
    desktop_test::OnNextModal([](QWidget* box) {
        auto* dialog = dynamic_cast<TXmlObjForm*>(box);
        // An assertion in here ends just this handler and not the test around it.
        ASSERT_NE(dialog, nullptr);
        EXPECT_EQ(dialog->PageControl->currentIndex(), cOBJECTPAGES::TEXT_PAGE);
        dialog->EnterValue("Text", "Total");
        dialog->EnterValue("Out_X", "100");
        // The right edge is no width of its own: entering 400 with Out_X at 100 makes Out_Width
        // 300, as checked below. Out_X therefore has to be entered first.
        dialog->EnterValue("#Out_Right", "400");
        desktop_test::SavePicture(dialog, "objectdialog");
        dialog->accept();
    });
    // The dialog runs modally inside this call, which returns after it is closed; that is why the
    // handler had to be set up beforehand.
    form.AddEntry();
    EXPECT_EQ(Rows(form), 5);
    EXPECT_EQ(form.Editor.Page.FindById(5)->GetValue("Text"), "Total");
    EXPECT_EQ(form.Editor.Page.FindById(5)->GetValue("Out_Width"), "300");
    EXPECT_TRUE(form.SaveButton->isEnabled());
    // Shifts by 10 to the right. Both the first object, from 200 to 210, and the new one, from 100
    // to 110, show it in the saved file.
    form.NewGeometry(1, 10, 0);
    desktop_test::SavePicture(&form, "editor");

    ASSERT_TRUE(form.SaveClicked());
    EXPECT_FALSE(form.SaveButton->isEnabled());
    // Read back into a fresh page, so the values come from the disk. The objects are still in
    // their own order although the list is shown sorted the other way round.
    cXMLPAGEDATA back;
    ASSERT_TRUE(back.LoadXml(form.Editor.FormFile));
    ASSERT_EQ(back.Count(), 5);
    EXPECT_EQ(back.GetAt(0)->GetValue("Out_X"), "210"); // the first object moved too
    EXPECT_EQ(back.GetAt(4)->GetValue("Out_X"), "110");
}

TEST(XmlFormWindow, EscapeDoesNotSaveAndCancelKeepsTheWindowOpen)
{
    ScratchFolder scratch;
    TSelXMLForm form;
    form.Editor.FormFile = WriteSampleForm(scratch);
    // The text is taken before the window opens and compared byte for byte after each way of
    // leaving.
    const std::string before = ReadFileText(form.Editor.FormFile);
    form.show();
    desktop_test::OnNextModal([](QWidget* box) { dynamic_cast<QDialog*>(box)->reject(); });
    // Rejecting the object dialog still leaves the form counted as changed; without that, Escape
    // below would close the window without a question.
    form.AddEntry();
    desktop_test::OnNextModal([](QWidget* box) {
        auto* message = qobject_cast<QMessageBox*>(box);
        ASSERT_NE(message, nullptr);
        EXPECT_EQ(message->text().toStdString(), "Save data before closing?");
        message->button(QMessageBox::Cancel)->click();
    });
    // Escape has to go through the same question as closing the window. Cancel must leave the
    // window open and the file alone.
    QTest::keyClick(&form, Qt::Key_Escape);
    EXPECT_TRUE(form.isVisible());
    EXPECT_EQ(ReadFileText(form.Editor.FormFile), before);

    desktop_test::OnNextModal([](QWidget* box) { qobject_cast<QMessageBox*>(box)->button(QMessageBox::No)->click(); });
    form.close();
    EXPECT_FALSE(form.isVisible());
    EXPECT_EQ(ReadFileText(form.Editor.FormFile), before);
}

TEST(GdiViewWindow, DrawsTheFormOverTheSampleAndSelectsByBox)
{
    ScratchFolder scratch;
    TSelXMLForm form;
    form.Editor.FormFile = WriteSampleForm(scratch);
    form.show();
    TGdiViewForm view(&form);
    // The editor reaches the drawn view through this pointer, so it is set before the first call
    // that should draw.
    form.GdiView = &view;
    // The sample is decoded as the processor decodes it; blank paper first.
    form.WhitePanel();
    EXPECT_EQ(view.Lines, nullptr);
    WriteFileText(scratch / "sample.prn", "INVOICE 42 of today\r\nsecond line\r\n");
    form.Definition.EscFile = platform::WideFrom1253(scratch / "none.esc");
    // Switched on before the sample is loaded, so the page is drawn with the boxes.
    view.ToolButtonRect->setChecked(true);
    ASSERT_TRUE(form.LoadSampleFile(scratch / "sample.prn"));
    ASSERT_NE(view.Lines, nullptr);
    // The decoded line ends with a blank that the sample does not have, and the comparison
    // includes it.
    EXPECT_EQ(std::string(view.Lines->at(0)), "INVOICE 42 of today ");
    EXPECT_TRUE(view.isVisible());
    ASSERT_EQ(view.Boxes.size(), 2u); // the text boxes: the field and the fixed text
    view.SelectObjectById(2);
    // Selected holds a place among the boxes, so object 2 is entry 1. SelectRowOfObject below
    // takes the id too and answers with the row, counted from 0.
    ASSERT_EQ(view.Selected, std::vector<int>{1});
    EXPECT_EQ(form.SelectRowOfObject(2), 1);
    EXPECT_FALSE(view.Image1->pixmap().isNull());
    // 827 pixels are the width of an A4 page at 100 to the inch; the picture is three tenths
    // wider, 1075 in whole numbers.
    EXPECT_EQ(view.Image1->pixmap().width(), 827 * 13 / 10);
    desktop_test::SavePicture(&view, "gdiview");
    desktop_test::SavePicture(view.Image1, "page");
}

TEST(CheckUnprocWindow, ChecksDroppedFilesAndOpensTheEditor)
{
    ScratchFolder scratch;
    const std::string form_file = scratch / "form.xml";
    WriteFileText(form_file, "<orvik><Source Line=\"1\" Col=\"1\" Width=\"10\" FieldName=\"Title\"/>"
                             "<Source Line=\"2\" Col=\"4\" Width=\"9\"/></orvik>");
    std::filesystem::create_directories(scratch / "drop/sub");
    WriteFileText(scratch / "drop/ok.prn", "INVOICE 42\r\n   total  7\r\n");
    // The x stands in column 15, behind the second field's last column 12, so this file must fail
    // while ok.prn passes. The capital ending and the subfolder show that both are still found;
    // notes.txt is passed over.
    WriteFileText(scratch / "drop/sub/stray.PRN", "INVOICE 43\r\n   total  8   x\r\n");
    WriteFileText(scratch / "drop/notes.txt", "anything");

    cENVIRON environ;
    HoldOneDefinition(environ, scratch, form_file);
    TSelXMLForm editor;
    TCheckUnprocForm check(environ, &editor);
    check.show();
    ASSERT_EQ(check.cb1stXml->count(), 1);
    // The entry is put together from the definition's key, its alias and the form file of its
    // print action.
    EXPECT_EQ(check.cb1stXml->itemText(0).toStdString(), "3# Invoices VTAB#0 " + form_file);
    EXPECT_EQ(check.cb2ndXml->itemText(0).toStdString(), "No second file");
    // Names the field whose text is shown in column 7 of each row; the first form field carries
    // that name and reads "INVOICE 42".
    check.EditFld->setText(QStringLiteral("Title"));
    // With this box off, files without an error get no row, and ok.prn would be missing from the
    // list.
    check.CheckBox0->setChecked(true);

    // A check runs while Stop can be pressed.
    auto ended = [&] { return QTest::qWaitFor([&] { return !check.ButtonStop->isEnabled(); }, 20000); };
    // The call returns while the check is still going on, so the rows may be looked at only after
    // Stop has been disabled again. The wait also keeps the event loop turning, which the run
    // needs to get on.
    check.CheckDroppedFiles({scratch / "drop"});
    ASSERT_TRUE(ended());
    ASSERT_EQ(check.ListView1->topLevelItemCount(), 2);
    EXPECT_EQ(check.ListView1->topLevelItem(0)->text(2).toStdString(), "ok.prn");
    EXPECT_EQ(check.ListView1->topLevelItem(0)->text(3).toStdString(), "O.K.");
    EXPECT_EQ(check.ListView1->topLevelItem(0)->text(7).toStdString(), "INVOICE 42");
    EXPECT_EQ(check.ListView1->topLevelItem(1)->text(2).toStdString(), "stray.PRN");
    EXPECT_EQ(check.ListView1->topLevelItem(1)->text(3).toStdString(), "Error");
    EXPECT_EQ(check.StatusBar->currentMessage().toStdString(), "Processed 2, error=1");
    desktop_test::SavePicture(&check, "check");

    // Fixing the file and reparsing turns the row good.
    WriteFileText(scratch / "drop/sub/stray.PRN", "INVOICE 43\r\n   total  8\r\n");
    // Reads the listed files again from the disk; the row keeps its place and just its result
    // changes.
    check.Reparse();
    ASSERT_TRUE(ended());
    EXPECT_EQ(check.ListView1->topLevelItem(1)->text(3).toStdString(), "O.K.");

    // The pop-up sets a row's definition and "Master" or "Copy".
    check.SetRowEntry(0, false);
    EXPECT_EQ(check.ListView1->topLevelItem(0)->text(0).toStdString(), "Invoices");
    EXPECT_EQ(check.ListView1->topLevelItem(0)->text(1).toStdString(), "Copy");

    // The search values were kept at the drop and come back at the next showing.
    check.SetSearchMode(1);
    check.CheckDroppedFiles({scratch / "drop/ok.prn"});
    ASSERT_TRUE(ended());
    {
        // A second window on the same settings, in a block of its own so that it is gone before
        // the first one goes on.
        TSelXMLForm other_editor;
        TCheckUnprocForm again(environ, &other_editor);
        again.show();
        EXPECT_EQ(again.SearchMode, 1);
        EXPECT_EQ(again.EditFld->text().toStdString(), "Title");
    }

    // The whole folder is checked again, so that row 1 is the stray file that is opened next.
    check.CheckDroppedFiles({scratch / "drop"});
    ASSERT_TRUE(ended());
    // Opening a row gives the editor both halves of the case: the form file of the chosen
    // definition and the row's own file as the sample.
    check.OpenRow(1);
    EXPECT_TRUE(editor.isVisible());
    EXPECT_EQ(editor.Editor.FormFile, form_file);
    EXPECT_EQ(editor.Editor.SampleFile, scratch / "drop/sub/stray.PRN");
    EXPECT_EQ(editor.Editor.Page.Count(), 2);
}

TEST(CheckUnprocWindow, StopAndCloseWorkWhileARunOfGoodFilesPasses)
{
    ScratchFolder scratch;
    const std::string form_file = scratch / "form.xml";
    WriteFileText(form_file, "<orvik><Source Line=\"1\" Col=\"1\" Width=\"10\"/></orvik>");
    std::filesystem::create_directories(scratch / "drop");
    // Good files, none of them shown (the "1st" box is off): no row is added
    // while they pass.
    for (int i = 0; i < 400; ++i)
        WriteFileText((scratch / "drop") + "/good" + std::to_string(1000 + i) + ".prn", "INVOICE 42\r\n");
    // The settings and the editor are declared before the check window that uses them, so they are
    // destroyed after it.
    cENVIRON environ;
    HoldOneDefinition(environ, scratch, form_file);
    TSelXMLForm editor;
    TCheckUnprocForm check(environ, &editor);
    check.show();
    // The mouse click further down needs a window that is really on the screen.
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&check));
    check.CheckBox0->setChecked(false);

    check.CheckDroppedFiles({scratch / "drop"});
    // Back with the operator at once: the run goes on, Stop can be pressed.
    EXPECT_TRUE(check.ButtonStop->isEnabled());
    // Retry and Stop are enabled in turn: during a run it is Stop, and afterwards Retry.
    EXPECT_FALSE(check.ButtonRetry->isEnabled());
    QTest::mouseClick(check.ButtonStop, Qt::LeftButton);
    ASSERT_TRUE(QTest::qWaitFor([&] { return !check.ButtonStop->isEnabled(); }, 20000));
    EXPECT_TRUE(check.ButtonRetry->isEnabled());
    // On a fast machine all 400 files may be through before the click is handled, so the message
    // of a completed run is accepted as well.
    const std::string told = check.StatusBar->currentMessage().toStdString();
    EXPECT_TRUE(told.starts_with("Stopped after ") || told == "Processed 400, error=0") << told;
    desktop_test::SavePicture(&check, "stopped");

    // Closing the window ends a run the same way.
    check.CheckDroppedFiles({scratch / "drop"});
    EXPECT_TRUE(check.ButtonStop->isEnabled());
    // The window object stays alive after closing, and the wait below lets the run come to its end
    // before the object goes away.
    check.close();
    ASSERT_TRUE(QTest::qWaitFor([&] { return !check.ButtonStop->isEnabled(); }, 20000));
    // Good files are not listed while the box is off, so the list is empty however far the run
    // got.
    EXPECT_EQ(check.ListView1->topLevelItemCount(), 0);
}

TEST(TxtViewWindow, ShowsTheSampleAndEditsFieldsByCell)
{
    ScratchFolder scratch;
    TSelXMLForm form;
    form.Editor.FormFile = WriteSampleForm(scratch);
    form.show();
    TGdiViewForm gdi(&form);
    TTxtViewForm txt(&form);
    // Both views have to be known to the editor before the sample is loaded, as loading fills and
    // shows them.
    form.GdiView = &gdi;
    form.TxtView = &txt;
    // The form feed makes a second page, which the tests of page turning and of the unprocessed
    // text rely on.
    WriteFileText(scratch / "sample.prn", "INVOICE 42 of today\r\nsecond line\r\n\f"
                                          "INVOICE 42 page 2\r\n");
    form.Definition.EscFile = platform::WideFrom1253(scratch / "none.esc");
    ASSERT_TRUE(form.LoadSampleFile(scratch / "sample.prn"));
    ASSERT_TRUE(txt.isVisible());
    EXPECT_EQ(txt.View.PageCount, 2);
    EXPECT_EQ(txt.LabelPos->text().toStdString(), "Page=1/2");
    ASSERT_EQ(txt.View.Boxes.size(), 1u); // the Source field; the fixed text has no cell
    EXPECT_EQ(txt.LabelUpro->text().toStdString(), "Unprocessed");
    // The cell size is the view's own and not a constant here, so every click below is worked out
    // from it.
    const int cw = txt.View.CellWidth, ch = txt.View.CellHeight;
    ASSERT_GT(cw, 0);

    // A click on the field selects it here, in the editor's list and in the
    // drawn view.
    QTest::mouseClick(txt.Image1, Qt::LeftButton, Qt::NoModifier, QPoint(cw * 3 + 1, ch / 2));
    // One click reaches two windows: the text view keeps the box's place, 0, and the editor's list
    // has the object's id, 1.
    EXPECT_EQ(txt.View.Selected, std::vector<int>{0});
    EXPECT_EQ(form.SelectedIds(), cIDLIST{1});
    // D copies it one line down by its height.
    QTest::keyClick(&txt, Qt::Key_D);
    // The copy gets the next free id, 5. Its line goes from 1 to 2 and its Out_Y from 300 to 360,
    // the field's own height of 60 further down, and it becomes the selection.
    ASSERT_EQ(Rows(form), 5);
    EXPECT_EQ(form.Editor.Page.FindById(5)->GetValue("Line"), "2");
    EXPECT_EQ(form.Editor.Page.FindById(5)->GetValue("Out_Y"), "360");
    EXPECT_EQ(txt.View.SelectedIds(), cIDLIST{5});
    EXPECT_TRUE(form.SaveButton->isEnabled());

    // Dragging the copy one column right by the mouse.
    QTest::mousePress(txt.Image1, Qt::LeftButton, Qt::NoModifier, QPoint(cw * 2 + 1, ch + ch / 2));
    // The move is built by hand so that it carries the held left button; its own button is none,
    // since no button causes a move. Without the held button the view could not tell dragging from
    // passing over.
    QMouseEvent move(QEvent::MouseMove, QPointF(cw * 3 + 1, ch + ch / 2), txt.Image1->mapToGlobal(QPointF(cw * 3 + 1, ch + ch / 2)),
                     Qt::NoButton, Qt::LeftButton, Qt::NoModifier);
    QApplication::sendEvent(txt.Image1, &move);
    QTest::mouseRelease(txt.Image1, Qt::LeftButton, Qt::NoModifier, QPoint(cw * 3 + 1, ch + ch / 2));
    EXPECT_EQ(form.Editor.Page.FindById(5)->GetValue("Col"), "2");
    // The list is brought up to date once the button is released, so nothing is left to refresh.
    EXPECT_FALSE(form.Editor.ListStale);

    // The unprocessed text is listed, one row per line.
    desktop_test::OnNextModal([](QWidget* box) {
        auto* list = dynamic_cast<TRecheckForm*>(box);
        ASSERT_NE(list, nullptr);
        EXPECT_EQ(list->windowTitle().toStdString(), "Find unprocessed text");
        ASSERT_EQ(list->ListView1->topLevelItemCount(), 3);
        // The field reads the first nine characters, "INVOICE 4", so the rest of the line starts
        // with the 2.
        EXPECT_EQ(list->ListView1->topLevelItem(0)->text(4).toStdString(), "2 of today ");
        EXPECT_EQ(list->ListView1->topLevelItem(2)->text(0).toStdString(), "2");
        desktop_test::SavePicture(list, "recheck");
        list->reject();
    });
    QTest::keyClick(&txt, Qt::Key_U);

    // Two fields reading the same characters: the list locates the one chosen.
    cOBJECT* overlap = form.Editor.Page.AddObject(OBJ_SOURCE);
    // Columns 5 to 8 of "INVOICE 42" are "ICE ", which lie inside the nine characters that the
    // first field reads.
    overlap->Properties = {{"Line", "1"}, {"Col", "5"}, {"Width", "4"}};
    // The object was put on the page directly, behind the windows' backs, so the list and the text
    // view must both be rebuilt before they can show it.
    form.RefreshObjectList();
    txt.RebuildTextView();
    desktop_test::OnNextModal([](QWidget* box) {
        auto* list = dynamic_cast<TRecheckForm*>(box);
        ASSERT_NE(list, nullptr);
        ASSERT_EQ(list->ListView1->topLevelItemCount(), 2);
        // Neither field is bound to a page, so this column says "Any" where the unprocessed text
        // above gives a page number.
        EXPECT_EQ(list->ListView1->topLevelItem(0)->text(0).toStdString(), "Any");
        EXPECT_EQ(list->ListView1->topLevelItem(0)->text(4).toStdString(), "INVOICE 4");
        EXPECT_EQ(list->ListView1->topLevelItem(1)->text(4).toStdString(), "ICE ");
        list->ListView1->topLevelItem(1)->setSelected(true);
        // The signal is sent by hand in place of a real double click; the row is selected first,
        // as a real one would do.
        emit list->ListView1->itemDoubleClicked(list->ListView1->topLevelItem(1), 0);
    });
    txt.FindOverlappingRectangles();
    // The choice goes back by object id and selects the field in the text view and in the editor's
    // list.
    EXPECT_EQ(txt.View.SelectedIds(), cIDLIST{6});
    EXPECT_EQ(form.SelectedIds(), cIDLIST{6});

    // B numbers the selected fields' barcode sequence.
    desktop_test::OnNextModal([](QWidget* box) {
        auto* dialog = dynamic_cast<TBarProForm*>(box);
        ASSERT_NE(dialog, nullptr);
        // The proposal is one more than the highest number in use. No field has one yet, so it is
        // 1, and with one field selected the range also ends at 1.
        EXPECT_EQ(dialog->EditFrom->text().toStdString(), "1");
        EXPECT_EQ(dialog->LabelTo->text().toStdString(), "1");
        dialog->EditFrom->setText(QStringLiteral("7"));
        dialog->EditAfter->setText(QStringLiteral(" end "));
        dialog->accept();
    });
    QTest::keyClick(&txt, Qt::Key_B);
    EXPECT_EQ(form.Editor.Page.FindById(6)->GetValue("BarSequence"), "7");
    // The blanks typed around "end" are trimmed before they are stored.
    EXPECT_EQ(form.Editor.Page.FindById(6)->GetValue("BarAfter"), "end");

    // Delete asks first.
    desktop_test::OnNextModal([](QWidget* box) {
        auto* message = qobject_cast<QMessageBox*>(box);
        ASSERT_NE(message, nullptr);
        // The number in brackets is the size of the selection, here the one field just numbered.
        EXPECT_EQ(message->text().toStdString(), "Delete all selected objects (1)?");
        message->button(QMessageBox::Ok)->click();
    });
    QTest::keyClick(&txt, Qt::Key_Delete);
    EXPECT_EQ(form.Editor.Page.FindById(6), nullptr);
    EXPECT_EQ(Rows(form), 5);

    // "Reposition": a denser grid keeps every field on its characters.
    desktop_test::OnNextModal([](QWidget* box) {
        auto* grid = dynamic_cast<TCpiLpiForm*>(box);
        ASSERT_NE(grid, nullptr);
        EXPECT_EQ(grid->EditCpi->text().toStdString(), "10.000000");
        // A comma is taken as the decimal sign as well as a point.
        grid->EditCpi->setText(QStringLiteral("12,5"));
        grid->accept();
    });
    txt.Reposition();
    EXPECT_DOUBLE_EQ(form.Editor.Transform.cpi, 12.5);
    // The field keeps its column, so its place shrinks with the wider pitch: 200 x 10 / 12.5 =
    // 160.
    EXPECT_EQ(form.Editor.Page.FindById(1)->GetValue("Out_X"), "160");

    // Next page, and back.
    txt.TurnPage(1);
    EXPECT_EQ(txt.LabelPos->text().toStdString(), "Page=2/2");
    // Turning the page in the text view takes the drawn view along.
    EXPECT_EQ(std::string(gdi.Lines->at(0)).substr(0, 17), "INVOICE 42 page 2");
    // Turning past the last page stays on it: the index remains 1.
    txt.TurnPage(1);
    EXPECT_EQ(txt.View.PageIndex, 1);
    // The minus key of the number pad turns one page back; the modifier is what tells it from the
    // minus in the main block.
    QTest::keyClick(&txt, Qt::Key_Minus, Qt::KeypadModifier);
    EXPECT_EQ(txt.View.PageIndex, 0);

    txt.View.LocateObjectById(1);
    // Selecting through View changes its state but paints nothing, so the page is drawn again for
    // the picture.
    txt.DrawTextPage();
    desktop_test::SavePicture(&txt, "txtview");

    // Alt+T in the editor brings the view back; closing keeps its size.
    txt.close();
    EXPECT_FALSE(txt.isVisible());
    // The key goes to the editor, as the text view is closed at this point.
    QTest::keyClick(&form, Qt::Key_T, Qt::AltModifier);
    EXPECT_TRUE(txt.isVisible());
    platform::TRegistry reg;
    ASSERT_TRUE(reg.OpenKey("\\Software\\Tesk Marlov\\Orvik", false));
    // The size is stored as width and height with a semicolon between them, under the registry
    // root of this run.
    EXPECT_EQ(reg.ReadString("RawTxtFormSize"), std::to_string(txt.width()) + ";" + std::to_string(txt.height()));
}

TEST(XmlFormWindow, CopiesRowsAndKindsAndKeepsColumnWidths)
{
    ScratchFolder scratch;
    TSelXMLForm form;
    form.Editor.FormFile = WriteSampleForm(scratch);
    form.show();
    // Rows are copied only when some are selected.
    desktop_test::OnNextModal([](QWidget* box) {
        EXPECT_EQ(qobject_cast<QMessageBox*>(box)->text().toStdString(), "Need select a record first!");
        qobject_cast<QMessageBox*>(box)->accept();
    });
    // With no row selected the command ends in a message and opens no copy dialog.
    form.CopyRows();
    form.SelectRowOfObject(2);
    desktop_test::OnNextModal([](QWidget* box) {
        auto* dialog = dynamic_cast<TCopyForm*>(box);
        ASSERT_NE(dialog, nullptr);
        EXPECT_EQ(dialog->LabelTitle->text().toStdString(), "Copy 1 rows");
        dialog->EditRepeat->setText(QStringLiteral("3"));
        desktop_test::SavePicture(dialog, "copy");
        dialog->accept();
    });
    form.CopyRows();
    // Three repeats of one row bring four rows to seven. The copies follow one another, so the
    // last, id 7, is three steps of 42 below the original.
    ASSERT_EQ(Rows(form), 7);
    EXPECT_EQ(form.Editor.Page.FindById(7)->GetValue("Out_Y"), "226"); // 100 + 3 x 42

    // Another form's Source fields replace this one's.
    const std::string other = scratch / "other.xml";
    WriteFileText(other, "<orvik><Source Line=\"4\" Col=\"2\" Width=\"3\"/><Source Line=\"5\" Col=\"2\" Width=\"3\"/>"
                         "<Text Text=\"x\"/></orvik>");
    desktop_test::OnNextModal([&](QWidget* box) {
        auto* dialog = dynamic_cast<TFormCpySrcXML*>(box);
        ASSERT_NE(dialog, nullptr);
        // The blanks around the file name are typed on purpose: the file is found all the same.
        dialog->EditSource->setText(QString::fromStdString("  " + other + " "));
        // The first box stands for the Source fields. The other kinds stay unticked, so the Text
        // in the other file is not taken over.
        dialog->KindBoxes[0]->setChecked(true);
        desktop_test::SavePicture(dialog, "partialcopy");
        dialog->accept();
    });
    form.CopySrcXML();
    // The kind is replaced and not added to: seven rows, less the one Source, plus the two from
    // the other file, make eight.
    ASSERT_EQ(Rows(form), 8);
    // The row count alone would not show which kind went and which came, so the Source fields are
    // counted by themselves.
    int sources = 0;
    for (const cOBJECT& o : form.Editor.Page.Objects())
        sources += o.Kind == OBJ_SOURCE;
    EXPECT_EQ(sources, 2);
    // A missing file changes nothing.
    desktop_test::OnNextModal([&](QWidget* box) {
        dynamic_cast<TFormCpySrcXML*>(box)->EditSource->setText(QString::fromStdString(scratch / "gone.xml"));
        dynamic_cast<QDialog*>(box)->accept();
    });
    // Two modal windows open in turn during the one call below, so a second handler is lined up
    // behind the first: one for the dialog and one for the message that follows it.
    std::string message;
    desktop_test::OnNextModal([&](QWidget* box) {
        message = qobject_cast<QMessageBox*>(box)->text().toStdString();
        qobject_cast<QMessageBox*>(box)->accept();
    });
    form.CopySrcXML();
    EXPECT_EQ(message, "Selected file " + scratch / "gone.xml" + " empty or does not exist!");
    EXPECT_EQ(Rows(form), 8);
    desktop_test::SavePicture(&form, "editor");

    // The column widths are kept for the next showing.
    form.ListView1->setColumnWidth(1, 77);
    form.ListView1->setColumnWidth(2, 66);
    // The form has unsaved changes, and closing would ask about them. Marking it as saved leaves
    // the plain closing that stores the widths.
    form.Editor.SetSaveEnabled(false);
    form.close();
    platform::TRegistry reg;
    ASSERT_TRUE(reg.OpenKey("\\Software\\Tesk Marlov\\Orvik", false));
    EXPECT_EQ(reg.ReadString("XMLFormLabels").substr(0, 21), "Object;Id;Sequence;Li");
    // A new window has to take the widths from the registry, as it shares nothing with the first
    // but the file name.
    TSelXMLForm again;
    again.Editor.FormFile = form.Editor.FormFile;
    again.show();
    EXPECT_EQ(again.ListView1->columnWidth(1), 77);
    EXPECT_EQ(again.ListView1->columnWidth(2), 66);
}

TEST(DesignerDialogs, GroupValuesGoToEachObject)
{
    ScratchFolder scratch;
    TSelXMLForm form;
    form.Editor.FormFile = WriteSampleForm(scratch);
    form.show();
    desktop_test::OnNextModal([](QWidget* box) {
        auto* dialog = dynamic_cast<TApplyForm*>(box);
        ASSERT_NE(dialog, nullptr);
        // An input stays hidden until its box is ticked, and just the values of ticked boxes are
        // handed on.
        EXPECT_FALSE(dialog->Inputs["Out_Y"]->isVisible());
        dialog->Boxes["Out_Y"]->setChecked(true);
        EXPECT_TRUE(dialog->Inputs["Out_Y"]->isVisible());
        qobject_cast<QLineEdit*>(dialog->Inputs["Out_Y"])->setText(QStringLiteral("77"));
        dialog->Boxes["BarSequence"]->setChecked(true);
        qobject_cast<QLineEdit*>(dialog->Inputs["BarSequence"])->setText(QStringLiteral("5"));
        // The last number follows from the first and the size of the group: 5 + 3 - 1 = 7.
        EXPECT_EQ(dialog->EditBarTo->text().toStdString(), "7");
        dialog->Boxes["Use rectangle"]->setChecked(true);
        // The question is put the other way round from the property: "No" here is stored as NoRect
        // = 1.
        qobject_cast<QComboBox*>(dialog->Inputs["Use rectangle"])->setCurrentText(QStringLiteral("No"));
        dialog->Boxes["Font"]->setChecked(true);
        dialog->Boxes["Font color"]->setChecked(true);
        EXPECT_FALSE(dialog->Boxes["Font"]->isChecked()); // the two exclude each other
        // Unticked again, so that neither font value is applied to the group.
        dialog->Boxes["Font color"]->setChecked(false);
        desktop_test::SavePicture(dialog, "apply");
        dialog->accept();
    });
    ASSERT_TRUE(form.ApplyValuesToGroup({1, 2, 3}, true));
    for (std::int32_t id : {1, 2, 3}) {
        EXPECT_EQ(form.Editor.Page.FindById(id)->GetValue("Out_Y"), "77");
        // The numbers run on through the group in the order of the ids given: 5, 6 and 7 for
        // objects 1, 2 and 3.
        EXPECT_EQ(form.Editor.Page.FindById(id)->GetValue("BarSequence"), std::to_string(4 + id));
        EXPECT_EQ(form.Editor.Page.FindById(id)->GetValue("NoRect"), "1");
    }
    // Object 4 is not in the group and keeps the value from the file.
    EXPECT_EQ(form.Editor.Page.FindById(4)->GetValue("Out_Y"), "700");
    EXPECT_TRUE(form.SaveButton->isEnabled());
}

TEST(GdiViewWindow, DragsUnderLocksAndLinesUpGroups)
{
    ScratchFolder scratch;
    TSelXMLForm form;
    form.Editor.FormFile = WriteSampleForm(scratch);
    form.show();
    TGdiViewForm view(&form);
    form.GdiView = &view;
    // The print action's orientation reaches the drawn view.
    cPRACTION action("Master");
    // The same form file in both rounds, so the orientation is all that differs.
    action.XmlFile = form.Editor.FormFile;
    action.Orientation = platform::DMORIENT_LANDSCAPE;
    form.SetPrintAction(action);
    form.WhitePanel();
    // Landscape turns the A4 page, and its 1169 pixels become the width: with the three tenths
    // added, 1519.
    EXPECT_EQ(view.Image1->pixmap().width(), 1169 * 13 / 10);
    action.Orientation = platform::DMORIENT_PORTRAIT;
    form.SetPrintAction(action);
    form.WhitePanel();
    ASSERT_TRUE(view.isVisible());
    EXPECT_EQ(view.View.Locks, unsigned(LOCK_ALL)); // every showing locks all
    // Only vertical moves locked: a drag moves the fixed text sideways.
    view.LockButtons[0]->setChecked(false);
    view.LockButtons[2]->setChecked(false);
    view.LockButtons[3]->setChecked(false);
    // The button left pressed, number 1, is the one that holds the vertical place. The locks must
    // be opened after the view is shown, since showing sets them all again.
    EXPECT_EQ(view.View.Locks, unsigned(LOCK_VERT));
    cOBJECT* text = form.Editor.Page.FindById(2);
    // From tenths of a millimetre to pixels at 100 to the inch: 1500 becomes 590 and 100 becomes
    // 39. Five more pixels each way put the press inside the object instead of on its edge.
    const QPoint at(1500 * 100 / 254 + 5, 100 * 100 / 254 + 5);
    QTest::mousePress(view.Image1, Qt::LeftButton, Qt::NoModifier, at);
    ASSERT_EQ(view.View.SelectedIds(), cIDLIST{2});
    EXPECT_EQ(form.SelectedIds(), cIDLIST{2});
    // The drag goes 50 pixels right and 40 down, with the left button held in the event. The way
    // down must have no effect under the vertical lock.
    QMouseEvent move(QEvent::MouseMove, QPointF(at + QPoint(50, 40)), view.Image1->mapToGlobal(QPointF(at + QPoint(50, 40))),
                     Qt::NoButton, Qt::LeftButton, Qt::NoModifier);
    QApplication::sendEvent(view.Image1, &move);
    QTest::mouseRelease(view.Image1, Qt::LeftButton, Qt::NoModifier, at + QPoint(50, 40));
    // Fetched again by id, so the checks do not lean on a pointer taken before the drag.
    text = form.Editor.Page.FindById(2);
    EXPECT_EQ(text->GetValue("Out_Y"), "100");
    // 50 pixels are 127 tenths of a millimetre. One pixel is worth 2.54 of them, so a pixel's
    // rounding has to be allowed for.
    EXPECT_NEAR(std::stoi(text->GetValue("Out_X")), 1500 + 127, 3);
    EXPECT_EQ(view.LabelPos->text().toStdString().substr(0, 2), "x=");

    // Two fixed texts lined up on the smaller left edge.
    cOBJECT* second = form.Editor.Page.AddObject(OBJ_TEXT);
    second->Properties = {{"Text", "Second"}, {"Out_X", "400"}, {"Out_Y", "900"}, {"Out_Width", "300"},
                          {"Out_Height", "60"}};
    form.RefreshObjectList();
    // The new object needs a box before it can be selected by id, so the page is drawn again
    // first.
    view.RedrawPage(true);
    view.SelectObjectById(5);
    // The first text now lies 50 pixels further right, and the click follows it there. Ctrl adds
    // to the selection, which keeps the order of selecting: 5, then 2.
    QTest::mouseClick(view.Image1, Qt::LeftButton, Qt::ControlModifier, at + QPoint(50, 0));
    ASSERT_EQ(view.View.SelectedIds(), cIDLIST({5, 2}));
    // Min takes the smaller of the two left edges, 400, wherever it stands in the selection; the
    // other text, at about 1627, moves to it.
    view.Align(cALIGNKIND::Left, cALIGNMETHOD::Min);
    EXPECT_EQ(form.Editor.Page.FindById(2)->GetValue("Out_X"), "400");
    EXPECT_EQ(form.Editor.Page.FindById(5)->GetValue("Out_X"), "400");
    ASSERT_EQ(view.View.SelectedIds(), cIDLIST({5, 2})); // the selection follows its objects

    // Arranged in two rows of 200 from the upper one's top.
    desktop_test::OnNextModal([](QWidget* box) {
        auto* dialog = dynamic_cast<TArrangeForm*>(box);
        ASSERT_NE(dialog, nullptr);
        EXPECT_EQ(dialog->EditFields->text().toStdString(), "2");
        // The span from the top of the upper field to the bottom of the lower: 900 + 60 - 100 =
        // 860.
        EXPECT_EQ(dialog->EditTotal->text().toStdString(), "860");
        dialog->EditTotal->setText(QStringLiteral("101"));
        // Total and single height follow each other while they are typed. Half of 101 is rounded
        // up to 51, and 200 for each makes a total of 400.
        EXPECT_EQ(dialog->EditEach->text().toStdString(), "51");
        dialog->EditEach->setText(QStringLiteral("200"));
        EXPECT_EQ(dialog->EditTotal->text().toStdString(), "400");
        dialog->accept();
    });
    view.Arrange();
    // The rows go by height on the page and not by the order of selecting: object 2 was picked
    // second but lies higher, so it keeps 100 and object 5 goes to 100 + 200 = 300.
    EXPECT_EQ(form.Editor.Page.FindById(2)->GetValue("Out_Y"), "100");
    EXPECT_EQ(form.Editor.Page.FindById(5)->GetValue("Out_Y"), "300");
    EXPECT_EQ(form.Editor.Page.FindById(5)->GetValue("Out_Height"), "200");

    view.ToolButtonRect->setChecked(true);
    view.SetZoom(125);
    // 827 x 1.25 is 1033.75, cut to 1033 before the margin is added.
    EXPECT_EQ(view.Image1->pixmap().width(), 1033 * 13 / 10);
    desktop_test::SavePicture(&view, "gdiview");
}

TEST(GdiViewWindow, ShowsTheDataBarcodeText)
{
    cXMLPAGEDATA form;
    cOBJECT* field = form.AddObject(OBJ_TEXT);
    field->Properties = {{"Text", "ABC123"}, {"BarSequence", "1"}, {"Out_X", "100"}, {"Out_Y", "100"},
                         {"Out_Width", "500"}, {"Out_Height", "60"}};
    cGDIPAGE page;
    page.Form = &form;
    std::vector<cDRAW> boxes;
    // The same page without barcodes, as the measure for what the placements add.
    auto plain = RenderGdiPage(page, boxes, true);
    page.Barcodes = true;
    // The first number switches the placement on, the next two are its left and top. The first is
    // on at 1500 and the second off at 2500, so each can be looked for in its own strip of the
    // page.
    page.Barcode39 = "1;100;1500;0;*;*;0;0;Arial;14;0;0;0;0;";
    page.Barcode239 = "0;100;2500;0;*;*;0;0;Arial;14;0;0;0;0;";
    auto shown = RenderGdiPage(page, boxes, true);
    // The one box is the field's own; text put on the page by a placement cannot be picked with
    // the mouse.
    ASSERT_EQ(boxes.size(), 1u); // the placement's text gets no box
    // Counts the dark pixels in a strip of the page by the lowest colour byte, which is enough for
    // black on white.
    const auto ink = [](const platform::TBitmap& b, int top, int bottom) {
        int dark = 0;
        for (int y = top; y < bottom; ++y)
            for (int x = 0; x < 400; ++x)
                dark += (b.GetPixel(x, y) & 0xFF) < 128;
        return dark;
    };
    // The field itself lies at about pixel 39 and is far above this strip, so any ink here comes
    // from the placement.
    EXPECT_EQ(ink(plain->Page(), 560, 640), 0);
    EXPECT_GT(ink(shown->Page(), 560, 640), 20); // around 1500 tenths = 590 pixels
    // 2500 tenths are pixel 984, in the middle of this strip.
    EXPECT_EQ(ink(shown->Page(), 950, 1030), 0); // the second placement is off
}

TEST(DesignerDialogs, BarcodePlacementsRefuseWhatWouldSplitThem)
{
    TBarcode39Form code39;
    // The settings are one string with fixed places between semicolons. The form takes them apart
    // here and GetParams puts them together again.
    code39.SetParams("1;150;2700;0;;;161;0;Arial;10;0;0;0;0");
    EXPECT_TRUE(code39.CheckUse->isChecked());
    EXPECT_EQ(code39.EditDeviation->text().toStdString(), "0.000000");
    code39.show();
    // A semicolon inside a value would shift every place after it when the string is next taken
    // apart, so the dialog must not accept it.
    code39.EditPrepend->setText(QStringLiteral("A;B"));
    std::string message;
    desktop_test::OnNextModal([&](QWidget* box) {
        message = qobject_cast<QMessageBox*>(box)->text().toStdString();
        qobject_cast<QMessageBox*>(box)->accept();
    });
    code39.accept();
    EXPECT_TRUE(code39.isVisible()); // stays open to be mended
    EXPECT_NE(message.find(';'), std::string::npos);
    code39.EditPrepend->setText(QStringLiteral("*"));
    code39.CheckUse->setChecked(false);
    desktop_test::SavePicture(&code39, "code39");
    code39.accept();
    EXPECT_FALSE(code39.isVisible());
    // Just the edited places differ: the use flag is 0 and the text in front is "*". The deviation
    // comes back in the long form the dialog showed.
    EXPECT_EQ(code39.GetParams(), "0;150;2700;0.000000;*;;161;0;Arial;10;0;0;0;0");

    TCode128Form code128;
    code128.SetParams("1;100;200;25;161;0;Arial;10;0;0;0;0");
    code128.EditX->setText(QStringLiteral(" 120 "));
    // The typed blanks are trimmed, and the places that were not touched come back unchanged.
    EXPECT_EQ(code128.GetParams(), "1;120;200;25;161;0;Arial;10;0;0;0;0");

    TFormFwd forward;
    forward.SetDestination("\\\\einvforeign:10.0.0.1");
    EXPECT_TRUE(forward.RadioForeign->isChecked());
    forward.RadioAny->setChecked(true);
    // The choice of any destination is stored as an empty string, whatever was set before.
    EXPECT_EQ(forward.Destination(), "");

    TCopyTabForm tabs;
    desktop_test::OnNextModal([&](QWidget* box) {
        message = qobject_cast<QMessageBox*>(box)->text().toStdString();
        qobject_cast<QMessageBox*>(box)->accept();
    });
    // An empty list is refused with a message and a false result, so the caller knows not to open
    // the dialog.
    EXPECT_FALSE(tabs.SetChoices("Copy from", {}));
    EXPECT_EQ(message, "No copy tabs exist yet to copy from!");
    EXPECT_TRUE(tabs.SetChoices("Copy from", {"Master", "Copy #2"}));
    tabs.ComboTabs->setCurrentIndex(1);
    EXPECT_EQ(tabs.Chosen(), "Copy #2");
}

// "Load parameters" took any density; one of 1e57 or more was then saved
// as garbage and the form lost its objects.
TEST(DesignerDialogs, TheGridDialogRefusesADensityTheFormFileCannotHold)
{
    TCpiLpiForm grid;
    PageTransform transform;
    transform.cpi = 12.5;
    grid.SetTransformation(transform);
    grid.show();
    // Still a valid number, so the refusal is about its size and not about how it is written.
    grid.EditCpi->setText(QStringLiteral("1e57"));
    std::string message;
    desktop_test::OnNextModal([&](QWidget* box) {
        auto* warning = qobject_cast<QMessageBox*>(box);
        ASSERT_NE(warning, nullptr);
        // The message must belong to the dialog, or it could open behind it and leave the operator
        // with a window that does not answer.
        EXPECT_EQ(warning->parentWidget(), &grid);
        message = warning->text().toStdString();
        desktop_test::SaveWindowPicture(box, "DesignerDialogs.GridRefusal.message");
        warning->accept();
    });
    grid.accept();
    EXPECT_EQ(message, "Characters per inch: 1e57 is more than a form file can hold");
    EXPECT_TRUE(grid.isVisible()) << "stays open to be mended";
    // The refused value is selected, so that typing replaces it.
    EXPECT_TRUE(grid.EditCpi->hasSelectedText());
    desktop_test::SavePicture(&grid, "grid");

    grid.EditCpi->setText(QStringLiteral("17,5"));
    grid.accept();
    EXPECT_FALSE(grid.isVisible());
    // The same dialog accepts after a refusal, and the comma is read as the decimal sign here too.
    EXPECT_DOUBLE_EQ(grid.GetTransformation().cpi, 17.5);
}

TEST(XmlFormWindow, ObjectDialogRowButtons)
{
    ScratchFolder scratch;
    TXmlObjForm dialog;
    // The object is given as its kind, followed by one "name=value" entry for each property, and
    // its number.
    dialog.SetObject({"Bitmap", "Out_X=100", "Out_Width=10", "BackColor=255"}, 7);
    // A picture of 72 x 36 pixels is an inch by half an inch.
    QImage picture(72, 36, QImage::Format_RGB32);
    // A new image holds whatever was in memory, so it is filled before it is saved.
    picture.fill(Qt::white);
    ASSERT_TRUE(picture.save(QString::fromStdString(scratch / "logo.bmp"), "BMP"));
    dialog.ChoosePicture(cOBJECTPAGES::BITMAP_PAGE, scratch / "logo.bmp");
    // The picture's own size replaces the width of 10 given above: 72 pixels are 254 and 36 are
    // 127. The right edge follows as 100 + 254 = 354.
    EXPECT_EQ(dialog.Pages.Value(cOBJECTPAGES::BITMAP_PAGE, "Out_Width"), "254");
    EXPECT_EQ(dialog.Pages.Value(cOBJECTPAGES::BITMAP_PAGE, "Out_Height"), "127");
    EXPECT_EQ(dialog.Pages.Value(cOBJECTPAGES::BITMAP_PAGE, "#Out_Right"), "354");
    // A file that is no picture keeps the sizes.
    WriteFileText(scratch / "broken.bmp", "no picture");
    dialog.ChoosePicture(cOBJECTPAGES::BITMAP_PAGE, scratch / "broken.bmp");
    // The name is taken over although the picture cannot be read; the sizes stay those of the last
    // good one.
    EXPECT_EQ(dialog.Pages.Value(cOBJECTPAGES::BITMAP_PAGE, "Filename"), scratch / "broken.bmp");
    EXPECT_EQ(dialog.Pages.Value(cOBJECTPAGES::BITMAP_PAGE, "Out_Width"), "254");

    dialog.SetObject({"Rectangle", "Inside_color=255"}, 8);
    desktop_test::OnNextModal([](QWidget* box) {
        auto* colours = qobject_cast<QColorDialog*>(box);
        ASSERT_NE(colours, nullptr);
        // Red is in the lowest byte of a stored colour and blue in the third, so 255 is pure red.
        EXPECT_EQ(colours->currentColor(), QColor(255, 0, 0)); // the row's number: red
        colours->setCurrentColor(QColor(0, 0, 255));
        colours->accept();
    });
    dialog.ChooseColour(cOBJECTPAGES::RECTANGLE_PAGE, "Inside_color");
    // Pure blue is 255 x 65536 = 16711680. A mix-up of red and blue would give 255 again.
    EXPECT_EQ(dialog.Pages.Value(cOBJECTPAGES::RECTANGLE_PAGE, "Inside_color"), "16711680");
    dialog.show();
    desktop_test::SavePicture(&dialog, "rectangle");
}

namespace {

// Rows are found by the name in column 0 and not by number, so the tests hold when rows are added.
// A cell that was never filled has no item and is stepped over; -1 means that the name is missing.
int RowOfKey(const QTableWidget* grid, const char* key)
{
    for (int r = 0; r < grid->rowCount(); ++r)
        if (grid->item(r, 0) && grid->item(r, 0)->text() == QLatin1String(key))
            return r;
    return -1;
}

} // namespace

TEST(XmlFormWindow, ObjectDialogPicksWithoutTypingAndRefusesLettersInNumbers)
{
    TXmlObjForm dialog;
    dialog.SetObject({"Source", "Trim=Yes", "Out_Align=Center", "Font=Arial;10", "Out_X=100", "Out_Width=50"}, 4);
    dialog.show();
    // The window has to be on the screen before its cells are worked with.
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&dialog));
    QTableWidget* source = dialog.Grids[cOBJECTPAGES::SOURCE_PAGE];
    QTableWidget* bitmap = dialog.Grids[cOBJECTPAGES::BITMAP_PAGE];
    QTableWidget* line = dialog.Grids[cOBJECTPAGES::LINE_PAGE];
    // Each entry names a row whose value is picked from a list, and the text it shows at first:
    // the object's own value, an empty one, or a default on a page that the object does not use.
    const struct {
        QTableWidget* grid;
        const char* key;
        const char* shown;
    } picks[] = {
        {source, "Trim", "Yes"},
        {source, "Out_Align", "Center"}, // a value the list does not offer is shown and kept
        {source, "Special_Meaning", ""},
        {bitmap, "#KeepAspectRatio", "Yes"},
        {line, "#Line_Type", "Diagonal"},
    };
    for (const auto& p : picks) {
        SCOPED_TRACE(p.key);
        const int row = RowOfKey(p.grid, p.key);
        ASSERT_GE(row, 0);
        auto* list = qobject_cast<QComboBox*>(p.grid->cellWidget(row, 1));
        ASSERT_NE(list, nullptr) << "a pick list";
        EXPECT_FALSE(list->isEditable()) << "without typing";
        EXPECT_EQ(list->currentText().toStdString(), p.shown);
    }
    // The name must exist in the grid: a row of -1 has no item to ask.
    const auto editable = [](QTableWidget* grid, const char* key) {
        return grid->item(RowOfKey(grid, key), 1)->flags().testFlag(Qt::ItemIsEditable);
    };
    EXPECT_FALSE(editable(bitmap, "#AspectRatio"));
    EXPECT_FALSE(editable(source, "Font")) << "AllowSourceEdit is off";
    EXPECT_TRUE(editable(source, "Alias"));
    desktop_test::SavePicture(&dialog, "source");

    // Picking a line type changes the kind at once.
    dialog.PageControl->setCurrentIndex(cOBJECTPAGES::LINE_PAGE);
    auto* type = qobject_cast<QComboBox*>(line->cellWidget(RowOfKey(line, "#Line_Type"), 1));
    ASSERT_NE(type, nullptr);
    type->setCurrentIndex(2);
    // Setting the index from code does not send this signal, which Qt keeps for a choice by the
    // user, so it is sent by hand.
    emit type->activated(2);
    // The first entry of the object's data is its kind, so the change shows before the dialog is
    // accepted.
    EXPECT_EQ(dialog.ObjectData()[0], "VertLine");

    // Letters in a number row are refused, naming the row, the cell selected.
    dialog.PageControl->setCurrentIndex(cOBJECTPAGES::SOURCE_PAGE);
    // Collects the text and the owner of message boxes from here on, so that the refusal can be
    // checked without a window to answer.
    MessageCatcher boxes;
    const int out_x = RowOfKey(source, "Out_X");
    // The last two characters are capital letters O and not zeros.
    source->item(out_x, 1)->setText(QStringLiteral("1OO"));
    // The message may come after the change of the cell has returned, so the event loop is given
    // time for it.
    ASSERT_TRUE(QTest::qWaitFor([&] { return !boxes.Texts.empty(); }, 5000));
    EXPECT_EQ(boxes.Texts, std::vector<std::string>{"Out_X: \"1OO\" is not a number. Type a whole number."});
    EXPECT_EQ(boxes.Owners[0], static_cast<platform::HWND>(&dialog));
    EXPECT_EQ(source->currentRow(), out_x);
    // The cell goes back to the last good value, so no later step can read the refused text.
    EXPECT_EQ(source->item(out_x, 1)->text(), "100");
    dialog.reject();

    // With AllowSourceEdit on, the font can be typed.
    cENVIRON environ;
    environ.UpdateSettings([](cSETTINGS& s) { s.AllowSourceEdit = true; });
    // The dialog finds the settings through this global pointer. It must be cleared before the
    // local object behind it goes away, as the last line does.
    TheEnviron = &environ;
    // The object is set again, since the rows are made editable or not when they are filled.
    dialog.SetObject({"Source", "Font=Arial;10"}, 5);
    EXPECT_TRUE(editable(source, "Font"));
    TheEnviron = nullptr;
}

namespace {

// Counts the presses that reach a window's widgets.
class cPRESSES : public QObject {
public:
    // A filter on the application sees the events of every widget, so the presses can be counted
    // without touching the window. The destructor takes it off again before the counter is gone.
    explicit cPRESSES(QWidget* window) : window_(window) { qApp->installEventFilter(this); }
    ~cPRESSES() override { qApp->removeEventFilter(this); }
    int Count = 0;

protected:
    // False lets each event go on to its widget, so counting changes nothing. A press that a
    // widget ignores is offered to its parent and counted again, so Count tells that presses
    // arrived, not how many clicks were made.
    bool eventFilter(QObject* watched, QEvent* event) override
    {
        auto* widget = qobject_cast<QWidget*>(watched);
        if (event->type() == QEvent::MouseButtonPress && widget && widget->window() == window_)
            ++Count;
        return false;
    }

private:
    QWidget* window_;
};

} // namespace

void RegisterControlArea_designer(cCONTROLHOST& host);

TEST(XmlFormWindow, TheDrawnViewOpensInFrontOfTheEditorAndTakesInputWhileItRunsModally)
{
    ScratchFolder scratch;
    cENVIRON environ;
    cFAKEHOST host(environ);
    host.MainWidget()->show();
    // Registering the area is what makes the editor available, so it has to come before the editor
    // is asked for.
    RegisterControlArea_designer(host);
    TSelXMLForm* editor = TheXmlFormEditor();
    ASSERT_NE(editor, nullptr);
    editor->Editor.FormFile = WriteSampleForm(scratch);
    // -1 can be told from 0: the handler did not get as far as the click, against a click that did
    // not reach the view.
    int presses = -1;
    QWindow* transient = nullptr;
    desktop_test::OnNextModal([&](QWidget* modal) {
        EXPECT_EQ(modal, editor);
        // The view is opened from inside the editor's modal run, which is the case under test: a
        // window that does not belong to the modal one would be shut out from input.
        editor->FocusGdiView();
        TGdiViewForm* view = editor->GdiView;
        ASSERT_TRUE(QTest::qWaitForWindowExposed(view));
        transient = view->windowHandle()->transientParent();
        cPRESSES seen(view);
        // The click is sent to the window and not to a widget, so it passes Qt's check for modal
        // windows. Sent to a widget directly it would arrive even if the view were blocked.
        QTest::mouseClick(view->windowHandle(), Qt::LeftButton, {}, QPoint(view->width() / 2, view->height() / 2));
        QCoreApplication::processEvents();
        // The number is kept outside the handler, as the counter ends with it.
        presses = seen.Count;
        desktop_test::SavePicture(view, "over-editor");
        static_cast<QDialog*>(editor)->reject();
    });
    // Blocks until the handler rejects the editor, so the checks below see the state after the
    // modal run.
    editor->exec();
    EXPECT_EQ(transient, editor->windowHandle()) << "the view belongs to the editor";
    EXPECT_EQ(editor->GdiView->windowType(), Qt::Dialog) << "kept in front of it by the window system";
    EXPECT_EQ(editor->TxtView->windowType(), Qt::Dialog);
    EXPECT_GT(presses, 0) << "the view takes the operator's clicks while the editor runs";
    editor->GdiView->hide();
    // The editor is reached through a program-wide pointer, which is cleared so that later tests
    // do not meet this one.
    SetTheXmlFormEditor(nullptr);
}
