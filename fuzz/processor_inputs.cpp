// What reaches the document processor from outside: the names of captured
// files, the text of a batch of documents cut by a batch rule, the note a
// job carries (the name of its e-invoice PDF) and the replies of another
// machine's listener to an update request. Whatever the bytes, names keep
// their folder, a batch is cut into runs that lie in the text in order
// without overlapping, a note names one safe file, and an update leaves
// the copy here as it was or makes it the file that came.
//
// Input: one byte that picks the reader, then its bytes:
//   0  a captured file's path
//   1  a batch rule (separator, row, column, page height, identifier row,
//      column and width, kept rows: one byte each), its words and find
//      bytes ended by NUL, then the text
//   2  a job's note
//   3  an update: flags (bit 0 a copy exists here, bits 1-2 the results
//      of the two requests, bits 3-6 the length of the time reply), the
//      time reply, then the file
#include "platform/base/time.h"
#include "platform/fs/safename.h"
#include "processor/folder/batchsplit.h"
#include "processor/folder/spoolnames.h"
#include "processor/print/printthread.h"
#include "processor/update/updrequests.h"
#include "support/text/pathnames.h"
#include "support/environ/environ.h"

#include "fuzz_util.h"

#include <cstring>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

namespace {

void Names(const std::string& path)
{
    const std::string folder = ExtractFilePath(path);
    fuzzutil::Check(folder + ExtractFileName(path) == path, "folder and name make the path");
    fuzzutil::Check(ExtractFilePath(PreparedPath(path)) == folder, "the prepared file stays in its folder");
    fuzzutil::Check(ExtractFileName(PreparedPath(path)) == "!" + ExtractFileName(path), "the prepared name");
    fuzzutil::Check(ExtractFilePath(RawCompanionPath(path)) == folder, "the raw companion stays in its folder");
    const std::string ext = ExtractFileExt(path);
    fuzzutil::Check(ext.empty() || (ext[0] == '.' && ext.find('/') == std::string::npos), "an extension");
    NumberAfter(ext, 3);
    const std::string slashed = IncludeTrailingPathDelimiter(folder);
    fuzzutil::Check(slashed.empty() || slashed.back() == '/', "a folder with its slash");
}

void Batch(const std::string& bytes)
{
    if (bytes.size() < 8)
        return;
    cBATCHDATA rule;
    const auto small = [&](std::size_t i) { return static_cast<std::int32_t>(static_cast<signed char>(bytes[i])); };
    const unsigned char separator = static_cast<unsigned char>(bytes[0]);
    rule.Row = small(1);
    rule.Column = small(2);
    rule.PageHeight = small(3);
    rule.EnumRow = small(4);
    rule.EnumColumn = small(5);
    rule.EnumWidth = small(6);
    rule.ClearLines = small(7);
    const std::string rest = bytes.substr(8);
    const std::size_t nul = rest.find('\0');
    const std::string words = rest.substr(0, nul);
    const std::size_t bar = words.find('|');
    rule.Words = words.substr(0, bar);
    rule.FindText = bar == std::string::npos ? std::string() : words.substr(bar + 1);
    rule.FindBytes = FindTextToBytes(rule.FindText);
    const std::string text = nul == std::string::npos ? std::string() : rest.substr(nul + 1);

    const std::vector<cBYTERANGE> lines = FillBufAndLines(text, separator);
    std::size_t at = 0;
    for (const cBYTERANGE& line : lines) {
        fuzzutil::Check(line.Offset == at && line.Length > 0, "lines follow each other");
        at += line.Length;
    }
    fuzzutil::Check(at == text.size(), "the lines cover the text");

    const std::vector<cBATCHDATA> rules{rule};
    FindBatchWords(text, rules, static_cast<unsigned char>(separator % 10));
    std::size_t end = 0;
    for (const cBATCHPIECE& piece : SplitBatch(text, lines, rules))
        for (const cBYTERANGE& range : piece.Ranges) {
            fuzzutil::Check(range.Offset >= end, "runs in order, without overlapping");
            fuzzutil::Check(range.Offset <= text.size() && range.Length <= text.size() - range.Offset,
                            "a run lies in the text");
            end = range.Offset + range.Length;
        }
}

void Note(const std::string& bytes)
{
    static TPrintThread thread;
    const std::string document = fuzzutil::Path("!orvik_0000000042.tx1");
    fuzzutil::WriteFile("orvik_0000000042.tno", reinterpret_cast<const std::uint8_t*>(bytes.data()), bytes.size());
    std::string note;
    fuzzutil::Check(thread.GetEinvPdfName(document, note) && note == bytes, "the note is read whole");
    const std::string name = platform::SafeFileNameComponent(note);
    fuzzutil::Check(!name.empty() && name != "." && name != ".." && name.size() <= platform::SAFE_NAME_MAX,
                    "one name");
    fuzzutil::Check(name.find_first_of("/\\") == std::string::npos, "no separator");
}

// The spooler client as the listener's replies make it answer: the data
// when it fits the buffer, else -10 with the size needed.
std::string time_reply, file_reply;
int time_result = 0, file_result = 0;

int Listener(const char*, const char*, const char*, int, char* reply, int* size, int, int command)
{
    const bool time = command == 1040;
    const std::string& data = time ? time_reply : file_reply;
    const int result = time ? time_result : file_result;
    if (result != 0)
        return result;
    if (data.size() > static_cast<std::size_t>(*size)) {
        *size = static_cast<int>(data.size());
        return -10;
    }
    std::memcpy(reply, data.data(), data.size());
    *size = static_cast<int>(data.size());
    return 0;
}

void Update(const std::string& bytes)
{
    if (bytes.empty())
        return;
    const unsigned flags = static_cast<unsigned char>(bytes[0]);
    const std::string rest = bytes.substr(1);
    const std::size_t time_size = (flags >> 3) & 15;
    time_reply = rest.substr(0, time_size);
    file_reply = rest.size() > time_size ? rest.substr(time_size) : std::string();
    time_result = flags & 2 ? -8 : 0;
    file_result = flags & 4 ? -9 : 0;

    const std::string destination = fuzzutil::Path("updates/copy.dat");
    std::error_code ec;
    std::filesystem::remove_all(fuzzutil::Path("updates"), ec);
    const bool had = flags & 1;
    if (had) {
        std::filesystem::create_directories(fuzzutil::Path("updates"));
        std::ofstream(destination, std::ios::binary) << "kept";
    }
    cREQUESTID request("manual@peer:20004");
    const cUPDATERUN run{fuzzutil::Environ(), fuzzutil::Environ().Settings(), Listener, 1, {}};
    FetchUpdateFile(run, request, destination);
    const bool now = std::filesystem::exists(destination);
    const std::string text = now ? fuzzutil::ReadFile(destination) : std::string();
    fuzzutil::Check((had && now && text == "kept") || (!had && !now) || (now && text == file_reply && !text.empty()),
                    "the copy stays as it was or becomes the file that came");
}

} // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***)
{
    fuzzutil::Environ();
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    return fuzzutil::RunPicked(data, size, {Names, Batch, Note, Update});
}
