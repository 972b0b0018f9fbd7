/*
 * Derives the program's folder paths from ORVIK_ROOT and TMPDIR, read from the environment at each
 * call; nothing is created or checked here.
 */
#include "platform/fs/folders.h"

#include "platform/base/text.h"

#include <cstdlib>

namespace platform {

namespace {

std::string FolderFromEnvironment(const char* name, const char* fallback)
{
    const char* value = std::getenv(name);
    std::string folder = (value && *value) ? value : fallback;
    // /srv/orvik// becomes /srv/orvik, so the suffixes added by the callers follow a single slash;
    // a lone / is kept.
    while (folder.size() > 1 && folder.back() == '/')
        folder.pop_back();
    return Utf8ToCp1253(folder);
}

} // namespace

std::string OrvikRoot() { return FolderFromEnvironment("ORVIK_ROOT", "/var/lib/orvik"); }
std::string RegistryFolder() { return OrvikRoot() + "/registry"; }
std::string CommonAppDataFolder() { return OrvikRoot() + "/data"; }
std::string RuntimeFolder() { return OrvikRoot() + "/run"; }
std::string TempFolder() { return FolderFromEnvironment("TMPDIR", "/tmp"); }

} // namespace platform
