/*
 * Starts a program directly or hands a document to xdg-open, in both cases as a child with no
 * standard input. ShellExecute first tries to resolve the file to a program, and only when that
 * yields nothing does it treat the file as a document. Its results pass through Answer, which also
 * sets the last error.
 */
#include "platform/proc/shellexec.h"

#include "platform/fs/filefind.h"
#include "platform/fs/fspath.h"
#include "platform/fs/searchpath.h"
#include "platform/proc/cmdline.h"
#include "platform/proc/process.h"

#include <unistd.h>

namespace platform {

namespace {

int Answer(DWORD error)
{
    SetLastError(error);
    return error == ERROR_SUCCESS ? SHELL_EXECUTE_OK : static_cast<int>(error);
}

} // namespace

int ShellExecute(const std::string& file, const std::string& parameters, const std::string& folder)
{
    if (file.empty())
        return Answer(ERROR_FILE_NOT_FOUND);
    ProcessOptions options;
    options.WorkingFolder = folder;
    options.Stdin = StdStream::Null;

    std::string program;
    // A folder can pass the X_OK test too, so it is ruled out here and goes on to the document
    // branch.
    if (file.find('/') == std::string::npos)
        program = SearchProgramPath(file);
    else if (access(SysPath(file).c_str(), X_OK) == 0 && !DirectoryExists(file))
        program = file;

    std::vector<std::string> argv;
    if (!program.empty()) {
        argv.push_back(program);
        // Parameters of /a "b c" are split as x, /a and b c, since the splitter expects a command
        // line that begins with a program.
        for (std::string& arg : CommandLineToArgv("x " + parameters))
            argv.push_back(std::move(arg));
        argv.erase(argv.begin() + 1); // the "x" that stood for the program
    } else {
        FileInfo info;
        const DWORD err = GetFileAttributesEx(file, info);
        if (err != ERROR_SUCCESS)
            return Answer(err);
        const std::string opener = SearchProgramPath("xdg-open");
        if (opener.empty() || !parameters.empty())
            return Answer(SE_ERR_NOASSOC);
        argv = {opener, file};
    }
    Process child;
    // The child runs on by itself; the object reaps it when it ends.
    return Answer(child.Start(argv, options));
}

} // namespace platform
