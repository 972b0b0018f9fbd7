// The plain-text copy of the e-mail body, case by case.
#include "dbprocessor/mail/htmltotext.h"

#include <gtest/gtest.h>

namespace {

struct Case {
    const char* what;
    // A std::string rather than a char pointer, so that a case can carry a NUL byte. That case
    // passes its length, 3, because the literal would otherwise end at the NUL.
    std::string html;
    std::string text;
};

} // namespace

TEST(HtmlToText, CaseTable)
{
    // Expected texts follow from a few rules: an opening p gives one line break and a closing one
    // two, and a tag ends at the first ">" whatever surrounds it. So in "x<!-- a > b -->c" the tag
    // is "<!-- a >" and " b -->c" is text. A tag's name ends at a space but not at a TAB, so
    // "<p\tclass=x>" is no paragraph and gives no break, while its "</p>" still gives two.
    const Case cases[] = {
        {"paragraph", "<p>Hello</p>", "\r\nHello\r\n\r\n"},
        {"tags of neither list leave no trace", "<b>bold</b> <i>x</i>", "bold x"},
        {"runs of white space fold", "a  \t\r\n b\n\nc", "a b c"},
        {"no white space at the start", "  \r\n\tx", "x"},
        {"no white space after a line break", "<br>  y", "\r\ny"},
        {"br forms", "a<br>b<br/>c<br />d</br>e", "a\r\nb\r\nc\r\nd\r\ne"},
        {"upper-case tags", "<P>X</P><BR>", "\r\nX\r\n\r\n\r\n"},
        {"headings, tables and rows", "<h1>T</h1><table><tr>r</tr></table>",
         "\r\nT\r\n\r\n\r\n\r\nr\r\n\r\n\r\n\r\n"},
        {"h7 is no heading", "<h7>x</h7>", "x"},
        {"text before body goes", "<html><head><title>Title</title></head><body>Body", "Body"},
        {"end tag body changes nothing", "<body>in</body> after", "in after"},
        {"style content dropped", "<style>p { color: red }</style>", ""},
        {"script content dropped", "a<script>var x = 1;</script>", "a"},
        {"noscript and object content dropped", "<noscript>n</noscript><object>o</object>", ""},
        {"text after the end of style is kept", "<style>.x{}</style>kept<b>!</b>", "kept!"},
        {"text after the end of script is kept", "<script>s()</script> tail", "tail"},
        {"entities pass", "&amp; &nbsp;x", "&amp; &nbsp;x"},
        {"unclosed angle bracket swallows the rest", "a <b c d e", "a "},
        {"comment with a closing bracket", "x<!-- a > b -->c", "x b -->c"},
        {"attributes are not read", "<p class=\"x y\">z</p>", "\r\nz\r\n\r\n"},
        {"a > inside an attribute ends the tag", "<a title=\"1>2\">t</a>", "2\">t"},
        {"a TAB after the name joins it", "<p\tclass=x>y</p>", "y\r\n\r\n"},
        {"bytes of 128 and above pass", "<p>\xCE\x91\xCE\xB2\xE2\x82\xAC</p>", "\r\n\xCE\x91\xCE\xB2\xE2\x82\xAC\r\n\r\n"},
        {"stops at a NUL byte", std::string("a\0b", 3), "a"},
        {"not trimmed at the end", "x ", "x "},
    };
    for (const Case& c : cases) {
        // The old content shows that the output is replaced, not appended to, also where the
        // result is empty.
        std::string text = "old";
        HtmlToText(c.html, text);
        EXPECT_EQ(text, c.text) << c.what;
    }
}

TEST(HtmlToText, TextAfterTheEndOfAStyleIsKept)
{
    // The name of the latest tag is still "style" after its end tag; only
    // the element's own content is left out.
    std::string text;
    HtmlToText("<body><style>p { margin: 0 }</style>Dear customer,<br>thank you.</body>", text);
    EXPECT_EQ(text, "Dear customer,\r\nthank you.");
}
