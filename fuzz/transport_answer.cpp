// The encoded transport's answer parsing: a server's 256-byte header and
// body, as the client checks and decodes them. Whatever comes, a header
// outside the bounds is refused, a decoded answer never passes the cap, a
// plain answer is the body itself, and the return value of every command
// family is computed without fault; the printer-record reader takes the
// answer's lines.
//
// Input: one byte that picks the command, then the header, then the body.
#include "transport/client/commandcode.h"
#include "transport/records/printerdata.h"
#include "transport/wire/answer.h"
#include "transport/wire/scramble.h"

#include "fuzz_util.h"

#include <cstring>
#include <string>

namespace {

constexpr std::uint32_t CAP = 1 << 20;
const char* const COMMANDS[] = {"SENDFILE", "CONFIRM", "PRFILE", "NEWSESSION", "PLGICON", "PLGFUNC",
                                "RCMD",     "CHKINTR", "WJOBS",  "OJOBS",      "UPDPRN",  "LISTQ"};

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    if (size < 1 + encdec::HEADER_SIZE)
        return 0;
    fuzzutil::Scratch();
    const char* command = COMMANDS[data[0] % (sizeof COMMANDS / sizeof COMMANDS[0])];
    const encdec::TCommHeader header(reinterpret_cast<const char*>(data + 1), encdec::HEADER_SIZE);
    const std::string body(reinterpret_cast<const char*>(data + 1 + encdec::HEADER_SIZE),
                           size - 1 - encdec::HEADER_SIZE);
    if (encdec::CheckAnswerHeader(header, CAP) != 0) {
        fuzzutil::Check(header.WireSize() < encdec::HEADER_SIZE || static_cast<std::uint32_t>(header.Size()) > CAP,
                        "a refused header is out of bounds");
        return 0;
    }
    encdec::TMemStream stream;
    stream.WriteAll(body.data(), static_cast<std::int64_t>(body.size()));
    std::string answer;
    if (encdec::DecodeAnswerBody(header, stream, CAP, answer) == 0) {
        fuzzutil::Check(answer.size() <= std::max<std::size_t>(CAP, body.size()), "the answer stays under the cap");
        if (header.Enccmp() == encdec::ttPlain)
            fuzzutil::Check(answer == body, "a plain answer is the body");
        encdec::AnswerReturnValue(command, answer, "");
        platform::TStringList lines;
        std::size_t start = 0;
        for (std::size_t i = 0; i <= answer.size() && lines.Count() < 64; ++i) {
            if (i == answer.size() || answer[i] == '\n') {
                lines.Add(answer.substr(start, i - start));
                start = i + 1;
            }
        }
        encdec::TPrinterData record;
        encdec::ParsePrinterData(&lines, record, (data[0] & 0x80) != 0);
    }
    const auto unscrambled = encdec::decrypt_buffer(static_cast<int>(body.size()),
                                                    reinterpret_cast<const unsigned char*>(body.data()));
    if (unscrambled)
        fuzzutil::Check(unscrambled->size() + 2 <= body.size(), "a frame is longer than its body");
    return 0;
}
