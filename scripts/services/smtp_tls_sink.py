"""Mail sink with STARTTLS and a login, for the tests of secured mail.

Run as: /usr/bin/python3 smtp_tls_sink.py PORT FOLDER CERT KEY USER PASSWORD

It listens on 127.0.0.1:PORT, offers STARTTLS with the certificate and key,
requires TLS before any mail command, and requires a login (AUTH PLAIN or
LOGIN, only over TLS) with the user and password. Each message is kept as
smtp_sink.Sink keeps it (FOLDER/NNNNNN.eml and .json); the .json also says
which user logged in and that TLS was on.
"""

import asyncio
import json
import os
import ssl
import sys

from aiosmtpd.smtp import SMTP, AuthResult, LoginPassword

from smtp_sink import Sink


class TlsSink(Sink):
    async def handle_DATA(self, server, session, envelope):
        stem = os.path.join(self.folder, "%06d" % next(self.numbers))
        login = session.auth_data
        facts = {
            "mail_from": envelope.mail_from,
            "rcpt_tos": list(envelope.rcpt_tos),
            "tls": session.ssl is not None,
            "login": login.decode() if isinstance(login, bytes) else login,
        }
        with open(stem + ".json", "w", encoding="utf-8") as f:
            json.dump(facts, f, ensure_ascii=False)
        with open(stem + ".part", "wb") as f:
            f.write(envelope.original_content or b"")
        os.rename(stem + ".part", stem + ".eml")
        return "250 Message accepted for delivery"


def main():
    port, folder, cert, key, user, password = sys.argv[1:7]
    context = ssl.create_default_context(ssl.Purpose.CLIENT_AUTH)
    context.load_cert_chain(cert, key)

    def authenticator(server, session, envelope, mechanism, auth_data):
        if isinstance(auth_data, LoginPassword) and auth_data.login.decode() == user \
                and auth_data.password.decode() == password:
            return AuthResult(success=True, auth_data=auth_data.login)
        return AuthResult(success=False, handled=False)

    handler = TlsSink(folder)
    loop = asyncio.new_event_loop()
    asyncio.set_event_loop(loop)
    server = loop.run_until_complete(loop.create_server(
        lambda: SMTP(handler, tls_context=context, require_starttls=True, auth_required=True,
                     auth_require_tls=True, authenticator=authenticator, hostname="localhost"),
        host="127.0.0.1", port=int(port)))
    try:
        loop.run_forever()
    finally:
        server.close()


if __name__ == "__main__":
    main()
