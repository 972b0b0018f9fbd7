// Runs the debug log the way a program of the maker does, in a process of
// its own (the log's switch is decided once per process). Each argument is
// one step, in order:
//   log:FILE|TEXT|SUFFIX   TTeskFunction::dlog(FILE, TEXT, SUFFIX)
//   set:NAME=VALUE         the string value NAME under HKLM
//                          "SOFTWARE\Tesk Marlov" (the key made when missing)
#include "package/function/teskfunction.h"

#include "platform/registry/registry.h"

#include <cstdio>
#include <string>

int main(int argc, char** argv)
{
    for (int i = 1; i < argc; ++i) {
        const std::string step = argv[i];
        if (step.rfind("log:", 0) == 0) {
            const std::string rest = step.substr(4);
            const std::size_t a = rest.find('|');
            const std::size_t b = rest.find('|', a + 1);
            TTeskFunction::dlog(rest.substr(0, a), rest.substr(a + 1, b - a - 1), rest.substr(b + 1));
        } else if (step.rfind("set:", 0) == 0) {
            const std::string rest = step.substr(4);
            const std::size_t eq = rest.find('=');
            platform::HKEY key = nullptr;
            if (platform::RegCreateKeyEx(platform::HKEY_LOCAL_MACHINE, "SOFTWARE\\Tesk Marlov", platform::KEY_ALL_ACCESS,
                                         &key) != 0)
                return 2;
            const std::string value = rest.substr(eq + 1);
            platform::RegSetValueEx(key, rest.substr(0, eq), platform::REG_SZ,
                                    reinterpret_cast<const platform::BYTE*>(value.c_str()),
                                    static_cast<platform::DWORD>(value.size() + 1));
            platform::RegCloseKey(key);
        } else {
            std::fprintf(stderr, "unknown step %s\n", step.c_str());
            return 1;
        }
    }
    return 0;
}
