// The SMTP client against the mail sinks of the test services: a message
// with a body in two forms and a PDF attached, taken apart as it arrived;
// the kept connection; what it refuses to send; STARTTLS with the relay's
// certificate checked, and a login that is only ever made over TLS.
#include "platform/net/smtp.h"

#include "platform/base/text.h"
#include "platform/tests/loopback.h"
#include "platform/tests/mimesink.h"
#include "platform/tests/scratch.h"

#include <gmock/gmock.h>

using ::testing::HasSubstr;
using ::testing::Not;

namespace {

// Gives the tests two mail sinks: one without TLS, and one that offers STARTTLS and a login.
// Folders and ports come from MailServiceEnv at each call, and a test finds its messages by
// searching the sink's folder for a recipient. Note is valid as it stands, so a refusal can be
// traced to what a test changed in it or in the client's settings.
class Smtp : public ::testing::Test {
protected:
    std::string SinkDir() const { return MailServiceEnv("ORVIK_TEST_SMTP_DIR"); }
    // std::stoul throws on an empty or non-numeric text, so a missing port ends the test instead
    // of turning into port 0.
    unsigned SinkPort() const { return static_cast<unsigned>(std::stoul(MailServiceEnv("ORVIK_TEST_SMTP_PORT"))); }
    std::string TlsDir() const { return MailServiceEnv("ORVIK_TEST_SMTPTLS_DIR"); }
    unsigned TlsPort() const { return static_cast<unsigned>(std::stoul(MailServiceEnv("ORVIK_TEST_SMTPTLS_PORT"))); }

    // A small message to one recipient.
    static platform::SmtpMessage Note(const std::string& to)
    {
        platform::SmtpMessage m;
        m.From = "orvik@orvik.test";
        m.To = {to};
        m.Subject = "note";
        platform::SmtpPart text;
        text.ContentType = "text/plain; charset=UTF-8";
        text.Data = "hello\r\n";
        m.Parts = {text};
        return m;
    }


    // GoogleTest builds a new fixture object for each test, so files put here are not shared
    // between tests.
    ScratchFolder scratch_;
};

} // namespace

