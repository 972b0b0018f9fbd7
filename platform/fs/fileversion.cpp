/*
 * Embeds the build's version in the program as a tagged text and reads such texts back, from its
 * own memory or from another program file. Both readers look behind the tag and leave the decoding
 * to parse_version, so the tag, the layout of version_marker and the parser must change together.
 */
#include "platform/fs/fileversion.h"

#include "platform/base/text.h"

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <memory>

#ifndef ORVIK_VERSION_MAJOR
// All four are defaulted on the strength of the first, so a build that sets the major number must
// set the others too.
#define ORVIK_VERSION_MAJOR 0
#define ORVIK_VERSION_MINOR 0
#define ORVIK_VERSION_PATCH 0
#define ORVIK_VERSION_BUILD 0
#endif

#define ORVIK_STR2(x) #x
#define ORVIK_STR(x) ORVIK_STR2(x)

namespace platform {

namespace {

constexpr char marker_tag[] = "\x01OrvikFileVersion=";

// The marked version text that ReadFileVersion finds in a program file.
// Kept by the linker wherever this unit is linked in.
[[gnu::used]] const char version_marker[] = "\x01OrvikFileVersion=" ORVIK_STR(ORVIK_VERSION_MAJOR) "." ORVIK_STR(
    ORVIK_VERSION_MINOR) "." ORVIK_STR(ORVIK_VERSION_PATCH) "." ORVIK_STR(ORVIK_VERSION_BUILD) ";";

bool parse_version(const char* p, const char* end, FileVersion& v)
{
    // Six digits a part keep n at 999999 or less; a seventh digit fails the parse. Parts read
    // before a failure stay in v.
    for (int i = 0; i < 4; ++i) {
        int n = 0;
        int digits = 0;
        while (p < end && *p >= '0' && *p <= '9' && digits < 6) {
            n = n * 10 + (*p - '0');
            ++p;
            ++digits;
        }
        if (!digits)
            return false;
        v.part[i] = n;
        if (i < 3) {
            if (p >= end || *p != '.')
                return false;
            ++p;
        }
    }
    return p < end && *p == ';';
}

struct FileCloser {
    void operator()(std::FILE* f) const { std::fclose(f); }
};

} // namespace

FileVersion BuildVersion()
{
    FileVersion v;
    parse_version(version_marker + sizeof marker_tag - 1,
                  version_marker + sizeof version_marker, v);
    return v;
}

DWORD ReadFileVersion(const std::string& file, FileVersion& version)
{
    std::unique_ptr<std::FILE, FileCloser> f(std::fopen(Cp1253ToUtf8(file).c_str(), "rb"));
    if (!f)
        return WinErrorFromErrno(errno);
    const std::size_t tag = sizeof marker_tag - 1;
    std::string window;
    char chunk[1 << 16];
    for (;;) {
        std::size_t n = std::fread(chunk, 1, sizeof chunk, f.get());
        if (n == 0) {
            if (std::ferror(f.get()))
                return ERROR_READ_FAULT;
            return ERROR_RESOURCE_TYPE_NOT_FOUND;
        }
        // Keep a tail so that a marker across two reads is still found.
        window.append(chunk, n);
        std::size_t at = 0;
        while ((at = window.find(marker_tag, at)) != std::string::npos) {
            const char* p = window.data() + at + tag;
            const char* end = window.data() + window.size();
            // The longest version text is 4 * 6 digits, 3 dots and a semicolon, 28 bytes in all,
            // so 32 are enough to judge it.
            if (end - p < 32 && !std::feof(f.get()))
                break; // read more first
            if (parse_version(p, end, version))
                return ERROR_SUCCESS;
            // A tag without a valid version behind it, such as the bare marker_tag constant, is
            // passed over and the search goes on.
            at += tag;
        }
        // A marker left undecided starts at most 18 + 31 = 49 bytes before the end, so a tail of
        // 64 keeps it whole.
        if (window.size() > 64)
            window.erase(0, window.size() - 64);
    }
}

} // namespace platform
