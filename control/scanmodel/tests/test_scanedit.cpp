// The scan model editor's model: rows read as typed, profiles added,
// imported, dropped and moved, and saving (failures keep Save enabled, an
// unreadable file is never replaced without the save dialog).
#include "control/scanmodel/scanedit.h"

#include "platform/base/text.h"
#include "platform/tests/scratch.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>

using platform::G;

namespace {

std::string Data(const std::string& name)
{
    const char* dir = std::getenv("ORVIK_TEST_DATA");
    return std::string(dir ? dir : ".") + "/" + name;
}

// Builds a grid row whose number cells are deliberately untidy: a comma in x, a leading blank and
// trailing letter in y, and an empty width. Only the cells that differ between the cases are
// parameters.
cSCANROW Row(std::string page, std::string regex = "No", std::string start = "After", std::string type = "")
{
    return {"7", "12,5", " 3.25x", "", "10", "F", page, "flt", regex, start, "s", "Before", "e", type};
}

// Each case goes through RecordOfRow once. The table covers a whole word, a first letter, an empty
// cell and an unknown page word, and lower-case "yes" and "at".
TEST(ScanModelGrid, CellsAreReadAsTyped)
{
    const struct {
        cSCANROW row;
        int pgtyp;
        bool isregex;
        int starthow;
        int fieldtype;
    } cases[] = {
        {Row("Last"), 2, false, 0, 0},       {Row("L"), 2, false, 0, 0},
        {Row(""), 0, false, 0, 0},           {Row("x"), 0, false, 0, 0},
        {Row("Additional", "yes"), 3, true, 0, 0}, {Row("First", "Yes", "at"), 0, true, 1, 0},
        {Row("Middle", "No", "At", "Filter only"), 1, false, 1, 1},
        {Row("End date previous month", "no", "After", "Date (dd.mm.[yy]yy)"), 6, false, 0, 2},
    };
    for (const auto& c : cases) {
        const cSCANRECORD r = RecordOfRow(c.row);
        EXPECT_EQ(r.pgtyp, c.pgtyp) << c.row[6];
        EXPECT_EQ(r.isregex, c.isregex) << c.row[8];
        EXPECT_EQ(r.starthow, c.starthow) << c.row[9];
        EXPECT_EQ(r.fieldtype, c.fieldtype) << c.row[13];
        EXPECT_EQ(r.id, 7);
        // Reading stops at the first character that does not belong to the number: "12,5" gives
        // 12, " 3.25x" gives 3.25, and the empty width gives 0.
        EXPECT_EQ(r.x, 12);
        EXPECT_EQ(r.y, 3.25);
        EXPECT_EQ(r.width, 0);
        EXPECT_EQ(r.height, 10);
        EXPECT_EQ(r.endhow, 1);
    }
    cSCANROW bad = Row("F");
    // The id is read more strictly than the sizes: "3a" does not give 3 but 0.
    bad[0] = "3a";
    EXPECT_EQ(RecordOfRow(bad).id, 0);

    // A read rule shown and stored again is the same rule.
    std::vector<cSCANPROFILE> profiles;
    ASSERT_TRUE(ReadScanProfiles(Data("invoice.xml"), profiles));
    for (const cSCANRECORD& r : profiles[1].records) {
        const cSCANRECORD back = RecordOfRow(RowOfRecord(r));
        // Both rules are compared as the XML they would be saved as, so a difference that reaches
        // the file makes the test fail.
        EXPECT_EQ(ScanModelXml({{"", {back}}}), ScanModelXml({{"", {r}}}));
    }
}

TEST(ScanModelEditor, NewIdsAndProfiles)
{
    cSCANMODELEDIT e;
    // A file that does not exist is not an unreadable one: the editor starts with a single profile
    // named "Profile #1".
    e.Open("/nonexistent/model.xml");
    EXPECT_FALSE(e.Unreadable);
    EXPECT_EQ(e.Alias, "Profile #1");
    EXPECT_EQ(e.NewRuleId(), 1);
    e.Grid = {Row("F"), Row("L")};
    // The grid now holds ids 3 and 7. The next id is one above the highest, 8, and gaps such as 4
    // are not filled.
    e.Grid[0][0] = "3";
    EXPECT_EQ(e.NewRuleId(), 8);
    EXPECT_EQ(e.NewRuleRow()[0], "8");
    // Adding a profile first stores the grid in the profile being left, hence the two records in
    // Profiles[0]. The new profile then becomes current, with one ready-made rule in its grid.
    e.AddProfile();
    ASSERT_EQ(e.Profiles.size(), 2u);
    EXPECT_EQ(e.Profiles[0].records.size(), 2u);
    EXPECT_EQ(e.Alias, "Profile #2");
    EXPECT_EQ(e.Current, 1);
    ASSERT_EQ(e.Grid.size(), 1u);
    EXPECT_EQ(e.Grid[0][5], "Source");
    EXPECT_EQ(e.Grid[0][6], "Additional");
    EXPECT_EQ(e.Grid[0][7], "SUPPLIER");
    EXPECT_TRUE(e.Modified);
    EXPECT_EQ(e.TabCaption(1), "2# Profile #2");

    // The first and last tab do not move past the ends; one tab is not dropped.
    EXPECT_FALSE(e.MoveProfile(cMOVE::Down));
    // The current profile is the second of two, so moving it down is refused, and moving it first
    // makes moving up impossible.
    ASSERT_TRUE(e.MoveProfile(cMOVE::First));
    EXPECT_EQ(e.Profiles[0].name, "Profile #2");
    EXPECT_FALSE(e.MoveProfile(cMOVE::Up));
    // The two profiles of the file are appended to the two present, and the last of the four
    // becomes current: index 3, with its name in Alias.
    ASSERT_TRUE(e.ImportProfiles(Data("invoice.xml")));
    EXPECT_EQ(e.Profiles.size(), 4u);
    EXPECT_EQ(e.Current, 3);
    EXPECT_EQ(e.Alias, G("Ωμέγα"));
    // Three drops take four profiles down to one; the fourth is refused because a model keeps at
    // least one profile.
    ASSERT_TRUE(e.DropProfile());
    ASSERT_TRUE(e.DropProfile());
    ASSERT_TRUE(e.DropProfile());
    EXPECT_FALSE(e.DropProfile());
    EXPECT_EQ(e.Profiles.size(), 1u);
}

TEST(ScanModelEditor, SavingWritesTheGridAndKeepsSaveOnFailure)
{
    ScratchFolder scratch;
    cSCANMODELEDIT e;
    e.Folder = scratch.Path();
    e.Open(scratch / "new.xml");
    // Open was given a path but FileName is still empty, so saving has to ask for a name.
    EXPECT_TRUE(e.NeedsSaveDialog());
    const std::string name = cSCANMODELEDIT::RandomFileName();
    EXPECT_EQ(name.substr(name.size() - 4), ".xml");
    e.Grid.push_back(Row("Last", "Yes"));
    // The blanks around the name are there to be trimmed; the file read back below has "Edited".
    e.Alias = "  Edited ";
    e.Modified = true;
    // A failed write says so and keeps Save enabled.
    EXPECT_NE(e.SaveTo(scratch / "none/m.xml"), 0u);
    EXPECT_TRUE(e.Modified);
    // A successful save clears Modified and sets FileName to the bare name without its folder,
    // after which no dialog is needed.
    ASSERT_EQ(e.SaveTo(scratch / "m.xml"), 0u);
    EXPECT_FALSE(e.Modified);
    EXPECT_EQ(e.FileName, "m.xml");
    EXPECT_FALSE(e.NeedsSaveDialog());
    std::vector<cSCANPROFILE> back;
    ASSERT_TRUE(ReadScanProfiles(scratch / "m.xml", back));
    ASSERT_EQ(back.size(), 1u);
    EXPECT_EQ(back[0].name, "Edited");
    ASSERT_EQ(back[0].records.size(), 1u);
    EXPECT_EQ(back[0].records[0].pgtyp, 2);
    EXPECT_TRUE(back[0].records[0].isregex);

    // A file that does not parse is reported and goes through the dialog.
    WriteFileText(scratch / "broken.xml", "<scan><profile");
    cSCANMODELEDIT b;
    b.Folder = scratch.Path();
    // The name is set here, so a missing name cannot be the reason for the dialog; the failed
    // parse is.
    b.FileName = "broken.xml";
    b.Open(scratch / "broken.xml");
    EXPECT_TRUE(b.Unreadable);
    EXPECT_TRUE(b.NeedsSaveDialog());
}

TEST(ScanModelEditor, FieldNamesOfTheFolder)
{
    // Four files try the folder scan: a.xml is a full model, b.XML has its extension in capitals,
    // c.xml does not parse and d.txt has another extension. Only the first two add fields.
    ScratchFolder scratch;
    std::filesystem::copy_file(Data("invoice.xml"), scratch / "a.xml");
    WriteFileText(scratch / "b.XML", "<scan><profile name='p'><rec><fieldname>source</fieldname></rec>"
                                     "<rec><fieldname>Zeta</fieldname></rec></profile></scan>");
    WriteFileText(scratch / "c.xml", "<scan");
    WriteFileText(scratch / "d.txt", "<scan><profile><rec><fieldname>TXT</fieldname></rec></profile></scan>");
    // Starts at 1 so that the 0 checked below must have been set by the call.
    platform::DWORD error = 1;
    const std::vector<cSCANFIELD> fields = LoadScanFields(scratch.Path(), error);
    EXPECT_EQ(error, 0u);
    // Eight fields come from a.xml and two from b.XML.
    EXPECT_EQ(fields.size(), 10u);
    EXPECT_EQ(fields.back().File, "b.XML");
    EXPECT_EQ(fields.back().Profile, "p");
    // Ten fields shrink to eight names: a name that occurs again is listed once, and "source" from
    // b.XML falls together with "Source".
    EXPECT_EQ(FieldNameList(fields),
              (std::vector<std::string>{"PAGE", "Source", "Supplier", "Zeta", G("ΑΡΙΘΜΟΣ"), G("Ημερομηνία"),
                                        G("Κωδ.καταστήματος"), G("ΣΥΝΟΛΟ")}));
}

// An entry that cannot be read (here a link that leads round in a loop)
// threw out of the gathering and ended the program.
TEST(ScanModelEditor, AnUnreadableEntryIsToldAndTheOthersAreRead)
{
    ScratchFolder scratch;
    std::filesystem::copy_file(Data("invoice.xml"), scratch / "a.xml");
    // The link names itself as its target, so following it never ends at a file.
    std::filesystem::create_symlink("loop.xml", scratch / "loop.xml");
    // This link points to a file that is not there, which gives error 2 in the message.
    std::filesystem::create_symlink(scratch / "nowhere.xml", scratch / "z.xml");
    platform::DWORD error = 1;
    std::vector<std::string> unreadable;
    const std::vector<cSCANFIELD> fields = LoadScanFields(scratch.Path(), error, &unreadable);
    EXPECT_EQ(error, 0u);
    // The eight fields are those of a.xml, so neither bad link stops the scan, and error stays 0
    // because the folder itself could be read.
    EXPECT_EQ(fields.size(), 8u);
    ASSERT_EQ(unreadable.size(), 2u);
    // A result of 0 from rfind with start 0 means the message begins with this text; the system's
    // wording after it is left open.
    EXPECT_EQ(unreadable[0].rfind("Could not read " + scratch / "loop.xml" + ", error ", 0), 0u) << unreadable[0];
    EXPECT_EQ(unreadable[1].rfind("Could not read " + scratch / "z.xml" + ", error 2: ", 0), 0u) << unreadable[1];
}

} // namespace
