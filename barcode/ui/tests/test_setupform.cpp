// The barcode setup dialog, offscreen: what it shows, what the user can
// change and how, and what saving writes.
#include "barcode/ui/setupform.h"

#include "barcode/tests/barcode_testutil.h"
#include "desktop/tests/desktop_testutil.h"

#include "platform/registry/registry.h"

#include <gtest/gtest.h>

#include <QFontDialog>
#include <QMessageBox>
#include <QPushButton>

// Drives TSetupForm without showing it, through its row calls, and checks each result against
// three places: the cells, the record and the registry. A form takes its cells from the record it
// is given; SetEditText plays the user's typing, and BitBtnSaveClick carries the cells into the
// registry key named by the record and back into the record itself. A test that opens a message or
// a dialog must first queue its answer with OnNextModal. The Qt environment is registered during
// static initialisation, before the tests run, and GoogleTest owns and deletes it.
static auto* const qt_env = ::testing::AddGlobalTestEnvironment(new desktop_test::QtEnvironment);

namespace {

using barcode_test::ScratchMachine;

constexpr const char* kKey = "Software\\Tesk Marlov\\Orvik\\maps\\1\\Master";

// GoogleTest makes a new fixture for each test, so settings_ starts at the defaults of cMRV with
// just the key set. The cancel test also relies on the key not existing at the start.
class SetupForm : public ScratchMachine {
protected:
    SetupForm() { settings_.key = kKey; }

    // The registry value of the key as a text or a number.
    std::string StoredText(const char* name)
    {
        platform::TRegistry reg(platform::KEY_READ);
        reg.SetRootKey(platform::HKEY_LOCAL_MACHINE);
        // EXPECT, not ASSERT: the ASSERT macros return without a value, so they don't compile in a
        // function that returns one.
        EXPECT_TRUE(reg.OpenKeyReadOnly(std::string("\\") + kKey));
        return reg.ReadString(name);
    }
    int StoredInteger(const char* name)
    {
        platform::TRegistry reg(platform::KEY_READ);
        reg.SetRootKey(platform::HKEY_LOCAL_MACHINE);
        EXPECT_TRUE(reg.OpenKeyReadOnly(std::string("\\") + kKey));
        return reg.ReadInteger(name);
    }

