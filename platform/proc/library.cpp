/*
 * Wraps one dlopen handle, which Load fills, GetProcAddress queries and Free closes. The object
 * owns the handle alone, so a move empties the source and dlclose runs once for each successful
 * dlopen.
 */
#include "platform/proc/library.h"

#include "platform/proc/sysinfo.h"
#include "platform/base/text.h"

#include <dlfcn.h>
#include <utility>

namespace platform {

Library::Library(Library&& other) noexcept
    : handle_(std::exchange(other.handle_, nullptr)), load_error_(std::move(other.load_error_))
{
}

Library& Library::operator=(Library&& other) noexcept
{
    // Without this test a self-move would free the library and then keep nothing.
    if (this != &other) {
        Free();
        handle_ = std::exchange(other.handle_, nullptr);
        load_error_ = std::move(other.load_error_);
    }
    return *this;
}

DWORD Library::Load(const std::string& file)
{
    // Comes before the name is checked, so even a refused name leaves the object empty. Addresses
    // taken from the earlier library must no longer be used.
    Free();
    load_error_.clear();
    std::string path;
    if (!file.empty() && file.front() == '/') {
        path = file;
    } else if (file.empty() || file.find('/') != std::string::npos) {
        SetLastError(ERROR_INVALID_NAME);
        return ERROR_INVALID_NAME;
    } else {
        path = GetProgramFolder() + "/" + file;
    }
    // The path holds a "/", so the loader opens exactly that file.
    handle_ = dlopen(Cp1253ToUtf8(path).c_str(), RTLD_NOW | RTLD_LOCAL);
    if (!handle_) {
        // dlerror forgets its message once read and can return null, which a std::string must not
        // be assigned.
        const char* message = dlerror();
        load_error_ = message ? message : "";
        SetLastError(ERROR_MOD_NOT_FOUND);
        return ERROR_MOD_NOT_FOUND;
    }
    SetLastError(ERROR_SUCCESS);
    return ERROR_SUCCESS;
}

void Library::Free()
{
    if (handle_)
        dlclose(handle_);
    handle_ = nullptr;
}

void* Library::GetProcAddress(const char* name) const
{
    if (!handle_ || !name) {
        SetLastError(handle_ ? ERROR_PROC_NOT_FOUND : ERROR_INVALID_HANDLE);
        return nullptr;
    }
    void* address = dlsym(handle_, name);
    if (!address) {
        SetLastError(ERROR_PROC_NOT_FOUND);
        return nullptr;
    }
    return address;
}

} // namespace platform
