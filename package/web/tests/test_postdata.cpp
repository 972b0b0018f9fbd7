// The wrapper's reading of form posts, the fields of its inner posts and
// its decision on the view's own navigation, as tables.
#include "package/web/postdata.h"

#include "platform/base/text.h"

#include <gtest/gtest.h>

#include <deque>
#include <string>
#include <vector>

namespace {

// Fields ended by the character 4, written with "|" for the test.
std::string Bars(std::string posted)
{
    for (char& c : posted)
        if (c == kFieldEnd)
            c = '|';
    return posted;
}

TEST(WebPostData, ReadPostedFieldsTable)
{
    struct Case {
        std::string body;
        const char* address; // null: none
        std::string posted;
        int prefix; // -1: left as it was
    };
    const std::vector<Case> cases = {
        {"XSB12=Save&name=A%20B", "http://h/p", "_TESK_URL_=http://h/p|XSB12=Save|name=A B|", 12},
        {"XSB12=Save&name=A%20B", nullptr, "XSB12=Save|name=A B|", 12},
        {"a=1&&b=2&", nullptr, "a=1|b=2|", -1},                         // empty fields vanish
        {"_tesk_url_=http://evil/&a=1", "http://h/", "_TESK_URL_=http://h/|a=1|", -1},
        {"xsb7=x&xsb9", nullptr, "xsb7=x|xsb9|", 9},                     // the last prefixed field counts
        {"XSBnine=x", nullptr, "XSBnine=x|", 0},                         // no number: 0
        {"XSB=x", nullptr, "XSB=x|", 0},
        {std::string("a=1\0&b=2", 8), nullptr, "a=1|", -1},             // a zero byte ends the post
        {"q=%C1%E2+%CE", nullptr, "q=" + platform::G("Αβ Ξ") + "|", -1},
        {"", "http://h/", "_TESK_URL_=http://h/|", -1},
        {"", nullptr, "", -1},
    };
    for (const auto& c : cases) {
        std::string posted = "old";
        int prefix = -1;
        const std::string address = c.address ? c.address : "";
        ReadPostedFields(c.body, c.address ? &address : nullptr, posted, prefix);
        EXPECT_EQ(Bars(posted), c.posted) << Bars(c.body);
        EXPECT_EQ(prefix, c.prefix) << Bars(c.body);
    }
}

TEST(WebPostData, InnerPostFieldsComeBackOut)
{
    std::string posted;
    int prefix = 0;
    const std::string address = "https://h/p?x=1";
    ReadPostedFields("XSB12=Save&name=A%20B&flag&empty=", &address, posted, prefix);
    std::deque<std::string> names{"old"}, values{"old"};
    PostedFieldsOf(posted, names, values);
    EXPECT_EQ(names, (std::deque<std::string>{"_TESK_URL_", "XSB12", "name", "flag", "empty"}));
    EXPECT_EQ(values, (std::deque<std::string>{"https://h/p?x=1", "Save", "A B", "", ""}));
}

TEST(WebPostData, InnerPostKeepsAValueThatBeginsWithEquals)
{
    std::deque<std::string> names, values;
    PostedFieldsOf(std::string("formula==A1+B1") + kFieldEnd + "k=a=b" + kFieldEnd, names, values);
    EXPECT_EQ(names, (std::deque<std::string>{"formula", "k"}));
    EXPECT_EQ(values, (std::deque<std::string>{"=A1+B1", "a=b"}));
}

TEST(WebPostData, NavigationDecisionTable)
{
    struct Case {
        bool posted, do_def_post, call_inner_post, do_def_action, cancelled;
    };
    const std::vector<Case> cases = {
        // A post: cancelled unless the view is to post it itself.
        {true, false, true, true, true},
        {true, false, false, true, true},
        {true, true, true, true, true},   // the wrapper posted it
        {true, true, false, true, false}, // the view posts it
        {true, true, false, false, false},
        // No post: DoDefAction decides.
        {false, false, true, true, false},
        {false, true, false, false, true},
        {false, false, false, false, true},
    };
    for (const auto& c : cases)
        EXPECT_EQ(NavigationCancelled(c.posted, c.do_def_post, c.call_inner_post, c.do_def_action), c.cancelled)
            << c.posted << c.do_def_post << c.call_inner_post << c.do_def_action;
}

} // namespace
