// Mail through the SMTP sink of the test services.
#include "platform/net/smtp.h"
#include "platform/tests/mailsink.h"
#include "platform/tests/scratch.h"

#include <gtest/gtest.h>

#include <sys/socket.h>
#include <netinet/in.h>
#include <unistd.h>

using namespace platform;

namespace {

SmtpMessage Notice(const std::string& to = "clerk@example.com")
{
    SmtpMessage m;
    m.From = "orvik@example.com";
    m.To = {to};
    m.Subject = "Your query is ready";
    m.Parts.push_back({"text/plain; charset=UTF-8", "Your query with Id=7 is ready!\n\n", ""});
    return m;
}

TEST(Smtp, MessageWithTextAndAttachment)
{
    ScratchFolder scratch;
    std::string pdf = "%PDF-1.4\n";
    for (int i = 0; i < 256; ++i)
        pdf += static_cast<char>(i);
    WriteFileText(scratch / "12_345.pdf", pdf);

    const std::string clerk = UniqueAddress("clerk"), boss = UniqueAddress("boss"), audit = UniqueAddress("audit");
    SmtpMessage m = Notice(clerk);
    m.Cc = {boss};
    m.Bcc = {audit};
    m.Subject = "Τιμολόγιο 12 — ready";
    m.Parts = {{"text/plain; charset=UTF-8", "Γεια σας, line one\r\nline two with = sign\r\n", ""},
               {"text/html", "<p>hello</p>", ""},
               {"application/pdf", "", scratch / "12_345.pdf"}};

    SmtpClient client("127.0.0.1", SmtpSinkPort());
    EXPECT_FALSE(client.Connected());
    ASSERT_TRUE(client.Send(m)) << client.ErrorText();
    EXPECT_TRUE(client.Connected());

    const std::vector<std::string> kept = SinkMessagesTo(audit, 1);
    ASSERT_EQ(kept.size(), 1u);
    const std::string envelope = ReadFileText(kept[0] + ".json");
    EXPECT_NE(envelope.find("\"mail_from\": \"orvik@example.com\""), std::string::npos) << envelope;
    for (const std::string& rcpt : {clerk, boss, audit})
        EXPECT_NE(envelope.find(rcpt), std::string::npos) << rcpt << " in " << envelope;

    const std::string eml = ReadFileText(kept[0] + ".eml");
    std::string headers, body;
    mailtest::SplitHeaders(eml, headers, body);
    EXPECT_EQ(mailtest::Header(headers, "From"), "orvik@example.com");
    EXPECT_EQ(mailtest::Header(headers, "To"), clerk);
    EXPECT_EQ(mailtest::Header(headers, "Cc"), boss);
    EXPECT_EQ(mailtest::Header(headers, "Bcc"), "") << "blind copies stay out of the headers";
    EXPECT_EQ(mailtest::DecodeWords(mailtest::Header(headers, "Subject")), "Τιμολόγιο 12 — ready");
    EXPECT_NE(mailtest::Header(headers, "Date"), "");
    EXPECT_NE(mailtest::Header(headers, "Message-ID"), "");

    const std::vector<mailtest::Part> parts = mailtest::Parts(eml);
    ASSERT_EQ(parts.size(), 3u);
    EXPECT_EQ(mailtest::Header(parts[0].Headers, "Content-Type"), "text/plain; charset=UTF-8");
    EXPECT_EQ(parts[0].Body, "Γεια σας, line one\r\nline two with = sign\r\n");
    EXPECT_EQ(parts[1].Body, "<p>hello</p>");
    EXPECT_EQ(mailtest::Header(parts[2].Headers, "Content-Type"), "application/pdf");
    EXPECT_NE(mailtest::Header(parts[2].Headers, "Content-Disposition").find("12_345.pdf"), std::string::npos);
    EXPECT_EQ(parts[2].Body, pdf);

    // The kept connection serves the next message.
    ASSERT_TRUE(client.Send(Notice(clerk))) << client.ErrorText();
    EXPECT_EQ(SinkMessagesTo(clerk, 2).size(), 2u);
}

TEST(Smtp, RefusedBeforeAnythingIsSent)
{
    ScratchFolder scratch;
    struct Case {
        const char* what;
        void (*change)(SmtpMessage&);
    } cases[] = {
        {"no sender", [](SmtpMessage& m) { m.From.clear(); }},
        {"no recipient", [](SmtpMessage& m) { m.To.clear(); }},
        {"line break in a recipient", [](SmtpMessage& m) { m.To = {"a@example.com\r\nRCPT TO:<x@evil>"}; }},
        {"angle bracket in a copy", [](SmtpMessage& m) { m.Cc = {"a@example.com>,<x@evil"}; }},
        {"blank in a blind copy", [](SmtpMessage& m) { m.Bcc = {"a @example.com"}; }},
        {"line break in the sender", [](SmtpMessage& m) { m.From = "a@example.com\nBcc: x@evil"; }},
        {"line break in the subject", [](SmtpMessage& m) { m.Subject = "hi\r\nBcc: x@evil"; }},
        {"no part", [](SmtpMessage& m) { m.Parts.clear(); }},
        {"missing attachment", [](SmtpMessage& m) { m.Parts.push_back({"application/pdf", "", "/no/such.pdf"}); }},
    };
    const std::string clerk = UniqueAddress("clerk");
    SmtpClient client("127.0.0.1", SmtpSinkPort());
    for (const Case& c : cases) {
        SmtpMessage m = Notice(clerk);
        c.change(m);
        EXPECT_FALSE(client.Send(m)) << c.what;
        EXPECT_NE(client.ErrorText(), "") << c.what;
    }
    // The sink got none of them (a correct one afterwards shows it is there).
    ASSERT_TRUE(client.Send(Notice(clerk))) << client.ErrorText();
    EXPECT_EQ(SinkMessagesTo(clerk, 1).size(), 1u);
    EXPECT_EQ(SinkMessagesTo(clerk, 2, 500).size(), 1u);
}

TEST(Smtp, RelayThatIsNotThere)
{
    // A port that was free a moment ago.
    int s = socket(AF_INET, SOCK_STREAM, 0);
    sockaddr_in addr{};
    addr.sin_family = AF_INET;
    addr.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    ASSERT_EQ(bind(s, reinterpret_cast<sockaddr*>(&addr), sizeof addr), 0);
    socklen_t len = sizeof addr;
    getsockname(s, reinterpret_cast<sockaddr*>(&addr), &len);
    close(s);

    SmtpClient client("127.0.0.1", ntohs(addr.sin_port));
    EXPECT_FALSE(client.Send(Notice()));
    EXPECT_FALSE(client.Connected());
    EXPECT_NE(client.ErrorText(), "");
}

} // namespace