TEST_F(Smtp, BodyInTwoFormsAndAnAttachmentArriveWhole)
{
    // The sink is searched by recipient, so the count of one message below holds only if nothing
    // else was sent to this address.
    const std::string to = UniqueRecipient("whole");
    const std::string cc = UniqueRecipient("copy");
    const std::string bcc = UniqueRecipient("blind");
    // A PDF with every byte value, so that nothing may be changed on the way.
    std::string pdf = "%PDF-1.4\n";
    // The run holds a NUL, a lone LF (10 followed by 11), a lone CR (13 followed by 14) and the
    // bytes above 127. Text handling that stops at NUL, mends line ends or assumes ASCII would
    // show up in the final comparison.
    for (int i = 0; i < 256; ++i)
        pdf += static_cast<char>(i);
    pdf += "\n%%EOF\n";
    const std::string pdf_path = scratch_ / "12_345.pdf";
    WriteFileText(pdf_path, pdf);
    const std::string greek_text = "Αγαπητέ πελάτη,\r\nσας στέλνουμε το τιμολόγιο.\r\n";
    const std::string greek_html = "<html><body><p>Αγαπητέ πελάτη,</p><p>το τιμολόγιο €12,40</p></body></html>\r\n";

    platform::SmtpMessage m;
    m.From = "orvik@orvik.test";
    m.To = {to};
    m.Cc = {cc};
    m.Bcc = {bcc};
    // In UTF-8 this is 110 bytes: 47 Greek letters of two bytes, a dash of three and 13 ASCII
    // characters. An encoded word may be at most 75 characters long, so the header needs several,
    // which have to join again without a gap or a split letter.
    m.Subject = "Τιμολόγιο αρ. 345 — παραστατικό πώλησης με αρκετά μεγάλο θέμα";
    platform::SmtpPart alternatives, text, html, attachment;
    alternatives.ContentType = "multipart/alternative";
    text.ContentType = "text/plain; charset=UTF-8";
    text.Data = greek_text;
    html.ContentType = "text/html; charset=UTF-8";
    html.Data = greek_html;
    // The order counts: multipart/alternative lists its forms from the plainest to the preferred
    // one, and the checks below expect text at 0 and HTML at 1.
    alternatives.Parts = {text, html};
    attachment.ContentType = "application/pdf";
    attachment.FilePath = pdf_path;
    m.Parts = {alternatives, attachment};

    platform::SmtpClient client("127.0.0.1", SinkPort());
    // Constructing the client opens nothing; the connection is made by the first Send and stays
    // open after it.
    EXPECT_FALSE(client.Connected());
    ASSERT_TRUE(client.Send(m)) << client.ErrorText();
    EXPECT_TRUE(client.Connected());

    const std::vector<std::string> stems = WaitSinkMessages(SinkDir(), to);
    ASSERT_EQ(stems.size(), 1u);
    // A stem is a path without its extension: the .json beside it tells who the message was
    // delivered to, the .eml holds the message itself.
    const std::string envelope = ReadFileText(stems[0] + ".json");
    EXPECT_THAT(envelope, HasSubstr(cc));
    EXPECT_THAT(envelope, HasSubstr(bcc)) << "the blind copy gets the message";
    const std::string raw = ReadFileText(stems[0] + ".eml");
    const MimePart message = ParseMime(raw);
    EXPECT_EQ(message.Header("from"), "orvik@orvik.test");
    EXPECT_EQ(message.Header("to"), to);
    EXPECT_EQ(message.Header("cc"), cc);
    EXPECT_EQ(message.Header("bcc"), "") << "nobody sees the blind copy";
    // The whole raw text is searched, not just the Bcc header, so the address may not slip into
    // another header or a part either.
    EXPECT_THAT(raw, Not(HasSubstr(bcc)));
    EXPECT_EQ(mimetest::DecodeWords(message.Header("subject")), m.Subject);
    EXPECT_EQ(message.Header("mime-version"), "1.0");

    ASSERT_EQ(message.Type, "multipart/mixed");
    // The sizes are asserted before the parts are indexed, since a wrong count would otherwise
    // read past the end of the vector.
    ASSERT_EQ(message.Parts.size(), 2u);
    const MimePart& body = message.Parts[0];
    ASSERT_EQ(body.Type, "multipart/alternative");
    ASSERT_EQ(body.Parts.size(), 2u);
    EXPECT_EQ(body.Parts[0].Type, "text/plain");
    EXPECT_EQ(mimetest::Lower(body.Parts[0].Params.at("charset")), "utf-8");
    EXPECT_EQ(body.Parts[0].Body, greek_text);
    EXPECT_EQ(body.Parts[1].Type, "text/html");
    EXPECT_EQ(mimetest::Lower(body.Parts[1].Params.at("charset")), "utf-8");
    EXPECT_EQ(body.Parts[1].Body, greek_html);
    const MimePart& file = message.Parts[1];
    EXPECT_EQ(file.Type, "application/pdf");
    // The part was given a path and no name, so the name shown to the reader has to come from the
    // last piece of FilePath.
    EXPECT_THAT(file.Header("content-disposition"), HasSubstr("filename=\"12_345.pdf\""));
    EXPECT_EQ(file.Body, pdf);

    // The connection serves the next message.
    const std::string second = UniqueRecipient("second");
    ASSERT_TRUE(client.Send(Note(second))) << client.ErrorText();
    EXPECT_EQ(WaitSinkMessages(SinkDir(), second).size(), 1u);
}

