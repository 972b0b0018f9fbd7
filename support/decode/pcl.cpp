#include "support/decode/pcl.h"

#include "support/decode/codepage.h"
#include "support/text/strutil.h"

namespace {

constexpr unsigned char ESC = 0x1B;
constexpr unsigned char FORM_FEED = 0x0C;
constexpr const char* PAGE_EJECT = "PAGE_EJECT";

} // namespace

bool IsPclTerminator(unsigned char c)
{
    return c >= 'A' && c <= 'Z';
}

bool IsPclValueChar(unsigned char c)
{
    return (c >= '0' && c <= '9') || c == '.' || c == '+' || c == '-';
}

void ParsePclStream(const platform::TMemoryStream& stream, std::vector<cPCLCOMMAND>& commands, int encoding)
{
    const auto* data = reinterpret_cast<const unsigned char*>(stream.Memory());
    const std::size_t size = static_cast<std::size_t>(stream.Size());

    std::string run;
    bool in_text = false;
    auto text_token = [&]() {
        cPCLCOMMAND t;
        t.text = run;
        commands.push_back(std::move(t));
    };

    std::size_t p = 0;
    while (p < size) {
        const unsigned char b = data[p];
        if (b != ESC) {
            if (!in_text) {
                run.clear();
                in_text = true;
            }
            if (b == FORM_FEED) {
                if (!run.empty())
                    text_token();
                cPCLCOMMAND eject(static_cast<int>(p));
                eject.text = PAGE_EJECT;
                commands.push_back(std::move(eject));
                run.clear();
            } else if (b >= 0x20) {
                run += static_cast<char>(encoding == 2001 && b >= 0x80 ? Dos737CharToWindows(b) : b);
            }
            ++p;
            continue;
        }

        // An escape sequence. No byte of it is read beyond the end of the
        // data: a sequence the data ends inside of yields no token.
        if (in_text) {
            text_token();
            run.clear();
            in_text = false;
        }
        cPCLCOMMAND cmd(static_cast<int>(p));
        if (++p >= size)
            break;
        unsigned char c = data[p];

        if (IsPclTerminator(c) || IsPclValueChar(c)) {
            // Two-character sequence, such as ESC E.
            cmd.term = static_cast<char>(c);
            commands.push_back(std::move(cmd));
            ++p;
            continue;
        }

        cmd.text = static_cast<char>(c);
        if (++p >= size)
            break;
        c = data[p];
        if (!IsPclValueChar(c)) {
            cmd.text += static_cast<char>(c);
            if (++p >= size)
                break;
            c = data[p];
        }

        if (IsPclValueChar(c)) {
            cmd.value = static_cast<char>(c);
            bool complete = false;
            while (++p < size) {
                c = data[p];
                if (IsPclTerminator(c)) {
                    complete = true;
                    break;
                }
                if (IsPclValueChar(c)) {
                    cmd.value += static_cast<char>(c);
                } else if (!cmd.value.empty()) {
                    // A lower-case parameter letter of a combined sequence:
                    // the next parameter carries no group characters.
                    cmd.term = static_cast<char>(c);
                    commands.push_back(cmd);
                    cmd.Reset(static_cast<int>(p + 1));
                }
            }
            if (!complete)
                break;
            cmd.term = static_cast<char>(c);
            const bool binary = cmd.term == "W" && (cmd.text == ")s" || cmd.text == "(s" || cmd.text == "*b");
            // The count of binary bytes: the value as a whole number (it
            // holds only digits, ".", "+" and "-"), 0 when it is not one.
            const int count = binary ? StrToIntDef(cmd.value, 0) : 0;
            commands.push_back(std::move(cmd));
            ++p;
            if (count > 0) {
                // Font header, character or raster data: the bytes are no
                // text. A count reaching past the end ends the walk.
                if (static_cast<std::size_t>(count) > size - p)
                    break;
                p += static_cast<std::size_t>(count);
            }
            continue;
        }

        if (IsPclTerminator(c)) {
            cmd.term = static_cast<char>(c);
            commands.push_back(std::move(cmd));
        }
        ++p;
    }

    if (!run.empty() && in_text)
        text_token();
}

int CountPageEjects(const std::vector<cPCLCOMMAND>& commands)
{
    int n = 0;
    for (const cPCLCOMMAND& c : commands)
        if (c.pos >= 0 && c.text == PAGE_EJECT)
            ++n;
    return n;
}
