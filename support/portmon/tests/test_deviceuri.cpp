// The device URI and a job's note as the listener will read them: what a
// queue administrator may write, and everything the listener would read
// otherwise than meant, refused with a reason.
#include "support/portmon/deviceuri.h"

#include "platform/base/text.h"

#include <gtest/gtest.h>

#include <string>

using platform::G;

// Each row is parsed and compared field by field. Where the URI has no port, kListenerPort is
// expected.
TEST(CaptureUri, UrisThatNameAListenerAndADefinition)
{
    struct Case {
        const char* uri;
        const char* host;
        int port;
        std::string alias;
        std::string action;
    };
    // The scheme matches in either case. Escapes are decoded after the URI is split at its raw
    // marks: "%2F" ends up as a "/" within the alias, and "My%20Invoices#Copy%20%235" splits at
    // the raw "#" into "My Invoices" and "Copy #5". Escaped UTF-8 arrives as Greek code page text,
    // hence G() around the expected alias.
    const Case cases[] = {
        {"orviktcpw://127.0.0.1:20004/INVOICES", "127.0.0.1", 20004, "INVOICES", ""},
        {"orviktcpw://print-host.example_lan/INVOICES", "print-host.example_lan", kListenerPort, "INVOICES", ""},
        {"ORVIKTCPW://h:1/a", "h", 1, "a", ""},
        {"orviktcpw://h:65535/INVOICES#Copy", "h", 65535, "INVOICES", "Copy"},
        {"orviktcpw://h/My%20Invoices#Copy%20%235", "h", kListenerPort, "My Invoices", "Copy #5"},
        {"orviktcpw://h/%CE%94%CE%B5%CE%BB%CF%84%CE%AF%CE%B1#Receipt", "h", kListenerPort, G("Δελτία"), "Receipt"},
        {"orviktcpw://h/a%2Fb", "h", kListenerPort, "a/b", ""},
        {"orviktcpw://h/x!y#a@b", "h", kListenerPort, "x!y", "a@b"},
    };
    for (const auto& c : cases) {
        TCaptureUri uri;
        std::string why;
        // An assertion rather than an expectation: after a failed parse the fields below would say
        // nothing.
        ASSERT_TRUE(ParseCaptureUri(c.uri, uri, why)) << c.uri << ": " << why;
        EXPECT_EQ(uri.Host, c.host) << c.uri;
        EXPECT_EQ(uri.Port, c.port) << c.uri;
        EXPECT_EQ(uri.Alias, c.alias) << c.uri;
        EXPECT_EQ(uri.Action, c.action) << c.uri;
    }
}

// A refusal has to do two things: give a reason that contains the expected words, and leave the
// caller's TCaptureUri as it was.
TEST(CaptureUri, AnythingElseIsRefusedWithItsReason)
{
    struct Case {
        std::string uri;
        const char* reason; // a part of the reason
    };
    // Several rows sit just past a limit: the host of "h" and 253 more letters is 254 long, port
    // 65536 is one too high, and 44 letters are one more than the 43 bytes allowed. Forty letters
    // with "#Copy" make 45, so the action counts towards the limit too. "%E4%B8%AD" is sound UTF-8
    // for a character that code page 1253 lacks, while "%CE" is only the first half of a
    // character; both give the same reason. Raw and escaped forms of ":" and of a leading "!" are
    // refused alike.
    const Case cases[] = {
        {"", "does not begin with orviktcpw://"},
        {"socket://127.0.0.1:9100", "does not begin with orviktcpw://"},
        {"orviktcpw:/h/A", "does not begin with orviktcpw://"},
        {"orviktcpw://", "does not begin with orviktcpw://"},
        {"orviktcpw:///A", "names no host"},
        {"orviktcpw://:20004/A", "names no host"},
        {"orviktcpw://user:secret@h/A", "user name"},
        {"orviktcpw://[::1]:20004/A", "IPv6"},
        {"orviktcpw://h%41/A", "host name holds \"%\""},
        {"orviktcpw://h" + std::string(253, 'x') + "/A", "longer than 253"},
        {"orviktcpw://h:/A", "port"},
        {"orviktcpw://h:0/A", "port"},
        {"orviktcpw://h:65536/A", "port"},
        {"orviktcpw://h:+80/A", "port"},
        {"orviktcpw://h:20004x/A", "port"},
        {"orviktcpw://h:000020004/A", "port"},
        {"orviktcpw://h:20004", "names no document definition"},
        {"orviktcpw://h:20004/", "names no document definition"},
        {"orviktcpw://h:20004/#Copy", "names no document definition"},
        {"orviktcpw://h/A/B", "more than one path part"},
        {"orviktcpw://h/A/", "more than one path part"},
        {"orviktcpw://h/A?x=1", "query"},
        {"orviktcpw://h/A#Copy?x=1", "query"},
        {"orviktcpw://h/A#", "nothing follows"},
        {"orviktcpw://h/A#Copy#5", "\"#\" or \"/\""},
        {"orviktcpw://h/My Invoices", "holds the byte 0x20"},
        {"orviktcpw://h/A%2", "not followed by two hexadecimal digits"},
        {"orviktcpw://h/A%G1", "not followed by two hexadecimal digits"},
        {"orviktcpw://h/%E4%B8%AD", "code page (1253)"},
        {"orviktcpw://h/%CE", "code page (1253)"},
        {"orviktcpw://h/A%0AB", "control character"},
        {"orviktcpw://h/A#B%7F", "control character"},
        {"orviktcpw://h/A:B", "\":\""},
        {"orviktcpw://h/A%3AB", "\":\""},
        {"orviktcpw://h/A#Co:py", "\":\""},
        {"orviktcpw://h/A%23B", "\"#\""},
        {"orviktcpw://h/!A", "begins with \"!\""},
        {"orviktcpw://h/%21A", "begins with \"!\""},
        {"orviktcpw://h/" + std::string(40, 'A') + "#Copy", "longer than the 43 bytes"},
        {"orviktcpw://h/" + std::string(44, 'A'), "longer than the 43 bytes"},
    };
    for (const auto& c : cases) {
        TCaptureUri uri;
        // A marker value; if the parser filled the host before it found the error, the check below
        // would see it.
        uri.Host = "unchanged";
        std::string why;
        EXPECT_FALSE(ParseCaptureUri(c.uri, uri, why)) << c.uri;
        EXPECT_NE(why.find(c.reason), std::string::npos) << c.uri << ": " << why;
        EXPECT_EQ(uri.Host, "unchanged") << c.uri;
    }
    // The longest text the listener reads whole is taken.
    TCaptureUri uri;
    std::string why;
    // The accepted side of the limit: 43 letters pass here, where the table above refuses 44.
    EXPECT_TRUE(ParseCaptureUri("orviktcpw://h/" + std::string(43, 'A'), uri, why)) << why;
}

