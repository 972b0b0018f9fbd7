// Another program that finds a window by its property and posts to it:
//   desktop_helper_post PROPERTY MESSAGE...
// (messages in decimal). Exit status 0 when every post went out.
#include "platform/ipc/window.h"

#include <cstdlib>
#include <cstdio>

int main(int argc, char** argv)
{
    if (argc < 3)
        return 2;
    platform::HWND hwnd = platform::FindWindowByProp(argv[1]);
    if (!hwnd) {
        std::fprintf(stderr, "no window with the property %s\n", argv[1]);
        return 1;
    }
    for (int i = 2; i < argc; ++i) {
        auto message = static_cast<platform::UINT>(std::strtoul(argv[i], nullptr, 10));
        if (!platform::PostMessage(hwnd, message, 0, 0))
            return 1;
    }
    return 0;
}