TEST_F(Smtp, RefusesWhatWouldChangeHeadersOrTheDialogue)
{
    struct Case {
        const char* what;
        // A plain function pointer, which a lambda converts to only if it captures nothing; a case
        // cannot use the recipient made in the loop.
        void (*spoil)(platform::SmtpMessage&);
        const char* error;
    };
    // Each case spoils one thing in a valid Note. Written out as it stands, the first subject
    // would end its header line and start a Bcc header, and the first recipient would end its RCPT
    // command and start a second one.
    const Case cases[] = {
        {"line break in the subject", [](platform::SmtpMessage& m) { m.Subject = "x\r\nBcc: victim@x.gr"; },
         "invalid subject"},
        {"line break in a recipient", [](platform::SmtpMessage& m) { m.To = {"a@x.gr\r\nRCPT TO:<b@x.gr>"}; },
         "invalid recipient address"},
        {"angle bracket in a recipient", [](platform::SmtpMessage& m) { m.To = {"a@x.gr> <b@x.gr"}; },
         "invalid recipient address"},
        {"list in one recipient", [](platform::SmtpMessage& m) { m.Cc = {"a@x.gr, b@x.gr"}; },
         "invalid recipient address"},
        {"no sender", [](platform::SmtpMessage& m) { m.From.clear(); }, "invalid sender address"},
        {"no recipient", [](platform::SmtpMessage& m) { m.To.clear(); }, "no recipient"},
        {"no part", [](platform::SmtpMessage& m) { m.Parts.clear(); }, "no message part"},
        {"empty group",
         [](platform::SmtpMessage& m) {
             // Data still holds the text from Note, so what is refused is a group type without
             // parts, not a part without content.
             m.Parts[0].ContentType = "multipart/alternative";
             m.Parts[0].Parts.clear();
         },
         "empty multipart/alternative part"},
        {"line break in a content type",
         [](platform::SmtpMessage& m) { m.Parts[0].ContentType = "text/plain\r\nX-Evil: 1"; },
         "invalid content type"},
        {"missing attachment",
         [](platform::SmtpMessage& m) {
             platform::SmtpPart p;
             p.ContentType = "application/pdf";
             p.FilePath = "/nonexistent/doc.pdf";
             // It goes in behind the valid text part: one attachment that cannot be read has to
             // stop the whole message, not just drop out of it.
             m.Parts.push_back(p);
         },
         "cannot read /nonexistent/doc.pdf, error 3"},
    };
    for (const Case& c : cases) {
        const std::string to = UniqueRecipient("refused");
        platform::SmtpMessage m = Note(to);
        c.spoil(m);
        // A new client for each case, so that no error text or open connection is carried over
        // from the case before.
        platform::SmtpClient client("127.0.0.1", SinkPort());
        EXPECT_FALSE(client.Send(m)) << c.what;
        EXPECT_EQ(client.ErrorText(), c.error) << c.what;
        EXPECT_TRUE(SinkMessagesFor(SinkDir(), to).empty()) << c.what;
    }
}

TEST_F(Smtp, RelayThatIsNotThereFailsWithItsReason)
{
    platform::SmtpClient client("127.0.0.1", FreeLoopbackPort());
    client.ConnectTimeout = 5;
    EXPECT_FALSE(client.Send(Note(UniqueRecipient("nobody"))));
    // Without its first letter the word matches both "Connect" and "connect".
    EXPECT_THAT(client.ErrorText(), HasSubstr("onnect"));
    EXPECT_FALSE(client.Connected());
}

TEST_F(Smtp, StartTlsWithTheRelaysCertificateCheckedAndALogin)
{
    platform::SmtpSecurity security;
    security.StartTls = true;
    security.UserName = MailServiceEnv("ORVIK_TEST_SMTPTLS_USER");
    security.Password = MailServiceEnv("ORVIK_TEST_SMTPTLS_PWD");
    // Names the authority to check the relay against; the next test shows that the same relay is
    // refused without it.
    security.CaFile = MailServiceEnv("ORVIK_TEST_SMTPTLS_CA");

    const std::string to = UniqueRecipient("tls");
    platform::SmtpClient client("127.0.0.1", TlsPort(), security);
    ASSERT_TRUE(client.Send(Note(to))) << client.ErrorText();
    const std::vector<std::string> stems = WaitSinkMessages(TlsDir(), to);
    ASSERT_EQ(stems.size(), 1u);
    const std::string facts = ReadFileText(stems[0] + ".json");
    // These facts are written down by the relay, so TLS and the login are proved from the far side
    // and not by the client's own word.
    EXPECT_THAT(facts, HasSubstr("\"tls\": true"));
    EXPECT_THAT(facts, HasSubstr("\"login\": \"" + security.UserName + "\""));
    const MimePart message = ParseMime(ReadFileText(stems[0] + ".eml"));
    // Even a single text part arrives inside a group, as a group of one.
    ASSERT_EQ(message.Parts.size(), 1u);
    EXPECT_EQ(message.Parts[0].Body, "hello\r\n");
}

