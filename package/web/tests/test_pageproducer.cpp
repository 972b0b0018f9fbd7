// The page producer: tags replaced through the handler, kinds and
// parameters, the document from lines or from a file.
#include "package/web/pageproducer.h"

#include "platform/tests/scratch.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace {

// The handler gets references to locals of ContentFromString, so each call is copied to be checked
// afterwards.
struct Seen {
    TTag tag;
    std::string name;
    TTagParams params;
};

TEST(PageProducer, TagsAreReplacedThroughTheHandler)
{
    TPageProducer producer;
    std::vector<Seen> seen;
    producer.OnHTMLTag = [&](TPageProducer* sender, TTag tag, const std::string& name, const TTagParams& params,
                             std::string& replace) {
        EXPECT_EQ(sender, &producer);
        EXPECT_EQ(replace, "");
        seen.push_back({tag, name, params});
        if (name == "Name")
            replace = "Maria";
        else if (name == "link")
            replace = "<a href=\"" + params.at(0).second + "\">go</a>";
    };
    producer.HTMLDoc.Add("<p>Dear <#Name>,</p>");
    producer.HTMLDoc.Add("<#link href=\"https://h/a b\" target=_top><#Unknown x>");
    // The unknown tag leaves nothing, as the handler sets no text for it, but the line's CR LF
    // stays.
    EXPECT_EQ(producer.Content(), "<p>Dear Maria,</p>\r\n<a href=\"https://h/a b\">go</a>\r\n");
    // ASSERT and not EXPECT: with fewer entries the indexing below would run past the end.
    ASSERT_EQ(seen.size(), 3u);
    // The tag is written "link", so this also checks that the kind ignores letter case.
    EXPECT_EQ(seen[1].tag, tgLink);
    EXPECT_EQ(seen[1].params, (TTagParams{{"href", "https://h/a b"}, {"target", "_top"}}));
    EXPECT_EQ(seen[2].tag, tgCustom);
    EXPECT_EQ(seen[2].params, (TTagParams{{"x", ""}}));
}

TEST(PageProducer, DocumentsTable)
{
    struct Case {
        std::string document;
        std::string content;
    };
    // The handler below returns the name in brackets, so each result shows which tags were found
    // and how their names were read. "<#>" is a tag with an empty name. In the case with the open
    // quote, the ">" has already closed the tag, so only the parameter's value is affected.
    const std::vector<Case> cases = {
        {"plain <b>html</b>", "plain <b>html</b>"},
        {"<#IMAGE src=a.png>", "[IMAGE]"},
        {"<#table><#IMAGEMAP><#object><#Embed>", "[table][IMAGEMAP][object][Embed]"},
        {"open <#tag without end", "open <#tag without end"},
        {"<#a><#b", "[a]<#b"},
        {"<#>", "[]"},
        {"<#x q=\"unterminated>", "[x]"},
        {"", ""},
    };
    TPageProducer producer;
    producer.OnHTMLTag = [](TPageProducer*, TTag, const std::string& name, const TTagParams&, std::string& replace) {
        replace = "[" + name + "]";
    };
    for (const auto& c : cases)
        EXPECT_EQ(producer.ContentFromString(c.document), c.content) << c.document;
    // Without a handler tags vanish.
    TPageProducer bare;
    EXPECT_EQ(bare.ContentFromString("a<#b>c"), "ac");
}

TEST(PageProducer, DocumentFromTheFileWhenThereAreNoLines)
{
    ScratchFolder scratch;
    WriteFileText(scratch / "page.htm", "<h1><#Title></h1>");
    TPageProducer producer;
    producer.OnHTMLTag = [](TPageProducer*, TTag, const std::string&, const TTagParams&, std::string& replace) {
        replace = "T";
    };
    producer.HTMLFile = scratch / "page.htm";
    // The file's text is used as read: no CR LF is added, unlike for the lines.
    EXPECT_EQ(producer.Content(), "<h1>T</h1>");
    // HTMLFile is still set here; a single line is enough to take precedence over it.
    producer.HTMLDoc.Add("lines first");
    EXPECT_EQ(producer.Content(), "lines first\r\n");
    // Without this the lines would be used and the missing file never tried.
    producer.HTMLDoc.Clear();
    producer.HTMLFile = scratch / "missing.htm";
    EXPECT_EQ(producer.Content(), "");
}

} // namespace
