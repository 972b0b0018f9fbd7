// A second process for the file tests: it holds one FileHandle and obeys
// commands read line by line from stdin, answering each with the Windows
// error number of the call (0 for success) on a line of its own:
//   open ACCESS SHARE DISPOSITION PATH   (numbers in decimal; PATH to the end)
//   lock OFFSET LENGTH FLAGS
//   unlock OFFSET LENGTH
//   close
// It ends at the end of stdin, closing what it holds.
#include "platform/fs/file.h"

#include <iostream>
#include <sstream>
#include <string>

int main()
{
    using namespace platform;
    FileHandle file;
    std::string line;
    while (std::getline(std::cin, line)) {
        std::istringstream in(line);
        std::string command;
        in >> command;
        DWORD result = ERROR_INVALID_FUNCTION;
        if (command == "open") {
            DWORD access = 0, share = 0, disposition = 0;
            std::string path;
            in >> access >> share >> disposition;
            in.get();
            std::getline(in, path);
            result = file.Open(path, access, share, disposition);
        } else if (command == "lock") {
            std::uint64_t offset = 0, length = 0;
            DWORD flags = 0;
            in >> offset >> length >> flags;
            result = file.Lock(offset, length, flags);
        } else if (command == "unlock") {
            std::uint64_t offset = 0, length = 0;
            in >> offset >> length;
            result = file.Unlock(offset, length);
        } else if (command == "close") {
            file.Close();
            result = ERROR_SUCCESS;
        }
        std::cout << result << std::endl;
    }
    return 0;
}
