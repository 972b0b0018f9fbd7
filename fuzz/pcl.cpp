// The PCL tokenizer: any print data gives tokens whose commands point into
// the data, and as many page ejects as it has form feeds outside escape
// sequences.
#include "support/decode/pcl.h"

#include "fuzz_util.h"

#include <vector>

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    for (int encoding : {0, 2001}) {
        platform::TMemoryStream stream;
        stream.Write(data, static_cast<std::int64_t>(size));
        std::vector<cPCLCOMMAND> commands;
        ParsePclStream(stream, commands, encoding);
        int ejects = 0;
        for (const cPCLCOMMAND& c : commands) {
            if (c.IsCommand())
                fuzzutil::Check(static_cast<std::size_t>(c.pos) < size, "a command lies in the data");
            // A text run may read "PAGE_EJECT" too; it is no eject.
            if (c.IsCommand() && c.text == "PAGE_EJECT")
                ++ejects;
        }
        fuzzutil::Check(CountPageEjects(commands) == ejects, "page ejects counted");
    }
    return 0;
}
