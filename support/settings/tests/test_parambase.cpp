/*
 * Checks how cPARAMBASE2 obtains its root node and how the XmlSet helpers write below it. An empty
 * path gives a fresh document, while an existing file is parsed and its root compared with the
 * requested name, an empty name accepting whatever root is there. Current() then supplies the node
 * that the setters change.
 */
#include "platform/tests/scratch.h"
#include "platform/base/text.h"
#include "support/settings/parambase.h"
#include "support/text/widetext.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <sstream>

namespace fs = std::filesystem;
using platform::G;

namespace {

std::u16string wide(const fs::path& p)
{
    // Each byte becomes one UTF-16 unit without decoding, so the result names the same file only
    // for an ASCII path.
    std::string s = p.string();
    return std::u16string(s.begin(), s.end());
}

} // namespace

TEST(ParamBase, NewDocumentHasDeclarationAndRoot)
{
    cPARAMBASE2 p(u"", "");
    ASSERT_TRUE(p.Current());
    EXPECT_STREQ(p.Current().name(), "root");
    std::ostringstream os;
    p.Document().save(os, "", pugi::format_raw);
    EXPECT_EQ(os.str(), "<?xml version=\"1.0\" encoding=\"UTF-8\"?><root/>");
}

TEST(ParamBase, LoadsByRootNameAndKeepsTheParseError)
{
    ScratchFolder scratch;
    const fs::path d = scratch.Path();
    std::ofstream(d / "good.xml") << "<?xml version=\"1.0\"?><settings><Port>20100</Port></settings>";
    std::ofstream(d / "bad.xml") << "<settings><Port>1</settings>";

    cPARAMBASE2 any(wide(d / "good.xml"), "");
    ASSERT_TRUE(any.Current());
    EXPECT_STREQ(any.Current().name(), "settings");
    EXPECT_EQ(cWIDE(any.Current().child("Port")).AsInt(0), 20100);

    // A well-formed file with a different root leaves Current() empty but sets no error; a broken
    // file sets one.
    cPARAMBASE2 other(wide(d / "good.xml"), "config");
    EXPECT_FALSE(other.Current());
    EXPECT_TRUE(other.LoadError().empty());

    cPARAMBASE2 bad(wide(d / "bad.xml"), "settings");
    EXPECT_FALSE(bad.Current());
    EXPECT_FALSE(bad.LoadError().empty());

    // A path that does not exist counts as a new document under the requested name.
    cPARAMBASE2 missing(wide(d / "missing.xml"), "settings");
    ASSERT_TRUE(missing.Current());
    EXPECT_STREQ(missing.Current().name(), "settings");
    fs::remove_all(d);
}

TEST(ParamBase, SettersReplaceAndPrefixDigitNames)
{
    cPARAMBASE2 p(u"", "model");
    pugi::xml_node root = p.Current();
    // An XML name cannot begin with a digit, hence the underscore in front.
    XmlSetInt(root, "1st", 5);
    EXPECT_EQ(cWIDE(root.child("_1st")).AsInt(0), 5);

    XmlSetText(root, "Name", "a");
    XmlSetText(root, "Name", "b");
    EXPECT_EQ(std::distance(root.children("Name").begin(), root.children("Name").end()), 1);
    EXPECT_EQ(cWIDE(root.child("Name")).AsAnsi(), "b");

    root.append_child("Twin");
    root.append_child("Twin");
    // Both existing nodes take the value; no third one is needed.
    XmlSetBool(root, "Twin", true);
    for (pugi::xml_node t : root.children("Twin"))
        EXPECT_STREQ(t.child_value(), "1");

    XmlSetDouble(root, "Ratio", 1.5);
    EXPECT_STREQ(root.child("Ratio").child_value(), "1.500000");

    XmlSetText(root, "Greek", G("Καλημέρα"));
    EXPECT_STREQ(root.child("Greek").child_value(), "Καλημέρα");
    EXPECT_EQ(cWIDE(root.child("Greek")).AsAnsi(), G("Καλημέρα"));

    XmlSetText(root, "", "ignored");
    EXPECT_FALSE(root.child(""));
}
