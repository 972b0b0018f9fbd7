// What the control program's monitor windows read of others: day-log
// lines (also from external catalogs), output descriptions (".say") that
// the operator edits, and the log service's answers. Whatever the text, a
// log line's parts are pieces of it, the chart counts each document once
// and only into intervals of the day, an edited description names the new
// destination first and keeps every other line, and a replace with nothing
// to find changes nothing.
//
// Input: one byte that picks the reader, then its bytes:
//   0  a day log
//   1  a ".say" description (the first line is the new destination)
//   2  a log service answer
#include "control/monitors/logchart.h"
#include "control/monitors/outprogress.h"
#include "control/monitors/subproc.h"
#include "platform/base/stringlist.h"
#include "platform/base/text.h"

#include "fuzz_util.h"

#include <string>
#include <vector>

namespace {

void DayLog(const std::string& bytes)
{
    platform::TStringList text;
    text.SetText(bytes);
    std::deque<cLOGINFO> lines;
    for (const std::string& line : text.Items()) {
        lines.emplace_back(line);
        const cLOGINFO& info = lines.back();
        fuzzutil::Check(info.TimeText.size() + info.TypeText.size() + info.MessageText.size() <= line.size(),
                        "a line's parts are pieces of it");
    }
    for (int buckets : {24, 48, 144}) {
        cCHART chart;
        const int total = chart.Compute(lines, buckets);
        int counted = 0;
        for (const auto& [bucket, count] : chart.BucketCounts) {
            fuzzutil::Check(bucket >= 0 && bucket < buckets, "an interval of the day");
            counted += count;
        }
        fuzzutil::Check(total <= static_cast<int>(lines.size()) && counted <= static_cast<int>(lines.size()),
                        "no more documents than lines");
    }
    for (const auto& [number, entry] : PairTimes(lines)) {
        ElapsedText(entry, 1);
        ElapsedText(entry, 2);
    }
    FilterLines(lines, "XLDFC", "error;;x", true);
}

void Say(const std::string& bytes)
{
    const std::size_t end = bytes.find_first_of("\r\n");
    std::string destination = bytes.substr(0, end);
    if (destination.find('\0') != std::string::npos)
        return;
    const std::string say = end == std::string::npos ? std::string() : bytes.substr(end + 1);
    platform::TStringList before, after;
    before.SetText(say);
    after.SetText(SetOutpath(say, destination));
    // Without its first destination line, the description is as it was.
    const auto drop_first_outpath = [](platform::TStringList& lines) {
        for (int i = 0; i < lines.Count(); ++i) {
            const std::size_t eq = lines[i].find('=');
            if (eq != std::string::npos && platform::AnsiSameText(lines[i].substr(0, eq), "OUTPATH")) {
                const std::string line = lines[i];
                lines.Delete(i);
                return line;
            }
        }
        return std::string();
    };
    fuzzutil::Check(drop_first_outpath(after) == "OUTPATH=" + destination, "the new destination comes first");
    drop_first_outpath(before);
    fuzzutil::Check(after.Items() == before.Items(), "every other line stays");
    fuzzutil::Check(ReplaceAll(say, "", "x", false) == say, "nothing to find, nothing changed");
    fuzzutil::Check(ReplaceAll(say, destination, destination, true) == say || destination.empty(),
                    "a text replaced by itself stays");
}

void Answer(const std::string& bytes)
{
    platform::TStringList answer;
    answer.SetText(bytes);
    int lastseq = 5;
    std::vector<std::string> lines;
    const bool more = ReadLogAnswer(answer, lastseq, lines);
    fuzzutil::Check(more == (answer.Count() >= 2), "lines only after the sequence line");
    fuzzutil::Check(!more || static_cast<int>(lines.size()) == answer.Count() - 1, "every line delivered");
    fuzzutil::Check(more || lastseq == 5, "no lines, the sequence stays");
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    if (size < 1)
        return 0;
    const std::string bytes(reinterpret_cast<const char*>(data) + 1, size - 1);
    switch (data[0] % 3) {
    case 0:
        DayLog(bytes);
        break;
    case 1:
        Say(bytes);
        break;
    default:
        Answer(bytes);
        break;
    }
    return 0;
}
