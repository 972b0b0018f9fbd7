// A second writer of one archive for the tests: adds COUNT files named
// PREFIX<n>.txt, one AddFilesToZip each, and prints "done" or the error.
//
//   helper_zipwriter ARCHIVE PREFIX COUNT
#include "platform/base/text.h"
#include "support/documents/zipwriter.h"

#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <string>

int main(int argc, char** argv)
{
    if (argc != 4)
        return 2;
    const std::string archive = argv[1];
    const std::string prefix = argv[2];
    const int count = std::atoi(argv[3]);
    const std::string folder = archive.substr(0, archive.rfind('/'));
    for (int i = 0; i < count; ++i) {
        const std::string name = prefix + std::to_string(i) + ".txt";
        const std::string source = folder + "/src_" + name;
        std::ofstream(source, std::ios::binary) << "entry " << name << "\n";
        std::string error;
        if (!AddFilesToZip(platform::WideFrom1253(archive),
                           ZipEntryMap{{platform::WideFrom1253(name), platform::WideFrom1253(source)}}, error)) {
            std::printf("%s\n", error.c_str());
            return 1;
        }
    }
    std::printf("done\n");
    return 0;
}
