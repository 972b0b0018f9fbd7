// What a listener's peer sends: the start of a request, its header, the
// note and key texts of uploads, a price checker's line, an HTTP GET
// request and the XML of a data-set query. Whatever the bytes, the request
// is recognised as the listener reads it, an HTTP listing never shows a
// folder outside the scan-meta folder, and a query's values come back out
// of a data set as they went in.
//
// Input: one byte that picks the reader, then the peer's bytes (in an HTTP
// request "@" names the scan-meta folder).
#include "listener/dataset.h"
#include "listener/httpget.h"
#include "listener/pricecheck.h"
#include "listener/dispatch.h"
#include "listener/queries.h"
#include "listener/uploads.h"
#include "platform/base/text.h"
#include "platform/db/dbconnstr.h"
#include "platform/db/dberror.h"

#include "fuzz_util.h"

#include <pugixml.hpp>

#include <filesystem>
#include <map>
#include <string>

namespace {

std::string scanmeta;

void RequestStart(const std::string& bytes)
{
    // Every prefix, as the pieces of a request may arrive.
    const std::string head = bytes.substr(0, 64);
    for (std::size_t n = 0; n <= head.size(); ++n) {
        std::string line;
        const cREQUESTSTART start = RecognizeRequestStart(std::string_view(head.data(), n), line);
        if (start == cREQUESTSTART::PriceCheck) {
            fuzzutil::Check(line.compare(0, 8, "BARCODE ") == 0, "a price check's line");
            fuzzutil::Check(line.find_first_of(std::string("\r\0", 2)) == std::string::npos,
                            "the line ends before its CR and any NUL");
            const cPRICECODE code = ReadPriceCode(line);
            fuzzutil::Check(code.Readable == (code.Code.size() >= 11), "a readable code has 11 characters");
            fuzzutil::Check(code.Extra >= 0 && (code.Weight || code.Quantity || code.Extra == 0),
                            "only scale and quantity codes carry a number");
            ItemNumber(code.Item);
        }
    }
    if (head.size() < 64)
        return;
    cREQUEST request;
    ReadRequestHeader(head, request);
    fuzzutil::Check(request.text.size() <= 56 && request.text.find('\0') == std::string::npos,
                    "the header's text ends at its NUL, inside the header");
    fuzzutil::Check(BigEndian32(request.action) == head.substr(0, 4), "the action reads back");
    fuzzutil::Check(BigEndian32(request.length) == head.substr(4, 4), "the length reads back");
    for (const std::string& part : ColonParts(request.text))
        fuzzutil::Check(!part.empty() && part.find(':') == std::string::npos, "note parts hold no colon");
    std::string alias;
    std::int32_t number = 0;
    if (ReadStoreKey(request.text, alias, number))
        fuzzutil::Check(!alias.empty() && alias.find(':') == std::string::npos && number > 0, "a store key");
}

void Http(const std::string& bytes)
{
    // "@" stands for the scan-meta folder, which lies in the run's own
    // scratch folder.
    std::string request = bytes;
    for (std::size_t at = 0; (at = request.find('@', at)) != std::string::npos; at += scanmeta.size())
        request.replace(at, 1, scanmeta);
    const std::string body = HttpGetBody(request, scanmeta);
    // The folder beside the scan-meta folder is never listed: its file
    // shows only when the request itself names it.
    if (bytes.find("hidden") == std::string::npos)
        fuzzutil::Check(body.find("hidden") == std::string::npos, "nothing outside the scan-meta folder");
    const std::string response = HttpResponse(body);
    fuzzutil::Check(response.size() >= body.size() &&
                        response.compare(response.size() - body.size(), body.size(), body) == 0,
                    "the response ends with its body");
    const std::string decoded = platform::UrlDecode(bytes);
    fuzzutil::Check(decoded.size() <= bytes.size(), "decoding never lengthens");
}

void DataSet(const std::string& bytes)
{
    std::map<std::string, std::string> variables;
    if (!readXmlRequest(bytes, variables))
        return;
    std::vector<std::string> columns;
    std::vector<std::string> values;
    for (const auto& [name, value] : variables) {
        columns.push_back("C" + std::to_string(columns.size()));
        values.push_back(value);
        WithMySqlPaging(value, 3, 10);
    }
    const std::string doc = platform::Cp1253ToUtf8(DataSetHead(columns, "DataTable") +
                                                   DataSetRow(columns, values, "DataTable") + DataSetTail());
    pugi::xml_document parsed;
    fuzzutil::Check(static_cast<bool>(parsed.load_buffer(doc.data(), doc.size(),
                                                         pugi::parse_default | pugi::parse_ws_pcdata)),
                    "the data set is XML");
    const pugi::xml_node row = parsed.child("NewDataSet").child("DataTable");
    for (std::size_t i = 0; i < columns.size(); ++i) {
        const std::string back = row.child(columns[i].c_str()).text().get();
        std::string want = platform::Cp1253ToUtf8(values[i]);
        // XML reads every line end as LF.
        for (std::size_t at = 0; (at = want.find('\r', at)) != std::string::npos;)
            want.replace(at, want.compare(at, 2, "\r\n") == 0 ? 2 : 1, "\n");
        fuzzutil::Check(back == want, "a value reads back from the data set");
    }
}

void ConnectionString(const std::string& bytes)
{
    const std::string once = platform::BlankConnectionPasswords(bytes);
    fuzzutil::Check(platform::BlankConnectionPasswords(once) == once, "blanking twice changes nothing more");
    // The parser the database layer connects with finds no password left,
    // neither in the string nor in the ODBC string it becomes.
    for (const platform::TConnectionItem& item : platform::ParseConnectionString(once)) {
        if (platform::IsPasswordKey(item.key))
            fuzzutil::Check(item.value.empty(), "no password value is left");
        if (platform::AnsiSameText(item.key, "Extended Properties"))
            for (const platform::TConnectionItem& inner : platform::ParseConnectionString(item.value))
                if (platform::IsPasswordKey(inner.key))
                    fuzzutil::Check(inner.value.empty(), "no password value is left inside");
    }
    try {
        for (const platform::TConnectionItem& item :
             platform::ParseConnectionString(platform::TranslateConnectionString(once).connect))
            if (platform::IsPasswordKey(item.key))
                fuzzutil::Check(item.value.empty(), "the driver is given no password");
    } catch (const platform::EDatabaseError&) {
    }
}

} // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***)
{
    namespace fs = std::filesystem;
    scanmeta = fuzzutil::Path("scanmeta");
    fs::create_directories(scanmeta + "/20261201/inner");
    fs::create_directories(scanmeta + "/notes");
    fs::create_directories(fuzzutil::Path("hidden"));
    for (const std::string& file : {scanmeta + "/20261201/a.pdf", scanmeta + "/notes/b.txt",
                                    fuzzutil::Path("hidden") + "/c.txt", fuzzutil::Path("hidden.txt")})
        fuzzutil::WriteFile(file.substr(fuzzutil::Scratch().size() + 1), nullptr, 0);
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    return fuzzutil::RunPicked(data, size, {RequestStart, Http, DataSet, ConnectionString});
}