TEST_F(Smtp, RelayWhoseCertificateDoesNotCheckOutGetsNothing)
{
    // The system does not trust the test authority.
    platform::SmtpSecurity security;
    security.StartTls = true;
    security.UserName = MailServiceEnv("ORVIK_TEST_SMTPTLS_USER");
    security.Password = MailServiceEnv("ORVIK_TEST_SMTPTLS_PWD");
    const std::string to = UniqueRecipient("untrusted");
    platform::SmtpClient client("127.0.0.1", TlsPort(), security);
    EXPECT_FALSE(client.Send(Note(to)));
    EXPECT_THAT(client.ErrorText(), HasSubstr("certificate"));
    // The password is set although the certificate fails first, so that this check has something
    // to look for.
    EXPECT_THAT(client.ErrorText(), Not(HasSubstr(security.Password)));

    // Nor when its name is not the one the certificate was made for.
    security.CaFile = MailServiceEnv("ORVIK_TEST_SMTPTLS_CA");
    // The authority is known now, so as far as the relay is concerned only the address differs
    // from the STARTTLS test that succeeds.
    platform::SmtpClient by_other_name("127.0.0.2", TlsPort(), security);
    by_other_name.ConnectTimeout = 5;
    EXPECT_FALSE(by_other_name.Send(Note(to)));
    // Both clients wrote to the same recipient, so one look covers both attempts.
    EXPECT_TRUE(SinkMessagesFor(TlsDir(), to).empty());
}

TEST_F(Smtp, WrongPasswordIsRefusedAndNotRepeated)
{
    // StartTls is left unset on purpose: the user name alone has to switch TLS on, which UsesTls
    // shows before anything is sent.
    platform::SmtpSecurity security;
    security.UserName = MailServiceEnv("ORVIK_TEST_SMTPTLS_USER");
    security.Password = "not-the-password";
    security.CaFile = MailServiceEnv("ORVIK_TEST_SMTPTLS_CA");
    const std::string to = UniqueRecipient("badlogin");
    platform::SmtpClient client("127.0.0.1", TlsPort(), security);
    EXPECT_TRUE(client.UsesTls()) << "a login is made only over TLS";
    EXPECT_FALSE(client.Send(Note(to)));
    EXPECT_THAT(client.ErrorText(), Not(HasSubstr("not-the-password")));
    EXPECT_TRUE(SinkMessagesFor(TlsDir(), to).empty());
}

TEST_F(Smtp, PasswordNeverGoesToARelayWithoutTls)
{
    // The plain sink offers no STARTTLS: a client with a login stops before
    // saying anything of it.
    platform::SmtpSecurity security;
    security.UserName = "user";
    security.Password = "secret";
    const std::string to = UniqueRecipient("cleartext");
    platform::SmtpClient client("127.0.0.1", SinkPort(), security);
    EXPECT_FALSE(client.Send(Note(to)));
    EXPECT_TRUE(SinkMessagesFor(SinkDir(), to).empty());

    // Asked for TLS without a login: the same.
    platform::SmtpSecurity tls_only;
    // No login is at stake here, so the failure comes from StartTls alone: the client does not
    // fall back to sending in the clear.
    tls_only.StartTls = true;
    platform::SmtpClient plain_relay("127.0.0.1", SinkPort(), tls_only);
    EXPECT_FALSE(plain_relay.Send(Note(to)));
    EXPECT_TRUE(SinkMessagesFor(SinkDir(), to).empty());
}
