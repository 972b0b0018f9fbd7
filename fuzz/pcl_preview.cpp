// The drawn view's PCL page: any print data gives, for each of its pages,
// text and rectangle pieces whose places are whole numbers.
#include "control/designer/views/pclpreview.h"
#include "support/text/strutil.h"

#include "fuzz_util.h"

#include <vector>

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    platform::TMemoryStream stream;
    stream.Write(data, static_cast<std::int64_t>(size));
    std::vector<cPCLCOMMAND> commands;
    ParsePclStream(stream, commands, 2002);
    const int pages = CountPageEjects(commands) + 1;
    for (int page = 0; page < pages && page < 4; ++page)
        for (const cPCLPIECE& piece : PclPagePieces(commands, page, "")) {
            int number = 0;
            fuzzutil::Check(TryStrToInt(piece.Object.GetValue("Out_X"), number), "a place in tenths");
            fuzzutil::Check(TryStrToInt(piece.Object.GetValue("Out_Y"), number), "a place in tenths");
            fuzzutil::Check(piece.Object.Kind == OBJ_RECTANGLE || !piece.Text.empty(), "text pieces hold text");
        }
    return 0;
}
