/*
 * Builds the SMTP client from the settings. The host is filled before the empty check, so the
 * caller has it in 1253 form while the client is given UTF-8.
 */
#include "support/environ/mailrelay.h"

#include "platform/base/text.h"
#include "support/net/mailsettings.h"

std::unique_ptr<platform::SmtpClient> NewMailClient(const cSETTINGS& settings, std::string& host)
{
    unsigned port = 25;
    SplitSmtpHostPort(settings.SmtpHostPort, host, port);
    if (host.empty())
        return nullptr;
    platform::SmtpSecurity security;
    security.StartTls = settings.SmtpTls;
    security.UserName = platform::Cp1253ToUtf8(settings.SmtpUser);
    security.Password = platform::Cp1253ToUtf8(settings.SmtpPassword);
    return std::make_unique<platform::SmtpClient>(platform::Cp1253ToUtf8(host), port, security);
}
