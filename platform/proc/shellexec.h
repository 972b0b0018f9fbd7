// The shell's way of starting something named by a file: a program is run,
// a document is opened with the program the desktop associates with it.
#pragma once

#include "platform/base/winerror.h"

#include <string>

namespace platform {

// The shell's answers besides the Windows errors: a value above 32 means
// success.
enum : int {
    SE_ERR_NOASSOC = 31,     // no program opens such a document
    SHELL_EXECUTE_OK = 42,
};

// ShellExecute with the default verb and no owner window. file (1253 text)
// is a program when it holds a "/" and this process may run it, or when it
// is a name found in PATH: it is started with parameters, a Windows command
// line of arguments (split by CommandLineToArgv; empty: none), in folder
// (empty: this process's current folder), with no standard input. Any other
// existing file is a document, handed to the desktop's opener (xdg-open)
// when there is one, and then parameters must be empty. Nothing waits for
// what was started. Returns SHELL_EXECUTE_OK, or a value of 32 or less: the
// Windows error of the start (ERROR_FILE_NOT_FOUND (2) when file does not
// exist, ERROR_PATH_NOT_FOUND (3), ERROR_ACCESS_DENIED (5), ERROR_DIRECTORY
// (267) for a folder that is none...) or SE_ERR_NOASSOC; the last error is
// set as well.
int ShellExecute(const std::string& file, const std::string& parameters, const std::string& folder);

} // namespace platform
