// Barcode settings from the registry: every value read, defaults kept for
// missing values and values of another type, rotation texts, a key that
// does not open, the fixed set-up.
#include "barcode/mrv.h"

#include "barcode/tests/barcode_testutil.h"

#include <gtest/gtest.h>

namespace {

using barcode_test::ScratchMachine;

// Imports the registry file anew for each test, so a test can point s.key at one of its maps keys
// and call Load. ORVIK_TEST_DATA has to be set before the run, because a std::string cannot be
// built from a null getenv result.
class Settings : public ScratchMachine {
protected:
    void SetUp() override
    {
        ImportRegistry(ReadFileText(std::string(std::getenv("ORVIK_TEST_DATA")) + "/action_key.reg"));
    }
};

TEST_F(Settings, DefaultsOfANewRecord)
{
    const cMRV s;
    EXPECT_FALSE(s.loaded);
    EXPECT_EQ(s.width, 256);
    EXPECT_EQ(s.bar_height, 1000);
    EXPECT_EQ(s.frame_size, 580);
    EXPECT_EQ(s.module_size, 20);
    EXPECT_EQ(s.text_font, "Arial,0,9");
    EXPECT_EQ(s.comment_font, "Arial,0,8");
    EXPECT_TRUE(s.autosize && s.show_text && s.monochrome);
    EXPECT_FALSE(s.show_comment || s.scramble || s.binary_encode || s.force_bitmap || s.fixed_setup);
    EXPECT_EQ(s.symbology, 0);
    EXPECT_EQ(s.key, "SOFTWARE\\Tesk Marlov\\LevySpooler\\Lead");
}

// Where DefaultsOfANewRecord names a field's value, the one expected here differs, so a field that
// Load skipped would fail. The four margins are 1, 2, 3 and 4 so that two swapped names show up as
// well.
TEST_F(Settings, EveryValueOfAnActionKeyIsRead)
{
    cMRV s;
    s.key = "Software\\Tesk Marlov\\Orvik\\maps\\1\\Master";
    s.Load();
    EXPECT_TRUE(s.loaded);
    EXPECT_EQ(s.x, 100);
    EXPECT_EQ(s.y, 200);
    EXPECT_EQ(s.width, 400);
    EXPECT_EQ(s.rotation, 90.0);
    EXPECT_FALSE(s.autosize);
    EXPECT_FALSE(s.show_text);
    EXPECT_EQ(s.text_font, "Courier New,1,12");
    EXPECT_TRUE(s.show_comment);
    EXPECT_EQ(s.comment_font, "Arial,1");
    EXPECT_TRUE(s.scramble && s.binary_encode && s.force_bitmap);
    EXPECT_EQ(s.border_width, 5);
    EXPECT_EQ(s.margin_top, 1);
    EXPECT_EQ(s.margin_bottom, 2);
    EXPECT_EQ(s.margin_left, 3);
    EXPECT_EQ(s.margin_right, 4);
    EXPECT_EQ(s.bar_height, 500);
    EXPECT_EQ(s.symbology, 5);
    EXPECT_EQ(s.frame_size, 100);
    EXPECT_EQ(s.module_size, 10);
    EXPECT_FALSE(s.monochrome);
    // The blanks around the brackets are part of the data: Load must not trim them.
    EXPECT_EQ(s.prepend, "  <");
    EXPECT_EQ(s.append, "> ");
    EXPECT_EQ(s.out_dir, "/var/tmp/bars");
    EXPECT_EQ(s.scramble_key, "0123456789abcdef");
}

// A value of the wrong type does not make the load fail: loaded is still true and only that field
// keeps what it had. Symbology becomes 40 where a new record has 0, which shows that Load went on
// past the others.
TEST_F(Settings, ValuesOfAnotherTypeKeepTheirFields)
{
    cMRV s;
    s.key = "Software\\Tesk Marlov\\Orvik\\maps\\2\\Master";
    s.Load();
    EXPECT_TRUE(s.loaded);
    EXPECT_EQ(s.x, 0);           // text where a number belongs
    EXPECT_EQ(s.rotation, 0.0);  // number where a text belongs
    EXPECT_TRUE(s.show_text);    // text where a flag belongs
    EXPECT_EQ(s.symbology, 40);
    // Missing output folder: the temporary folder's "Tesk Encoder".
    EXPECT_EQ(s.out_dir, Tmp() + "/Tesk Encoder");
    EXPECT_EQ(s.scramble_key, "TeskEncoder/Orvk");
}

TEST_F(Settings, AKeyThatDoesNotOpenIsReportedAndChangesNothing)
{
    cMRV s;
    s.key = "Software\\Tesk Marlov\\Orvik\\maps\\9\\Nothing";
    // 77 is no default, so finding it afterwards proves that Load left the field alone instead of
    // resetting it. The empty out_dir shows that the temporary folder is filled in only after the
    // key has opened.
    s.x = 77;
    s.Load();
    EXPECT_FALSE(s.loaded);
    EXPECT_EQ(s.x, 77);
    EXPECT_TRUE(s.out_dir.empty());
    EXPECT_NE(DayLog().find(" Could not open registry key\r\n"), std::string::npos) << DayLog();
}

// Reading stops at the first character that cannot belong to the number, so "90,5" gives 90 while
// "90.5" gives 90.5. Text with no leading number gives 0.
TEST(RotationText, ReadAsTheCLibraryReadsIt)
{
    struct Case {
        const char* text;
        double value;
    } cases[] = {
        {"90", 90}, {"90.0", 90}, {"90,0", 90}, {"90,5", 90}, {"90.5", 90.5}, {" 45", 45}, {"", 0}, {"abc", 0}, {"-90", -90},
    };
    for (const Case& c : cases)
        EXPECT_EQ(ParseRotation(c.text), c.value) << c.text;
}

TEST(FontSetting, PartsPresent)
{
    cFONTSPEC f = ParseFontSpec("Courier New,1,12");
    EXPECT_TRUE(f.has_name && f.has_bold && f.has_size);
    EXPECT_EQ(f.name, "Courier New");
    EXPECT_TRUE(f.bold);
    EXPECT_EQ(f.size, 12);
    // has_bold tells that the part is there and bold tells its value: "Arial,0" has the part, with
    // the value false, and has no size.
    f = ParseFontSpec("Arial,0");
    EXPECT_TRUE(f.has_bold && !f.bold && !f.has_size);
    // Parts that are not numbers are no error; they read as not bold and size 0.
    f = ParseFontSpec("Arial,bold,x");
    EXPECT_FALSE(f.bold);
    EXPECT_EQ(f.size, 0);
    f = ParseFontSpec("");
    EXPECT_FALSE(f.has_name || f.has_bold || f.has_size);
}

// The fields are first set to something other than the fixed values, so each check sees a real
// change. x stays 12 because the fixed set-up does not touch the position.
TEST(FixedSetup, ApplyEsDefaults)
{
    cMRV s;
    s.show_text = s.show_comment = s.scramble = s.binary_encode = true;
    s.symbology = 5;
    s.comment = "c";
    s.out_dir = "/x";
    s.x = 12;
    ApplyEsDefaults(s);
    EXPECT_FALSE(s.show_text || s.show_comment || s.scramble || s.binary_encode);
    EXPECT_EQ(s.symbology, 40);
    EXPECT_TRUE(s.comment.empty() && s.out_dir.empty());
    EXPECT_TRUE(s.fixed_setup);
    EXPECT_EQ(s.x, 12);
}

} // namespace
