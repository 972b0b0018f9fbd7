// The maker's install folder, shared by the maker's products on a machine.
#include "support/environ/msgbox.h"

#include "platform/fs/folders.h"
#include "platform/registry/registry.h"
#include "platform/base/text.h"
#include "support/environ/regvalues.h"

void ReadMyPath(std::u16string* path)
{
    if (!path)
        return;
    std::u16string folder;
    try {
        cREADREG reg;
        if (reg.OpenKeyReadOnly("\\SOFTWARE\\Tesk Marlov"))
            folder = reg.ReadWideString("MyPath");
    } catch (const std::exception&) {
        // An unreadable value counts as none.
    }
    // Without a recorded folder the maker's folder lies under the machine's
    // root, beside the registry and the data folder.
    if (folder.empty())
        folder = platform::WideFrom1253(platform::OrvikRoot() + "/Tesk Marlov");
    *path = folder;
}
