"""Mail sink for the tests: an aiosmtpd handler that keeps every message.

Run as: /usr/bin/python3 -m aiosmtpd -n -l 127.0.0.1:PORT -c smtp_sink.Sink FOLDER
(with this folder on PYTHONPATH). Each message becomes FOLDER/NNNNNN.eml, the
bytes exactly as received after the DATA command, and beside it NNNNNN.json
with the envelope (MAIL FROM and RCPT TO). The .eml file appears last and
whole (written under another name, then renamed), so a test that sees it may
read both files. The reply to DATA is sent only after both are on disk.
"""

import itertools
import json
import os


class Sink:
    def __init__(self, folder):
        self.folder = os.path.abspath(folder)
        os.makedirs(self.folder, exist_ok=True)
        self.numbers = itertools.count(1)

    @classmethod
    def from_cli(cls, parser, *args):
        if len(args) != 1:
            parser.error("smtp_sink.Sink takes one argument: the folder")
        return cls(args[0])

    async def handle_DATA(self, server, session, envelope):
        stem = os.path.join(self.folder, "%06d" % next(self.numbers))
        envelope_facts = {
            "mail_from": envelope.mail_from,
            "rcpt_tos": list(envelope.rcpt_tos),
        }
        with open(stem + ".json", "w", encoding="utf-8") as f:
            json.dump(envelope_facts, f, ensure_ascii=False)
        content = envelope.original_content or b""
        with open(stem + ".part", "wb") as f:
            f.write(content)
        os.rename(stem + ".part", stem + ".eml")
        return "250 Message accepted for delivery"
