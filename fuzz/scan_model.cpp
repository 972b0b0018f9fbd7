// Scan models on the documents of a parse folder: whatever model file an
// operator wrote and whatever text a PDF's pages give, the model loads or
// is refused, every profile is tried on the pages and on the document's
// file name, and the document date made from the values is a day that
// exists, written "yyyy-mm-dd".
//
// Input: the model's XML, a NUL, the pages' option-4 text (pages cut at
// form feeds), a NUL, then the document's file name.
#include "platform/fs/safename.h"
#include "support/parse/parsetext.h"
#include "support/parse/scanmatch.h"
#include "support/parse/scanmodel.h"
#include "support/parse/textobj.h"

#include "fuzz_util.h"

#include <string>
#include <vector>

namespace {

void CheckDocDate(const cSCANVALUES& values)
{
    const auto date = values.find("DOCDATE");
    if (date == values.end())
        return;
    const std::string& text = date->second.Text;
    fuzzutil::Check(text.size() == 10 && text[4] == '-' && text[7] == '-', "yyyy-mm-dd");
    fuzzutil::Check(IsCalendarDate(DecimalOrZero(text.substr(0, 4)), DecimalOrZero(text.substr(5, 2)),
                                   DecimalOrZero(text.substr(8, 2))),
                    "a day that exists");
}

} // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***)
{
    fuzzutil::Scratch();
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    const std::string input = fuzzutil::Bytes(data, size);
    const std::size_t first = input.find('\0');
    const std::string xml = input.substr(0, first);
    const std::string rest = first == std::string::npos ? std::string() : input.substr(first + 1);
    const std::size_t second = rest.find('\0');
    const std::string text = rest.substr(0, second);
    const std::string name = second == std::string::npos ? std::string() : rest.substr(second + 1);

    std::vector<cSCANPROFILE> profiles;
    if (!ReadScanProfilesXml(xml.data(), xml.size(), profiles))
        return 0;
    for (const cSCANPROFILE& profile : profiles)
        for (std::size_t i = 0; i < profile.records.size(); ++i)
            for (std::size_t k = i + 1; k < profile.records.size(); ++k)
                fuzzutil::Check(profile.records[i].id != profile.records[k].id, "ids unique within a profile");

    cTEXTPAGES pages;
    AppendTextObjPages(text, pages);
    DropLeadingEmptyPages(pages);

    cSCANVALUES values;
    if (MatchScanProfiles(pages, profiles, values)) {
        // A satisfied profile's date values that name a day give DOCDATE,
        // unless a rule wrote DOCDATE itself.
        bool own = false;
        for (const cSCANPROFILE& profile : profiles)
            for (const cSCANRECORD& record : profile.records)
                own = own || record.fieldname == "DOCDATE";
        if (!own)
            CheckDocDate(values);
    }

    // The file rules on a file of that name in the scratch folder.
    const std::string file = fuzzutil::WriteFile(platform::SafeFileNameComponent(name), nullptr, 0);
    for (const cSCANPROFILE& profile : profiles) {
        cSCANVALUES file_values;
        fuzzutil::Check(ApplyFileRecords(profile.records, file, file_values, {}) >= 0, "a count of open patterns");
        file_values.erase("DOCDATE");
        SetDocDate(file_values);
        CheckDocDate(file_values);
    }
    cSCANVALUES supplier;
    if (SupplierFromFileName(name, supplier))
        fuzzutil::Check(supplier.count("Source") == 1, "a supplier's name gives its source");
    return 0;
}
