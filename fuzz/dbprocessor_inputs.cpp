// What other programs and people hand the database processor: e-mail jobs
// and the body template, CSV imports of staff and customer addresses, the
// names of hand-off, receipt and signature files, the hand-off files
// themselves (".dbi", ".dbe"), a fiscal device's data line and the
// directory export's output. Whatever the bytes, every reader gives what
// it promises: UTF-8 bodies, trimmed addresses, codes of their width, dates
// that exist, names that stay one name.
//
// Input: one byte that picks the reader, then its bytes:
//   0  an HTML body template
//   1  an e-mail job (its lines: recipients, time, id; then a name)
//   2  a CSV import file of the staff list
//   3  a CSV import file of customers' addresses
//   4  a file name
//   5  the lines of a hand-off or export file (and the dates of its values)
#include "dbprocessor/filing/docdate.h"
#include "dbprocessor/filing/docfiler.h"
#include "dbprocessor/imports/imports.h"
#include "dbprocessor/mail/emailjob.h"
#include "dbprocessor/mail/htmltotext.h"
#include "dbprocessor/mail/sendemailthread.h"
#include "dbprocessor/scan/filekey.h"
#include "dbprocessor/scan/scancycle.h"
#include "dbprocessor/signatures/addsignaturethread.h"
#include "platform/base/memstream.h"
#include "platform/base/stringlist.h"
#include "platform/base/time.h"
#include "support/documents/docprops.h"
#include "support/environ/environ.h"
#include "support/parse/parsetext.h"

#include "fuzz_util.h"

#include <string>
#include <vector>

