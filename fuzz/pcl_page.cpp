// The PCL text of a page: any print data, tokenised, is drawn page by page
// on a page in memory without leaving the positions, fonts or rules it
// tracks in a state that breaks the drawing, and the font it starts from is
// never changed.
//
// Input: one byte that picks the page to draw (0 to 3), then the PCL data.
#include "platform/gfx/dc.h"
#include "processor/print/printthread.h"
#include "support/environ/environ.h"
#include "support/forms/printdc.h"

#include "fuzz_util.h"

#include <memory>
#include <vector>

// Fontconfig, Pango and cairo keep what they made for every font asked
// for in caches of their own that live as long as the process: not leaks
// of ours.
extern "C" const char* __lsan_default_suppressions()
{
    return "leak:libfontconfig.so\nleak:libpango\nleak:libcairo.so\n";
}

extern "C" int LLVMFuzzerInitialize(int*, char***)
{
    fuzzutil::Environ();
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    if (size < 1)
        return 0;
    static TPrintThread thread;
    // A small sheet at a low resolution keeps each run quick.
    static platform::TRasterDC dc(platform::TPageSetup::FromTenthsMm(1050, 1480, 36, 36));
    platform::TMemoryStream stream;
    stream.Write(data + 1, static_cast<std::int64_t>(size - 1));
    std::vector<cPCLCOMMAND> commands;
    ParsePclStream(stream, commands, 2001);

    cPRINTDC page(&dc);
    page.ResX = page.ResY = 36;
    const platform::TFont start;
    const platform::TFont copy = start;
    dc.StartPage();
    thread.pclDataPrint(page, start, data[0] % 4, commands);
    fuzzutil::Check(start == copy, "the caller's font stays");
    return 0;
}
