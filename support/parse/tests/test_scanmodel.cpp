// Scan model files read into profiles and field rules.
#include "support/parse/scanmodel.h"

#include "platform/base/text.h"
#include "platform/tests/scratch.h"

#include <gtest/gtest.h>

#include <cstdlib>

using platform::G;

namespace {

std::string Data(const std::string& name)
{
    const char* dir = std::getenv("ORVIK_TEST_DATA");
    return std::string(dir ? dir : ".") + "/" + name;
}

std::vector<std::int32_t> Ids(const cSCANPROFILE& p)
{
    std::vector<std::int32_t> ids;
    for (const cSCANRECORD& r : p.records)
        ids.push_back(r.id);
    return ids;
}

TEST(ScanModel, MissingAndRepeatedIdsBecomeUnique)
{
    std::vector<cSCANPROFILE> profiles;
    ASSERT_TRUE(ReadScanProfiles(Data("ids.xml"), profiles));
    ASSERT_EQ(profiles.size(), 3u);
    EXPECT_EQ(Ids(profiles[0]), (std::vector<std::int32_t>{1, 2, 3}));
    EXPECT_EQ(Ids(profiles[1]), (std::vector<std::int32_t>{1, 2, 3}));
    // Each repaired id is the largest read so far plus one.
    EXPECT_EQ(Ids(profiles[2]), (std::vector<std::int32_t>{1, 5, 6, 7, 2}));
    EXPECT_EQ(profiles[2].records[3].fieldname, "d");
}

TEST(ScanModel, FieldsAndTheirConversions)
{
    std::vector<cSCANPROFILE> profiles = {cSCANPROFILE{"left over", {}}};
    ASSERT_TRUE(ReadScanProfiles(Data("fields.xml"), profiles));
    ASSERT_EQ(profiles.size(), 2u);
    const cSCANPROFILE& p = profiles[0];
    EXPECT_EQ(p.name, G("Τιμολόγιο προμηθευτή"));
    ASSERT_EQ(p.records.size(), 3u);

    const cSCANRECORD& r = p.records[0];
    EXPECT_TRUE(r.isregex);
    EXPECT_FALSE(r.Matched);
    EXPECT_EQ(r.id, 3);
    EXPECT_EQ(r.starthow, 1);
    EXPECT_EQ(r.endhow, 0);
    EXPECT_EQ(r.fieldtype, 2);
    EXPECT_EQ(r.pgtyp, 2);
    EXPECT_DOUBLE_EQ(r.x, 12.5);
    EXPECT_DOUBLE_EQ(r.y, 700.25);
    EXPECT_DOUBLE_EQ(r.width, -3);
    EXPECT_DOUBLE_EQ(r.height, 0);
    EXPECT_EQ(r.fieldname, G("Ημερομηνία"));
    EXPECT_EQ(r.filterstr, "[0-9]{2}\\.[0-9]{2}\\.[0-9]{4}");
    EXPECT_EQ(r.startstr, G("Ημ/νία:"));
    // The XML reader's default drops text that is only white space.
    EXPECT_EQ(r.endstr, "");

    // "yes" is no number: a plain filter; no pgtyp: a first-page rule.
    EXPECT_FALSE(p.records[1].isregex);
    EXPECT_EQ(p.records[1].pgtyp, 0);
    EXPECT_EQ(p.records[1].fieldname, G("ΑΦΜ"));
    EXPECT_EQ(p.records[1].id, 4);
    // A number kept in a byte; a type that is no number reads 0.
    EXPECT_EQ(p.records[2].pgtyp, 3);
    EXPECT_EQ(p.records[2].fieldtype, 0);

    EXPECT_EQ(profiles[1].name, "");
    EXPECT_TRUE(profiles[1].records.empty());
}

TEST(ScanModel, ARootWithoutProfilesReadsEmpty)
{
    std::vector<cSCANPROFILE> profiles = {cSCANPROFILE{}};
    EXPECT_TRUE(ReadScanProfiles(Data("noprofile.xml"), profiles));
    EXPECT_TRUE(profiles.empty());
}

TEST(ScanModel, MissingOrBrokenFilesDoNotRead)
{
    ScratchFolder scratch;
    WriteFileText(scratch / "empty.xml", "");
    WriteFileText(scratch / "text.xml", "<?xml version=\"1.0\"?><!-- only a comment -->");
    for (const std::string& path :
         {Data("missing.xml"), Data("broken.xml"), scratch / "empty.xml", scratch / "text.xml", scratch.Path()}) {
        std::vector<cSCANPROFILE> profiles = {cSCANPROFILE{}};
        EXPECT_FALSE(ReadScanProfiles(path, profiles)) << path;
        EXPECT_TRUE(profiles.empty()) << path;
    }
}

TEST(ScanModel, IdsNearTheLargestIntStayUnique)
{
    const std::string xml = "<m><profile><rec><id>2147483647</id></rec><rec/><rec/></profile></m>";
    std::vector<cSCANPROFILE> profiles;
    ASSERT_TRUE(ReadScanProfilesXml(xml.data(), xml.size(), profiles));
    EXPECT_EQ(Ids(profiles[0]), (std::vector<std::int32_t>{2147483647, 1, 2}));
}

} // namespace
