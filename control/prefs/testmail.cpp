/*
 * Builds a throwaway copy of the settings from what the SMTP table shows and sends one fixed
 * message with it. The copy feeds both the mail client and the message's addresses and subject, so
 * unsaved edits are tried out while the held settings stay unchanged.
 */
#include "control/prefs/testmail.h"

#include "control/prefs/cellvalue.h"
#include "platform/base/text.h"
#include "support/environ/mailrelay.h"
#include "support/net/mailsettings.h"

namespace tree = settingstree;

std::string SendTestMail(const cGLOBALMODEL& model, const cSETTINGS& held, const std::string& recipient)
{
    // The table's texts over the settings held: a password not typed again
    // is the one stored.
    cSETTINGS s = held;
    // The password row is left out here and handled below, since its empty cell means "keep the
    // stored one" and not "no password".
    for (const cPREFROW& row : model.Smtp)
        if (row.Def->Conv != cCONV::Password)
            ApplyCellText(*row.Def, row.Value, row.PickList, s);
    // RowOf gives a negative number when there is no such row, so the sign is tested before the
    // cast to an index.
    const int pwd = model.RowOf(cPREFTABLE::Smtp, tree::SmtpPassword);
    if (pwd >= 0 && !model.Smtp[static_cast<std::size_t>(pwd)].Value.empty())
        s.SmtpPassword = model.Smtp[static_cast<std::size_t>(pwd)].Value;

    std::string host;
    const std::unique_ptr<platform::SmtpClient> client = NewMailClient(s, host);
    if (!client)
        return "No SMTP server host given.";

    platform::SmtpMessage message;
    // Settings texts are in code page 1253, while the message is built in UTF-8.
    message.From = platform::Cp1253ToUtf8(s.SmtpFrom);
    message.To.push_back(platform::Cp1253ToUtf8(recipient));
    message.Subject = platform::Cp1253ToUtf8(s.SmtpSubject);
    for (const std::string& cc : SplitAddressList(s.SmtpCc))
        message.Cc.push_back(platform::Cp1253ToUtf8(cc));
    for (const std::string& bcc : SplitAddressList(s.SmtpBcc))
        message.Bcc.push_back(platform::Cp1253ToUtf8(bcc));
    message.Parts.push_back({"text/plain; charset=UTF-8", "Δοκιμαστική αποστολή email.\r\nLine #2\r\nLine #3", {}, {}});
    message.Parts.push_back(
        {"text/html; charset=UTF-8", "<strong>Δοκιμαστική αποστολή</strong> email.<p>Line #2<br>Line #3</p>", {}, {}});
    if (!client->Send(message))
        return client->ErrorText();
    return "Sent OK!";
}
