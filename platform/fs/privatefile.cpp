#include "platform/fs/privatefile.h"

#include "platform/fs/replacefile.h"

namespace platform {

DWORD WritePrivateFile(const std::string& name, std::string_view bytes)
{
    return WriteFileReplacing(name, bytes, 0600);
}

} // namespace platform
