// Shared libraries loaded at run time (LoadLibrary/GetProcAddress).
//
// A library is always loaded by an absolute path: a name without a folder
// is taken from the running program's folder, never searched for along the
// loader's paths, so nothing planted elsewhere is loaded in its place.
// Symbols are looked up by exactly the name given (exported C functions of
// our libraries keep their Windows names, leading underscore included).
#pragma once

#include "platform/base/winerror.h"

#include <string>

namespace platform {

class Library {
public:
    Library() = default;
    ~Library() { Free(); }
    Library(Library&& other) noexcept;
    Library& operator=(Library&& other) noexcept;
    Library(const Library&) = delete;
    Library& operator=(const Library&) = delete;

    // LoadLibrary: file is an absolute path, or a file name (1253 text) in
    // the program's folder. 0, or ERROR_MOD_NOT_FOUND (126) when it cannot
    // be loaded (missing, unreadable, not a library, missing dependencies:
    // LoadError() tells which), ERROR_INVALID_NAME (123) for a relative path
    // with a folder in it. Also the last error. Frees what was loaded first.
    DWORD Load(const std::string& file);
    bool Loaded() const { return handle_ != nullptr; }
    // FreeLibrary; harmless when nothing is loaded.
    void Free();

    // GetProcAddress: the address of the exported symbol of exactly this
    // name, or null with the last error ERROR_PROC_NOT_FOUND (127).
    void* GetProcAddress(const char* name) const;
    template <typename Fn>
    Fn GetProc(const char* name) const
    {
        return reinterpret_cast<Fn>(GetProcAddress(name));
    }

    // The loader's own message of the last failed Load (UTF-8).
    const std::string& LoadError() const { return load_error_; }

private:
    void* handle_ = nullptr;
    std::string load_error_;
};

} // namespace platform
