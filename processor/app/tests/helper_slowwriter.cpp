// Writes a job the way the system's writers do: the file is created and
// held open through the platform's share modes (others may read, none may
// write) while it is written, and closed only at the end.
//
//   slowwriter FILE FIRST REST
//
// Writes FIRST, prints "open", waits for a line on stdin, writes REST,
// closes the file and prints "closed".
#include "platform/fs/file.h"

#include <cstdio>
#include <iostream>
#include <string>

int main(int argc, char** argv)
{
    if (argc != 4)
        return 2;
    platform::FileHandle file;
    if (file.Open(argv[1], platform::GENERIC_WRITE, platform::FILE_SHARE_READ, platform::CREATE_ALWAYS) != 0)
        return 3;
    const std::string first = argv[2], rest = argv[3];
    if (file.Write(first.data(), first.size()) != 0)
        return 4;
    std::printf("open\n");
    std::fflush(stdout);
    std::string line;
    std::getline(std::cin, line);
    if (file.Write(rest.data(), rest.size()) != 0)
        return 5;
    file.Close();
    std::printf("closed\n");
    std::fflush(stdout);
    return 0;
}