namespace {

// Counts every byte up to and including the space as blank, so tabs and other control characters
// fail too. The unsigned casts keep UTF-8 bytes from 0x80 up from comparing as negative. An empty
// text is not trimmed here, so an empty entry in an address list fails the check.
bool Trimmed(const std::string& text)
{
    return !text.empty() && static_cast<unsigned char>(text.front()) > ' ' &&
           static_cast<unsigned char>(text.back()) > ' ';
}

void Html(const std::string& bytes)
{
    std::string text;
    HtmlToText(bytes, text);
    fuzzutil::Check(text.find('<') == std::string::npos, "no tag is left");
    fuzzutil::Check(text.find('\0') == std::string::npos, "the text ends at the first NUL");
    // Takes the raw input, not the text made above: the conversion to UTF-8 is tested on its own.
    fuzzutil::Check(IsValidUtf8(TemplateToUtf8(bytes)), "the body is UTF-8");
}

void EmailJob(const std::string& bytes)
{
    platform::TStringList lines;
    lines.SetText(bytes);
    // A line past the end reads as empty, so an input of one line still runs all the parsers
    // below.
    const auto line = [&](int i) { return i < lines.Count() ? lines[i] : std::string(); };
    for (const std::string& address : SplitAddressList(line(0)))
        fuzzutil::Check(Trimmed(address) && address.find(';') == std::string::npos, "a trimmed address");
    platform::TDateTime when = 0;
    // A refused time is a valid outcome; only an accepted one has to convert to a calendar date
    // and time.
    if (ParseJobTime(line(1), when)) {
        platform::SYSTEMTIME st;
        fuzzutil::Check(platform::DateTimeToSystemTime(when, st), "a time that exists");
    }
    std::int32_t station = 0, seq_no = 0;
    ParseJobId(line(2), station, seq_no);
    std::string host;
    unsigned port = 0;
    SplitSmtpHostPort(line(3), host, port);
    fuzzutil::Check(host.find(':') == std::string::npos && port <= 65535, "a host and a port");
    IsEmailJobName(line(4));
}

// The two objects are static, built at the first call and reused for later inputs, while the map
// and the count start fresh each time. The connections are declared first because the imports
// object is constructed with them.
void CsvImport(const std::string& bytes, bool addresses)
{
    static cCONNECTIONS connections;
    static cDBIMPORTS imports(fuzzutil::Environ(), connections);
    const std::string path =
        fuzzutil::WriteFile("import.csv", reinterpret_cast<const std::uint8_t*>(bytes.data()), bytes.size());
    int records = 0;
    if (addresses) {
        std::map<std::string, std::string> map;
        fuzzutil::Check(imports.loadEmailData(path, map, records), "the file is read");
        for (const auto& [afm, address] : map)
            fuzzutil::Check(afm.size() >= 9, "a tax number of 9 characters at least");
    } else {
        cHRMAP map;
        fuzzutil::Check(imports.loadHRData(path, map, records), "the file is read");
        for (const auto& [user, record] : map) {
            fuzzutil::Check(record.StoreId.size() == 4, "a store code of 4 characters");
            // The date is one number, year * 10000 + month * 100 + day: 10101 is day 1 of month 1
            // in year 1, and 99991231 the last day of year 9999.
            fuzzutil::Check(record.Date >= 10101 && record.Date <= 99991231, "a date");
        }
    }
    fuzzutil::Check(records >= 0, "a count");
}

// RunPicked takes readers with a single string parameter, so this and AddressList each fix the
// flag of CsvImport.
void StaffList(const std::string& bytes)
{
    CsvImport(bytes, false);
}

void AddressList(const std::string& bytes)
{
    CsvImport(bytes, true);
}

void Names(const std::string& name)
{
    sRECEIPTNAME receipt;
    if (ParseReceiptName(name, receipt)) {
        fuzzutil::Check(receipt.DocDate.size() == 10, "a receipt's date");
        // Year, month and day are cut at positions 0, 5 and 8, one separator character between
        // them. The length check comes first because substr throws when it starts past the end;
        // stoi throws on a part without digits, which also stops the run.
        fuzzutil::Check(IsCalendarDate(std::stoi(receipt.DocDate.substr(0, 4)), std::stoi(receipt.DocDate.substr(5, 2)),
                                       std::stoi(receipt.DocDate.substr(8, 2))),
                        "a receipt's day exists");
    }
    std::int32_t station = 0, seq_no = 0;
    ParseSignatureName(name, station, seq_no);
    GetStationSeqno(name, 7, station, seq_no);
    const std::string rekeyed = RekeyedName(name, 4711);
    // Reads as an implication: the new name may hold a slash only if the old one did.
    fuzzutil::Check(rekeyed.find('/') == std::string::npos || name.find('/') != std::string::npos,
                    "a document file renamed for its row stays in its folder");
    // Only a name that gave a number can be read back: 4711 must then stand in its place, with the
    // station unchanged.
    if (seq_no > 0) {
        std::int32_t st = 0, sn = 0;
        GetStationSeqno(rekeyed, 7, st, sn);
        fuzzutil::Check(sn == 4711 && st == station, "a document file renamed for its row reads back with its number");
    }
    DocumentTypeCode(name);
    for (int kind = 0; kind < 2; ++kind) {
        cPROPERTYMAP properties;
        const bool read = kind == 0 ? TaxSetProperties(name, "0042", properties) : ZReportProperties(name, properties);
        // Holds both ways: a name of 31 characters must be accepted, and one of any other length
        // refused.
        fuzzutil::Check(read == (name.size() == 31), "a fiscal name of 31 characters");
        // Looking up a missing key gives an empty value, so a property that was not set fails here
        // as well.
        if (read)
            fuzzutil::Check(properties["DOCDATE"].size() == 10 && properties["EAFDSS"] == name.substr(0, 11),
                            "a fiscal name's date and device");
    }
    const std::string part = ExportNamePart(name);
    fuzzutil::Check(part.find('/') == std::string::npos && part != "." && part != "..", "one name part");
    std::string renamed, prefix;
    std::int32_t old_seq_no = 0;
    if (RenamedDbtName(name, 4711, renamed, prefix, old_seq_no)) {
        fuzzutil::Check(renamed.find('/') == std::string::npos || name.find('/') != std::string::npos,
                        "the new name stays in its folder");
        std::string again, prefix_again;
        std::int32_t read = 0;
        // The second renaming serves only to read: it must report 4711 as the number it replaces,
        // and the same prefix. The name it makes is not looked at.
        fuzzutil::Check(RenamedDbtName(renamed, 1, again, prefix_again, read) && read == 4711 &&
                            prefix_again == prefix,
                        "the new name reads back with its number");
    }
}

void Lines(const std::string& bytes)
{
    platform::TStringList lines;
    lines.SetText(bytes);
    std::string signature, emails;
    ReadDbeLines(lines.Items(), signature, emails);
    // A user of "[Sales]" fails, being a group heading taken for a member; an empty user or
    // "[Sales" passes.
    for (const cADROW& row : ReadAdGroups(lines.Items()))
        fuzzutil::Check(row.User.empty() || row.User.front() != '[' || row.User.back() != ']' || row.User.size() < 2,
                        "a group line is no user");
    const std::string path =
        fuzzutil::WriteFile("handoff.dbi", reinterpret_cast<const std::uint8_t*>(bytes.data()), bytes.size());
    cPROPERTYMAP properties;
    fuzzutil::Check(LoadIndexFile(path, properties), "the file is read");
    for (const auto& [name, value] : properties) {
        fuzzutil::Check(value.size() <= 1000, "values of 1000 characters at most");
        platform::TDateTime date = 0;
        if (ReadDocDate(value, date)) {
            platform::SYSTEMTIME st;
            fuzzutil::Check(platform::DateTimeToSystemTime(date, st) && st.wYear >= 1753, "a document date that exists");
        }
    }
    platform::TMemoryStream line;
    line.Write(bytes.data(), static_cast<std::int64_t>(bytes.size()));
    // Runs after the loop, on the map that already holds the index file's values, so the checks
    // above see only what LoadIndexFile gave.
    FiscalLineToProperties(line, properties);
}

} // namespace

// Sets up the environment before the first input, so that readers which never ask for it
// themselves also find it in place.
extern "C" int LLVMFuzzerInitialize(int*, char***)
{
    fuzzutil::Environ();
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    // The order of this list gives the first byte its meaning: 13 % 6 is 1, which picks EmailJob.
    // Adding or moving a reader changes what stored inputs run.
    return fuzzutil::RunPicked(data, size, {Html, EmailJob, StaffList, AddressList, Names, Lines});
}
