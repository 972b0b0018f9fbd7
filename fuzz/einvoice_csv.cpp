// Text files of e-invoice field mappings, as an import reads them: any
// bytes in either encoding with several separator sets; every record read
// from an ELOT928 file is written and read back unchanged.
#include "control/einvoice/editor/einvcsv.h"

#include "fuzz_util.h"

#include <string>
#include <vector>

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    const std::string bytes = fuzzutil::Bytes(data, size);
    for (const char* separators : {";", ",", ";,\t"}) {
        ParseRecordFile(bytes, cCSVENCODING::Utf8, separators);
        const std::vector<cCSVRECORD> records = ParseRecordFile(bytes, cCSVENCODING::Elot928, separators);
        for (const cCSVRECORD& record : records) {
            for (char separator : {';', ','}) {
                const std::string line = RecordLine(record, separator, cCSVENCODING::Elot928);
                const std::vector<cCSVRECORD> back =
                    ParseRecordFile(line, cCSVENCODING::Elot928, std::string(1, separator));
                fuzzutil::Check(back.size() == 1, "one record a line");
                fuzzutil::Check(back[0].Field == record.Field, "the field value comes back");
                fuzzutil::Check(back[0].Addresses == record.Addresses, "the addresses come back");
            }
        }
    }
    GroupFileName(bytes, static_cast<int>(size % 40));
    return 0;
}
