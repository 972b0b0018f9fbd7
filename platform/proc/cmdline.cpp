/*
 * Walks the line once with a single index, building one string at a time and storing it when a
 * blank outside quotes or the end of the line stops it. The program name has a loop of its own
 * because a backslash before a quote escapes nothing there. The later arguments share a loop that
 * settles each run of backslashes before it looks at the quote behind it.
 */
#include "platform/proc/cmdline.h"

namespace platform {

namespace {

bool IsBlank(char c) { return c == ' ' || c == '\t'; }

} // namespace

std::vector<std::string> CommandLineToArgv(std::string_view line)
{
    std::vector<std::string> args;
    std::size_t i = 0;
    const std::size_t n = line.size();

    while (i < n && IsBlank(line[i]))
        ++i;
    if (i == n)
        return args;

    // The program name: quotes group, backslashes are literal.
    {
        std::string name;
        bool quoted = false;
        for (; i < n; ++i) {
            char c = line[i];
            if (c == '"')
                quoted = !quoted;
            else if (!quoted && IsBlank(c))
                break;
            else
                name += c;
        }
        args.push_back(std::move(name));
    }

    for (;;) {
        while (i < n && IsBlank(line[i]))
            ++i;
        if (i == n)
            break;

        std::string arg;
        bool quoted = false;
        while (i < n) {
            char c = line[i];
            if (c == '\\') {
                std::size_t run = 0;
                while (i < n && line[i] == '\\') {
                    ++run;
                    ++i;
                }
                // Three backslashes and a quote give 3 / 2 = 1 backslash and, the count being odd,
                // a literal quote. Two give one backslash, and the quote is then read as a
                // delimiter.
                if (i < n && line[i] == '"') {
                    arg.append(run / 2, '\\');
                    if (run % 2 == 1) {
                        arg += '"';
                        ++i;
                    }
                    // An even run leaves the quote to the code below.
                } else {
                    arg.append(run, '\\');
                }
                continue;
            }
            if (c == '"') {
                if (quoted && i + 1 < n && line[i + 1] == '"') {
                    arg += '"';
                    i += 2;
                    continue;
                }
                quoted = !quoted;
                ++i;
                continue;
            }
            if (!quoted && IsBlank(c))
                break;
            arg += c;
            ++i;
        }
        // An argument written as "" arrives here empty and is still stored.
        args.push_back(std::move(arg));
    }
    return args;
}

} // namespace platform
