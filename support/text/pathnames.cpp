/*
 * Splits and rebuilds paths purely as text, by the last "/" and the last ".", without touching the
 * disk.
 */
#include "support/text/pathnames.h"

std::string ExtractFileName(const std::string& path)
{
    const std::size_t slash = path.rfind('/');
    return slash == std::string::npos ? path : path.substr(slash + 1);
}

std::string ExtractFilePath(const std::string& path)
{
    const std::size_t slash = path.rfind('/');
    return slash == std::string::npos ? std::string() : path.substr(0, slash + 1);
}

std::string ExtractFileDir(const std::string& path)
{
    const std::size_t slash = path.rfind('/');
    if (slash == std::string::npos)
        return std::string();
    // Cutting before the slash would leave "/file" with an empty folder, so the root is answered
    // by itself.
    return slash == 0 ? std::string("/") : path.substr(0, slash);
}

std::string ExtractFileExt(const std::string& path)
{
    const std::size_t slash = path.rfind('/');
    const std::size_t dot = path.rfind('.');
    // A dot before the last slash belongs to a folder: "/a.b/c" has its dot at 2 and slash at 4,
    // so no extension.
    if (dot == std::string::npos || (slash != std::string::npos && dot < slash))
        return std::string();
    return path.substr(dot);
}

std::string ChangeFileExt(const std::string& path, const std::string& ext)
{
    const std::size_t slash = path.rfind('/');
    const std::size_t dot = path.rfind('.');
    if (dot == std::string::npos || (slash != std::string::npos && dot < slash))
        return path + ext;
    // Only the last extension goes: "a.tar.gz" with ".zip" becomes "a.tar.zip"; ext must bring its
    // own dot.
    return path.substr(0, dot) + ext;
}

std::string IncludeTrailingPathDelimiter(const std::string& folder)
{
    if (folder.empty() || folder.back() == '/')
        return folder;
    return folder + "/";
}
