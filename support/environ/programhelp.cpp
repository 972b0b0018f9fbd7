/*
 * Answers the two informational options from a program's own description. AnswerHelpOrVersion
 * looks at the first argument, has one of the two text builders make the answer and prints it. The
 * meanings of environment variables are kept in one table here, so a program lists just the names
 * it reads.
 */
#include "support/environ/programhelp.h"

#include "platform/fs/fileversion.h"

#include <cstdio>
#include <cstring>

namespace {

struct cVARIABLE {
    std::string_view Name;
    const char* Meaning;
};

// Every variable a program reads, with what it means to the system.
constexpr cVARIABLE kVariables[] = {
    {"ORVIK_ROOT", "root of the machine-wide state: registry hives, common data, named objects "
                   "(default /var/lib/orvik)"},
    {"TESKLOGD", "the data and day-log folder (default: the common application data folder)"},
    {"ORVIK_UNATTENDED", "set (not \"0\"): no message boxes; their texts go to the day log"},
    {"TAXEXEWAIT", "time limit in milliseconds of captured commands"},
    {"SSL_CERT_FILE", "authorities that HTTPS and mail peers are checked against, in place of the system's"},
    {"SSL_CERT_DIR", "a folder of such authorities"},
    {"CUPS_SERVER", "the print scheduler to use (default: the system's)"},
    {"DEVICE_URI", "set by the print scheduler: orviktcpw://HOST[:PORT]/ALIAS[#ACTION]"},
    {"DISPLAY", "the display the windows show on (also WAYLAND_DISPLAY, XAUTHORITY, QT_QPA_PLATFORM)"},
};

} // namespace

std::string ProgramHelpText(const cPROGRAMHELP& help)
{
    // Usage may be empty but not null, since its first character is read. When it is not empty, a
    // second line follows, indented by seven blanks to stand under the name after "usage: ".
    std::string text = "usage: " + std::string(help.Name) + " [--help | --version]";
    if (*help.Usage)
        text += "\n       " + std::string(help.Name) + " " + help.Usage;
    text += "\n\n" + std::string(help.Purpose);
    if (help.Environment.size() != 0) {
        text += "\nEnvironment:\n";
        for (std::string_view name : help.Environment) {
            // A name that the table lacks is still printed, with an empty meaning, so a new
            // variable needs its row in kVariables.
            const char* meaning = "";
            for (const cVARIABLE& v : kVariables)
                if (v.Name == name)
                    meaning = v.Meaning;
            text += "  " + std::string(name) + "\n      " + meaning + "\n";
        }
    }
    return text;
}

std::string ProgramVersionText(const cPROGRAMHELP& help)
{
    const platform::FileVersion v = platform::BuildVersion();
    char text[64];
    std::snprintf(text, sizeof text, " %d.%d.%d.%d\n", v.part[0], v.part[1], v.part[2], v.part[3]);
    return help.Name + std::string(text);
}

// Options after the first argument are not looked at: "orviklis x --help" returns false and prints
// nothing, and the program goes on as usual.
bool AnswerHelpOrVersion(int argc, char** argv, const cPROGRAMHELP& help)
{
    if (argc < 2)
        return false;
    std::string text;
    if (std::strcmp(argv[1], "--help") == 0)
        text = ProgramHelpText(help);
    else if (std::strcmp(argv[1], "--version") == 0)
        text = ProgramVersionText(help);
    else
        return false;
    std::fputs(text.c_str(), stdout);
    std::fflush(stdout);
    return true;
}