    cMRV settings_;
};

TEST_F(SetupForm, ShowsEveryRowFromTheRecord)
{
    // The cell shows whole degrees, so 90.5 appears as 90, which is also one of the row's two
    // choices.
    settings_.rotation = 90.5;
    settings_.symbology = 41;
    settings_.out_dir = "/var/tmp/out";
    TSetupForm form(settings_);
    EXPECT_EQ(form.windowTitle(), "Barcode Setup");
    EXPECT_EQ(form.RowName(TSetupForm::rowX), "X position (1/10 mm)");
    EXPECT_EQ(form.RowName(TSetupForm::rowScramble), "Apply encyption");
    EXPECT_EQ(form.RowName(TSetupForm::rowOutDir), "Output directory");
    // Values this test did not set, such as 256, 1000 and 580, are the defaults of a fresh cMRV.
    EXPECT_EQ(form.Cell(TSetupForm::rowWidth), "256");
    EXPECT_EQ(form.Cell(TSetupForm::rowHeight), "1000");
    EXPECT_EQ(form.Cell(TSetupForm::rowRotation), "90");
    EXPECT_EQ(form.Cell(TSetupForm::rowAutoSize), "Yes");
    EXPECT_EQ(form.Cell(TSetupForm::rowShowComment), "No");
    EXPECT_EQ(form.Cell(TSetupForm::rowTextFont), "Arial,0,9");
    EXPECT_EQ(form.Cell(TSetupForm::rowSymbology), "41# DataMatrix (2D symbology)");
    EXPECT_EQ(form.Cell(TSetupForm::rowFrameSize), "580");
    EXPECT_EQ(form.Cell(TSetupForm::rowOutDir), "/var/tmp/out");
    EXPECT_FALSE(form.SaveButton()->isEnabled());
    desktop_test::SavePicture(&form, "grid");
}

TEST_F(SetupForm, PickListRowsTakeOnlyTheirChoices)
{
    TSetupForm form(settings_);
    // The parentheses keep the macro from splitting the braced list at its comma.
    EXPECT_EQ(form.PickList(TSetupForm::rowRotation), (QStringList{"0", "90"}));
    EXPECT_EQ(form.PickList(TSetupForm::rowAutoSize), (QStringList{"Yes", "No"}));
    EXPECT_EQ(form.PickList(TSetupForm::rowSymbology).size(), 24);
    EXPECT_FALSE(form.Typed(TSetupForm::rowRotation));
    // A text outside the choices is dropped whole: the cell keeps 0 and the edit does not count as
    // a change, so saving stays disabled.
    form.SetEditText(TSetupForm::rowRotation, "25,5");
    EXPECT_EQ(form.Cell(TSetupForm::rowRotation), "0");
    EXPECT_FALSE(form.SaveButton()->isEnabled());
    form.SetEditText(TSetupForm::rowRotation, "90");
    EXPECT_EQ(form.Cell(TSetupForm::rowRotation), "90");
    EXPECT_TRUE(form.SaveButton()->isEnabled());
    EXPECT_TRUE(form.HasEditButton(TSetupForm::rowTextFont));
    EXPECT_TRUE(form.HasEditButton(TSetupForm::rowOutDir));
    EXPECT_FALSE(form.HasEditButton(TSetupForm::rowPrepend));
}

TEST_F(SetupForm, SavingWritesEveryValueByItsRules)
{
    TSetupForm form(settings_);
    struct Typed {
        int row;
        const char* text;
    } typed[] = {
        {TSetupForm::rowX, "12a"},         {TSetupForm::rowY, "35"},          {TSetupForm::rowWidth, "400"},
        {TSetupForm::rowHeight, "x"},      {TSetupForm::rowPrepend, "<"},     {TSetupForm::rowAppend, ">"},
        {TSetupForm::rowMarginLeft, "7"},  {TSetupForm::rowFrameSize, "20"},  {TSetupForm::rowModuleSize, "15"},
        {TSetupForm::rowTextFont, "Courier New,1,11"}, {TSetupForm::rowOutDir, "/var/tmp/bc"},
    };
    for (const Typed& t : typed)
        form.SetEditText(t.row, QString::fromUtf8(t.text));
    // A pick list row needs the full text of a choice; saving stores just the number before the
    // "#", here 40.
    form.SetEditText(TSetupForm::rowSymbology, "40# PDF 417 (2D symbology)");
    form.SetEditText(TSetupForm::rowRotation, "90");
    // Must be Yes together with rowScramble: otherwise saving opens a modal message, and no answer
    // is queued here.
    form.SetEditText(TSetupForm::rowBinaryEncode, "Yes");
    form.SetEditText(TSetupForm::rowScramble, "Yes");
    form.SetEditText(TSetupForm::rowAutoSize, "No");
    ASSERT_TRUE(form.SaveButton()->isEnabled());
    form.BitBtnSaveClick();

    EXPECT_EQ(form.result(), QDialog::Accepted);
    EXPECT_FALSE(form.SaveButton()->isEnabled());
    // Numbers that are not numbers are stored and shown as 0.
    EXPECT_EQ(StoredInteger("MRV_BarX"), 0);
    // "12a" is not cut to 12; the whole text counts as no number, and the cell is rewritten to
    // match what was stored.
    EXPECT_EQ(form.Cell(TSetupForm::rowX), "0");
    EXPECT_EQ(StoredInteger("MRV_BarHeight"), 0);
    EXPECT_EQ(StoredInteger("MRV_BarY"), 35);
    EXPECT_EQ(StoredInteger("MRV_BarWidth"), 400);
    // The rotation is stored as text, unlike the other numeric rows checked here, though the
    // record holds it as a floating-point number.
    EXPECT_EQ(StoredText("MRV_Rotate"), "90");
    EXPECT_EQ(StoredInteger("MRV_AutoSize"), 0);
    // This value holds the rowBinaryEncode row; Yes is stored as 1 and No as 0.
    EXPECT_EQ(StoredInteger("MRV_IEncodeGreek"), 1);
    EXPECT_EQ(StoredInteger("MRV_IEncrypt"), 1);
    EXPECT_EQ(StoredInteger("MRV_Symbology"), 40);
    // The frame size is kept within 50 to 580; the cell keeps what was typed.
    EXPECT_EQ(StoredInteger("MRV_DataFrameSize"), 50);
    EXPECT_EQ(form.Cell(TSetupForm::rowFrameSize), "20");
    EXPECT_EQ(StoredInteger("MRV_DataMatrixModuleSize"), 15);
    EXPECT_EQ(StoredText("MRV_FontStr"), "Courier New,1,11");
    EXPECT_EQ(StoredText("MRV_Predata"), "<");
    EXPECT_EQ(StoredText("MRV_OutDir"), "/var/tmp/bc");
    EXPECT_EQ(StoredInteger("MRV_SymbolMarginLeft"), 7);
    // The record follows.
    EXPECT_EQ(settings_.width, 400);
    EXPECT_EQ(settings_.rotation, 90.0);
    // The record takes the limited value 50, not the 20 still shown in the cell.
    EXPECT_EQ(settings_.frame_size, 50);
    EXPECT_EQ(settings_.symbology, 40);
    EXPECT_TRUE(settings_.binary_encode && settings_.scramble);
    EXPECT_EQ(settings_.text_font, "Courier New,1,11");

    // The record now holds 50, so a stored 580 can come only from limiting 999, not from the
    // default of 580.
    TSetupForm again(settings_);
    again.SetEditText(TSetupForm::rowFrameSize, "999");
    again.BitBtnSaveClick();
    EXPECT_EQ(StoredInteger("MRV_DataFrameSize"), 580);
}

TEST_F(SetupForm, EncryptionWithoutBinaryEncodingIsRevertedAndTold)
{
    TSetupForm form(settings_);
    form.SetEditText(TSetupForm::rowScramble, "Yes");
    QString told;
    // Queued before the save because the message box is modal: BitBtnSaveClick does not return
    // until the box is closed.
    desktop_test::OnNextModal([&told](QWidget* w) {
        auto* box = qobject_cast<QMessageBox*>(w);
        ASSERT_NE(box, nullptr);
        told = box->text();
        box->accept();
    });
    form.BitBtnSaveClick();
    EXPECT_EQ(told, "Can not apply encryption without binary encoding! Reverting to no-encryption!");
    EXPECT_EQ(form.Cell(TSetupForm::rowScramble), "No");
    // The save is not abandoned after the message; it goes on with encryption turned off in the
    // cell, the registry and the record.
    EXPECT_EQ(StoredInteger("MRV_IEncrypt"), 0);
    EXPECT_EQ(StoredInteger("MRV_IEncodeGreek"), 0);
    EXPECT_FALSE(settings_.scramble);
}

TEST_F(SetupForm, TheFixedSetupLocksItsRows)
{
    // Applied before the form is made, since the form fills its cells from the record when
    // constructed.
    ApplyEsDefaults(settings_);
    TSetupForm form(settings_);
    EXPECT_EQ(form.Cell(TSetupForm::rowSymbology), "40# PDF 417 (2D symbology)");
    for (int row : {TSetupForm::rowSymbology, TSetupForm::rowShowText, TSetupForm::rowShowComment,
                    TSetupForm::rowBinaryEncode, TSetupForm::rowScramble}) {
        EXPECT_FALSE(form.Editable(row)) << row;
        // A locked row offers no choices at all, and SetEditText on it changes nothing.
        EXPECT_TRUE(form.PickList(row).isEmpty()) << row;
    }
    form.SetEditText(TSetupForm::rowSymbology, "5# Code 128");
    EXPECT_EQ(form.Cell(TSetupForm::rowSymbology), "40# PDF 417 (2D symbology)");
    EXPECT_TRUE(form.Editable(TSetupForm::rowAutoSize));
    EXPECT_TRUE(form.Editable(TSetupForm::rowX));
}

TEST_F(SetupForm, RefreshRestoresTheRecordNotTheRegistry)
{
    // Three different values tell the sources apart: 11 in the record, 99 typed in the cell, 55 in
    // the registry. LoadGrid must bring back 11.
    settings_.x = 11;
    TSetupForm form(settings_);
    form.SetEditText(TSetupForm::rowX, "99");
    // Another program changes the registry meanwhile.
    platform::TRegistry reg;
    reg.SetRootKey(platform::HKEY_LOCAL_MACHINE);
    // The true lets OpenKey create the key, which does not exist yet because nothing has been
    // saved.
    ASSERT_TRUE(reg.OpenKey(std::string("\\") + kKey, true));
    reg.WriteInteger("MRV_BarX", 55);
    form.LoadGrid();
    EXPECT_EQ(form.Cell(TSetupForm::rowX), "11");
    EXPECT_FALSE(form.SaveButton()->isEnabled());
}

TEST_F(SetupForm, TheFontButtonTakesTheChosenFont)
{
    settings_.comment_font = "Liberation Sans,0,8";
    TSetupForm form(settings_);
    desktop_test::OnNextModal([](QWidget* w) {
        auto* dialog = qobject_cast<QFontDialog*>(w);
        ASSERT_NE(dialog, nullptr);
        EXPECT_EQ(dialog->currentFont().pointSize(), 8);
        EXPECT_EQ(dialog->currentFont().family(), "Liberation Sans");
        QFont chosen = dialog->currentFont();
        chosen.setBold(true);
        // The style name is set along with the bold flag because QFont gives a set style name
        // precedence over the weight when it matches a font.
        chosen.setStyleName("Bold");
        chosen.setPointSize(14);
        dialog->setCurrentFont(chosen);
        dialog->accept();
    });
    form.EditButtonClick(TSetupForm::rowCommentFont);
    // The cell's font text is family, bold flag and point size, so "Liberation Sans,0,8" becomes
    // "Liberation Sans,1,14".
    EXPECT_EQ(form.Cell(TSetupForm::rowCommentFont), "Liberation Sans,1,14");
    EXPECT_TRUE(form.SaveButton()->isEnabled());
}

TEST_F(SetupForm, CancelLeavesTheRecordAndTheRegistryAlone)
{
    TSetupForm form(settings_);
    form.SetEditText(TSetupForm::rowX, "42");
    form.reject();
    EXPECT_EQ(settings_.x, 0);
    platform::TRegistry reg(platform::KEY_READ);
    reg.SetRootKey(platform::HKEY_LOCAL_MACHINE);
    // StoredInteger would not do here, as it expects the key to open; a cancelled form must not
    // even have created it.
    EXPECT_FALSE(reg.OpenKeyReadOnly(std::string("\\") + kKey));
}

} // namespace
