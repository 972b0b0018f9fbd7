// How the mail settings are read: the relay and the address lists.
#include "support/net/mailsettings.h"

#include <gtest/gtest.h>

namespace {

// Any port text that is not wholly a number in range falls back to 25: "smtp", "587x", "0" and
// "70000" all do. A second colon ends the port, so "host:26:extra" gives 26.
TEST(MailSettings, RelayHostAndPort)
{
    struct Case {
        const char* text;
        const char* host;
        unsigned port;
    } cases[] = {
        {"mail.example.com:587", "mail.example.com", 587},
        {"mail.example.com", "mail.example.com", 25},
        {"mail.example.com:", "mail.example.com", 25},
        {"mail.example.com:smtp", "mail.example.com", 25},
        {"mail.example.com:587x", "mail.example.com", 25},
        {"mail.example.com:0", "mail.example.com", 25},
        {"mail.example.com:70000", "mail.example.com", 25},
        {":587", "", 587},
        {"", "", 25},
        {"host:26:extra", "host", 26},
    };
    for (const Case& c : cases) {
        // Starting values that no case expects, so an output left unset shows up as a failure.
        std::string host = "x";
        unsigned port = 1;
        SplitSmtpHostPort(c.text, host, port);
        EXPECT_EQ(host, c.host) << c.text;
        EXPECT_EQ(port, c.port) << c.text;
    }
}

TEST(MailSettings, AddressLists)
{
    // Pieces are trimmed and empty ones dropped: the lone tab between two semicolons yields no
    // entry.
    EXPECT_EQ(SplitAddressList(" a@x.gr ;b@y.gr;;\t;c@z.gr\r\n"),
              (std::vector<std::string>{"a@x.gr", "b@y.gr", "c@z.gr"}));
    EXPECT_TRUE(SplitAddressList("").empty());
    EXPECT_TRUE(SplitAddressList(" ; ;").empty());
}

} // namespace
