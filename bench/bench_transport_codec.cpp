// The encoded transport's body encoding: scrambling alone, gzip and
// scrambling, and the way back, for bodies in memory and past the memory
// limit (through temporary files).
#include "transport/wire/codec.h"

#include <benchmark/benchmark.h>

#include <random>

namespace {

// The fixed seed makes every call with the same size return the same bytes, so runs stay
// comparable. Each line is 25 bytes: 300000 is exactly 12000 lines, while 4194304 takes 167773
// lines, of which the resize cuts the last 21 bytes.
std::string Body(std::size_t size)
{
    // Print data: runs of text with some noise, as a spooled page is.
    std::mt19937 g(7);
    std::string s;
    s.reserve(size);
    while (s.size() < size) {
        s += "INVOICE 000123   ITEM ";
        s += static_cast<char>('A' + g() % 26);
        s += "\r\n";
    }
    s.resize(size);
    return s;
}

void Encode(benchmark::State& state, encdec::TransportType type)
{
    const std::string body = Body(static_cast<std::size_t>(state.range(0)));
    for (auto _ : state) {
        // New streams and a new job for each iteration, so the timed part includes copying the
        // body into the input stream.
        encdec::TMemStream in, out;
        in.WriteAll(body.data(), static_cast<std::int64_t>(body.size()));
        encdec::EncCmpThread job(false, type, &in, &out);
        job.WaitFor();
        if (!job.IsSuccessful())
            state.SkipWithError("encoding failed");
        benchmark::DoNotOptimize(out.Size());
    }
    state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations()) * state.range(0));
}

// Only the decoding is timed: the body is encoded once before the loop, and each iteration decodes
// that same stream into a new output.
void RoundTrip(benchmark::State& state, encdec::TransportType type)
{
    const std::string body = Body(static_cast<std::size_t>(state.range(0)));
    encdec::TMemStream in, encoded;
    in.WriteAll(body.data(), static_cast<std::int64_t>(body.size()));
    {
        encdec::EncCmpThread job(false, type, &in, &encoded);
        job.WaitFor();
    }
    for (auto _ : state) {
        encdec::TMemStream out;
        encdec::DecUncmpThread job(false, type, &encoded, &out);
        job.WaitFor();
        if (!job.IsSuccessful())
            state.SkipWithError("decoding failed");
        benchmark::DoNotOptimize(out.Size());
    }
    // Counted in bytes of the plain body, not of the encoded stream, so compressed and
    // uncompressed rates compare directly.
    state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations()) * state.range(0));
}

} // namespace

// Wall time includes the wait in WaitFor, which the calling thread's CPU time would miss.
BENCHMARK_CAPTURE(Encode, scrambled, encdec::ttScrambled)->Arg(300000)->Arg(4 << 20)->UseRealTime();
BENCHMARK_CAPTURE(Encode, compressed_scrambled, encdec::ttCompressedScrambled)->Arg(300000)->Arg(4 << 20)->UseRealTime();
BENCHMARK_CAPTURE(RoundTrip, scrambled, encdec::ttScrambled)->Arg(300000)->Arg(4 << 20)->UseRealTime();
BENCHMARK_CAPTURE(RoundTrip, compressed_scrambled, encdec::ttCompressedScrambled)->Arg(300000)->Arg(4 << 20)->UseRealTime();

BENCHMARK_MAIN();
