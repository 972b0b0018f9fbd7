// Translation of user-interface texts and the file of untranslated texts.
#include "platform/proc/process.h"
#include "platform/base/text.h"
#include "platform/tests/scratch.h"
#include "support/environ/langdata.h"

#include <gtest/gtest.h>

#include <filesystem>

using platform::G;

namespace {

std::string Lines(std::initializer_list<const char*> utf8_lines)
{
    std::string text;
    for (const char* line : utf8_lines)
        text += G(line) + "\r\n";
    return text;
}

} // namespace

TEST(Translation, BuiltInTableHoldsTheFormsTexts)
{
    TranslationMap.clear();
    InitTranslationMap(); // every row is code page 1253 text, or this aborts
    EXPECT_GT(TranslationMap.size(), 200u);
    const std::pair<const char*, const char*> rows[] = {
        {"1ος εκτυπωτής", "1st printer"},
        {"A/A", "S/N"},
        {"Ascii αλλαγής σελίδας", "Ascii for new page"},
        {"Ακύρωση", "Cancel"},
        {"Εξοδος", "Exit"},
    };
    for (const auto& [greek, english] : rows) {
        auto it = TranslationMap.find(platform::WideFromUtf8(greek));
        ASSERT_NE(it, TranslationMap.end()) << greek;
        EXPECT_EQ(it->second, platform::WideFromUtf8(english));
    }
}

TEST(Translation, HasHighBytes)
{
    EXPECT_TRUE(HasHighBytes(G("Αρχείο")));
    EXPECT_TRUE(HasHighBytes("abc\x80"));
    EXPECT_FALSE(HasHighBytes("File 1"));
    EXPECT_FALSE(HasHighBytes(""));
}

TEST(Translation, TranslatesKnownTextsAndCollectsUnknownGreekOnce)
{
    UndefTexts.Texts.clear();
    sLANGDATA known(G("Ακύρωση"), G("Εξοδος"));
    TranslateLangData(known);
    EXPECT_EQ(known.Lang1, "Cancel");
    EXPECT_EQ(known.Lang2, "Exit");

    // An empty second text is neither translated nor collected.
    sLANGDATA single(G("Ακύρωση"), "");
    TranslateLangData(single);
    EXPECT_EQ(single.Lang2, "");

    for (int i = 0; i < 3; ++i) {
        sLANGDATA unknown(G("Άγνωστο κείμενο"), "Unknown English");
        TranslateLangData(unknown);
        EXPECT_EQ(unknown.Lang1, "");
        EXPECT_EQ(unknown.Lang2, "");
    }
    EXPECT_EQ(UndefTexts.Texts, (std::set<std::string>{G("Άγνωστο κείμενο")}));
    UndefTexts.Texts.clear();
}

TEST(Translation, WriteUndefFileMergesSortsAndDropsKnownLines)
{
    if (TranslationMap.empty())
        InitTranslationMap();
    ScratchFolder scratch;
    const std::string file = scratch / "undef.txt";
    // "Ακύρωση" is known to the table by now; the others are not.
    WriteFileText(file, Lines({"Ψάρι", "Ακύρωση", "Γάτα"}));
    WriteUndefFile(file, {G("Βάρκα"), G("ΓΆΤΑ"), "Zebra"});
    EXPECT_EQ(ReadFileText(file), Lines({"Zebra", "Βάρκα", "Γάτα", "Ψάρι"}));

    // A missing folder: no file, no error.
    const std::string lost = scratch / "missing/undef.txt";
    WriteUndefFile(lost, {G("Βάρκα")});
    EXPECT_FALSE(std::filesystem::exists(lost));
}

TEST(Translation, ProgramExitWritesUntranslatedTextsToTheDataFolder)
{
    ScratchFolder scratch;
    const std::string helper = TestHelperProgram("support_helper_undef");
    WriteFileText(scratch / "undef.txt", Lines({"Ακύρωση", "Ωκεανός"}));

    auto run = [&](const std::string& data_dir) {
        platform::Process p;
        platform::ProcessOptions options;
        options.Environment = {{"TESKLOGD", data_dir}};
        // Arguments are 1253 text, as every name this layer passes on.
        ASSERT_EQ(p.Start({helper, G("Καινούργιο"), "plain text", G("Εκτύπωση")}, options), 0u);
        ASSERT_EQ(p.Wait(60000), platform::WAIT_OBJECT_0);
        EXPECT_EQ(p.ExitCode(), 0u);
    };
    run(scratch.Path());
    // The known line is gone, the new Greek text is in, sorted.
    EXPECT_EQ(ReadFileText(scratch / "undef.txt"), Lines({"Καινούργιο", "Ωκεανός"}));

    // Without the data folder the exit leaves no file.
    run(scratch / "missing");
    EXPECT_FALSE(std::filesystem::exists(scratch / "missing"));
}
