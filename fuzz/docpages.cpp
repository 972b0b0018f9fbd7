// Page and line splitting: any document under any layout numbers gives
// pages whose lines lie in the document's stream (or are the shared empty
// line) and end before its end; the field list and the realignment of two
// words never write outside a line.
//
// Input: eleven option bytes (lines per page, page separator, first page
// line, first line position, first item position, the four footer
// numbers, the float-field line and its first column; each read as a
// small signed number), then the document.
#include "support/environ/environ.h"
#include "support/forms/docpages.h"
#include "support/forms/fieldlist.h"
#include "support/forms/xmlpage.h"
#include "support/settings/ifkeymap.h"
#include "support/text/textutil.h"

#include "fuzz_util.h"

#include <cstring>
#include <memory>

namespace {

// A layout number from one byte: -8 to 119, small enough that the lines
// the layout inserts stay few.
std::int32_t Small(std::uint8_t b)
{
    return static_cast<std::int32_t>(b % 128) - 8;
}

} // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***)
{
    // Lines the layout logs go to a day log in the scratch folder.
    fuzzutil::Environ();
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    if (size < 11)
        return 0;
    cIFKEYMAP def(1);
    def.LinesPerPage = Small(data[0]);
    def.PageSeparator = data[1];
    def.FirstPageLine = Small(data[2]);
    def.FirstLinePos = Small(data[3]) % 3;
    def.FirstItemPos = Small(data[4]);
    def.FirstFooterPos = std::to_string(Small(data[5])) + "," + std::to_string(Small(data[6])) + "," +
                         std::to_string(Small(data[7])) + "," + std::to_string(Small(data[8]));
    def.FloatFieldReset[0] = Small(data[9]);
    def.FloatFieldReset[1] = static_cast<std::int8_t>(data[10]);
    def.FloatFieldReset[2] = static_cast<std::int8_t>(data[10] ^ 0x5A);
    def.LastLinePos = Small(data[4] ^ data[9]);
    def.LastLinePos2 = Small(data[5] ^ data[10]) % 8;

    platform::TMemoryStream stream;
    stream.Write(data + 11, static_cast<std::int64_t>(size - 11));
    TDocPages pages;
    SplitDocumentPages(def, stream, pages);
    const char* begin = stream.Memory();
    const char* end = begin + stream.Size();
    for (const TDocPage& page : pages) {
        for (const char* line : page) {
            if (line >= begin && line < end) {
                fuzzutil::Check(std::memchr(line, 0, static_cast<std::size_t>(end - line)) != nullptr,
                                "a line ends inside the stream");
            } else {
                fuzzutil::Check(*line == 0, "a line outside the stream is the empty line");
            }
        }
    }

    // A form of Source fields over the pages.
    cXMLPAGEDATA form;
    for (int i = 0; i < 4; ++i) {
        cOBJECT* field = form.AddObjectNamed("Source");
        field->Properties["FieldName"] = "F" + std::to_string(i);
        field->Properties["Line"] = std::to_string(Small(data[i]));
        field->Properties["Col"] = std::to_string(static_cast<std::int8_t>(data[4 + i]));
        field->Properties["Width"] = std::to_string(Small(data[8 + i % 3]));
    }
    platform::TStringList list;
    CollectFieldValues(pages, form, TNeglectedNames{}, list);

    // The realignment on a line of its own, between guard bytes.
    std::string line = std::string(16, '#') + std::string(begin, static_cast<std::size_t>(stream.Size() - 1)) + '\0' +
                       std::string(16, '#');
    const std::string before = line;
    AlignLastTwoWords(line.data() + 16, def.FloatFieldReset[1], def.FloatFieldReset[2]);
    fuzzutil::Check(line.compare(0, 16, before, 0, 16) == 0 &&
                        line.compare(line.size() - 16, 16, before, before.size() - 16, 16) == 0,
                    "the realignment stays inside its line");
    return 0;
}
