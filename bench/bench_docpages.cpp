// Page splitting of a long document without a line limit (one page), with
// footers to move: item lines, two blank lines and a total, at two sizes.
// Lines per second should not fall as the document grows.
#include "platform/base/memstream.h"
#include "support/forms/docpages.h"
#include "support/settings/ifkeymap.h"

#include <benchmark/benchmark.h>

#include <string>

namespace {

std::string Document(int items)
{
    std::string text;
    for (int i = 0; i < items; ++i)
        text += "ITEM " + std::to_string(i) + "   3 x 12,50   37,50\n";
    text += "\n\nTOTAL 12345,00\n";
    return text;
}

void BM_SplitLongPageWithFooters(benchmark::State& state)
{
    const int items = static_cast<int>(state.range(0));
    const std::string text = Document(items);
    cIFKEYMAP def(1);
    def.LinesPerPage = 0;
    def.FirstFooterPos = std::to_string(items + 20) + ",0,0";
    for (auto _ : state) {
        platform::TMemoryStream stream;
        stream.Write(text.data(), static_cast<std::int64_t>(text.size()));
        TDocPages pages;
        SplitDocumentPages(def, stream, pages);
        benchmark::DoNotOptimize(pages.data());
    }
    state.SetItemsProcessed(static_cast<int64_t>(state.iterations()) * (items + 3));
}
BENCHMARK(BM_SplitLongPageWithFooters)->Arg(10000)->Arg(100000)->Unit(benchmark::kMillisecond);

} // namespace

BENCHMARK_MAIN();