// The address is host, ":" and port. The first URI names no port, so the 20004 expected here is
// the value of kListenerPort. The same uri object is parsed into twice, so the second parse must
// replace both host and port.
TEST(CaptureUri, TheListenerAddressAsTheSpoolerClientTakesIt)
{
    TCaptureUri uri;
    std::string why;
    ASSERT_TRUE(ParseCaptureUri("orviktcpw://10.0.0.7/A", uri, why));
    EXPECT_EQ(ListenerAddress(uri), "10.0.0.7:20004");
    ASSERT_TRUE(ParseCaptureUri("orviktcpw://host:4711/A", uri, why));
    EXPECT_EQ(ListenerAddress(uri), "host:4711");
}

// Notes come in as UTF-8 and are handed on in the Greek code page. A refused note leaves the
// output string alone.
TEST(JobNote, NotesThatTheListenerStoresWhole)
{
    struct Case {
        std::string utf8;
        bool ok;
        std::string note;
        const char* reason;
    };
    // The ":" is refused because it separates the note from the rest of the job text. The last two
    // rows fail for different causes with one reason: the first is a valid character outside code
    // page 1253, the second holds the byte 0xFF, which UTF-8 never uses.
    const Case cases[] = {
        {"INV-0005.pdf", true, "INV-0005.pdf", ""},
        {"", true, "", ""},
        {"Τιμολόγιο 5.pdf", true, G("Τιμολόγιο 5.pdf"), ""},
        {"a:b", false, "", "\":\""},
        {"a\tb", false, "", "control character"},
        {"\xE4\xB8\xAD", false, "", "code page (1253)"},
        {"a\xFF", false, "", "code page (1253)"},
    };
    for (const auto& c : cases) {
        // The marker shows whether a refused row wrote to the output.
        std::string note = "unchanged", why;
        EXPECT_EQ(ReadJobNote(c.utf8, note, why), c.ok) << c.utf8;
        EXPECT_EQ(note, c.ok ? c.note : "unchanged") << c.utf8;
        EXPECT_NE(why.find(c.reason), std::string::npos) << c.utf8 << ": " << why;
    }
}

// Builds the text up part by part: the alias alone, then ":" and the note, then "#" and the action
// between the two.
TEST(JobText, DefinitionActionAndNoteWithinWhatTheListenerReads)
{
    TCaptureUri uri;
    uri.Alias = "INVOICES";
    std::string text, why;
    ASSERT_TRUE(MakeJobText(uri, "", text, why));
    EXPECT_EQ(text, "INVOICES");
    ASSERT_TRUE(MakeJobText(uri, "INV-5.pdf", text, why));
    EXPECT_EQ(text, "INVOICES:INV-5.pdf");
    uri.Action = "Copy #5";
    ASSERT_TRUE(MakeJobText(uri, "INV-5.pdf", text, why));
    EXPECT_EQ(text, "INVOICES#Copy #5:INV-5.pdf");

    // 43 bytes reach the listener whole; one more would run into the
    // header's numbers.
    const std::string note43 = std::string(43 - text.size() + 9, 'n');
    // The text so far has 26 bytes, 9 of them the note "INV-5.pdf". Taking the old note out and
    // filling up gives 43 - 26 + 9 = 26 letters, and the 17 bytes before the note bring the total
    // to exactly 43.
    ASSERT_TRUE(MakeJobText(uri, note43, text, why)) << why;
    EXPECT_EQ(text.size(), kJobTextLimit);
    text = "unchanged";
    // One letter more makes 44 bytes; the call must fail without touching the text.
    EXPECT_FALSE(MakeJobText(uri, note43 + "n", text, why));
    EXPECT_EQ(text, "unchanged");
    EXPECT_NE(why.find("(alias, print action, note) is longer than the 43 bytes"), std::string::npos) << why;
}
