// Pieces the fuzz targets share: a scratch folder of the process (removed
// at its end), files written from an input and read back, a program
// environment, the choice of a reader by the input's first byte, and the
// check that stops a run when a promise of the code does not hold.
#pragma once

#include "platform/registry/registry.h"
#include "support/environ/environ.h"

#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <initializer_list>
#include <iterator>
#include <memory>
#include <string>
#include <unistd.h>

namespace fuzzutil {

// Empties a hive of the scratch registry: every subkey with all below it,
// and the root's values.
inline void ClearHive(platform::HKEY root)
{
    std::string name;
    while (platform::RegEnumKeyEx(root, 0, name) == platform::ERROR_SUCCESS)
        if (platform::RegDeleteTree(root, name) != platform::ERROR_SUCCESS)
            break;
    while (platform::RegEnumValue(root, 0, name) == platform::ERROR_SUCCESS)
        if (platform::RegDeleteValue(root, name) != platform::ERROR_SUCCESS)
            break;
}

// A folder of this process under the temporary folder; ORVIK_ROOT points
// into it, so the registry and the named objects stay there too.
inline const std::string& Scratch()
{
    static const std::string dir = [] {
        const std::filesystem::path base =
            std::filesystem::temp_directory_path() / ("orvik-fuzz." + std::to_string(getpid()));
        std::filesystem::create_directories(base / "root");
        setenv("ORVIK_ROOT", (base / "root").c_str(), 1);
        setenv("TESKLOGD", (base / "data").c_str(), 1);
        std::atexit([] {
            std::error_code ec;
            std::filesystem::remove_all(std::filesystem::temp_directory_path() /
                                            ("orvik-fuzz." + std::to_string(getpid())),
                                        ec);
        });
        return base.string();
    }();
    return dir;
}

inline std::string Path(const std::string& name)
{
    return Scratch() + "/" + name;
}

// Writes the bytes to the file (replaced) and returns its path.
inline std::string WriteFile(const std::string& name, const std::uint8_t* data, std::size_t size)
{
    const std::string path = Path(name);
    std::ofstream(path, std::ios::binary | std::ios::trunc)
        .write(reinterpret_cast<const char*>(data), static_cast<std::streamsize>(size));
    return path;
}

// The bytes of a file; empty when it cannot be read.
inline std::string ReadFile(const std::string& path)
{
    std::ifstream f(path, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(f), std::istreambuf_iterator<char>());
}

// A program environment on the scratch folder, TheEnviron for the rest of
// the process, for readers that log to the day log or read the settings.
inline cENVIRON& Environ()
{
    static const std::unique_ptr<cENVIRON> env = [] {
        Scratch();
        auto made = std::make_unique<cENVIRON>();
        TheEnviron = made.get();
        return made;
    }();
    return *env;
}

inline std::string Bytes(const std::uint8_t* data, std::size_t size)
{
    return std::string(reinterpret_cast<const char*>(data), size);
}

// A target of several readers: the input's first byte picks one (its value
// modulo their number), which reads the rest of the input.
using Reader = void (*)(const std::string& bytes);
inline int RunPicked(const std::uint8_t* data, std::size_t size, std::initializer_list<Reader> readers)
{
    if (size >= 1)
        readers.begin()[data[0] % readers.size()](Bytes(data + 1, size - 1));
    return 0;
}

// Stops the run with the promise that failed; libFuzzer keeps the input.
inline void Check(bool holds, const char* promise)
{
    if (!holds) {
        std::fprintf(stderr, "promise broken: %s\n", promise);
        std::abort();
    }
}

} // namespace fuzzutil
