// Classification of a PDF without scan model by its text (retail receipts,
// date-stamped and time-stamped store documents) and its hand-off set.
#include "support/parse/parseload.h"

#include "platform/base/text.h"
#include "support/documents/pdflib.h"
#include "support/parse/parsetext.h"
#include "support/text/charconv.h"
#include "support/text/pathnames.h"

namespace {

constexpr const char* kLabel = "cPARSELOAD::ParsePDF";

} // namespace

bool cPARSELOAD::ParsePDF(const std::string& path)
{
    fate_ = cPARSEFATE::LeftInPlace;
    std::string text;
    if (!ExtractPdfText(WideFromAnsi(path), text, 7, 0)) {
        Log("Error reading PDF (7): " + path);
        SetAside(path, "unread");
        return false;
    }
    const std::string source_name = ExtractFileName(path);

    if (text.find(RetailTitle) != std::string::npos) {
        if (ParseRetailReceipts(text, source_name)) {
            fate_ = cPARSEFATE::HandedOff;
            return true;
        }
        // Without a sequence number the list waits for the next pass; a
        // list that could not be stored goes aside whole, and none of its
        // receipts was handed off.
        if (!counter_failed_) {
            Log("Retail receipts not stored: " + path);
            SetAside(path, "error");
        }
        return false;
    }

    platform::TStringList lines;
    lines.SetText(text);

    cHANDOFFPLACE place;
    if (!HandOffPlace(place, kLabel))
        return false;

    std::string first;
    for (const std::string& line : lines.Items()) {
        first = platform::Trim(line);
        if (!first.empty())
            break;
    }
    if (first.empty()) {
        Log("Unknown type (no lines or empty lines): " + path);
        SetAside(path, "unknown");
        return false;
    }
    const bool date_stamped = GetDateTimeRe() && Finds(ReDateTime, first);
    const bool time_stamped = !date_stamped && GetTimeRe() && Finds(ReTime, first);
    if (!date_stamped && !time_stamped) {
        Log("Unknown type: " + path);
        SetAside(path, "unknown");
        return false;
    }

    // A failed draw leaves the document for the next pass rather than
    // naming its set with -1.
    const std::int32_t n = env_ ? env_->GetCounter(true) : -1;
    if (n < 0)
        return false;

    cHANDOFFSET set;
    const std::string dbt = set.Add(place.TextName(n), true);
    const std::string dbi = set.Add(place.PropertiesName(n), true);
    const std::string copy = set.Add(place.CopyName(n, ".pdf"), true);

    platform::TStringList properties;
    bool order = false;
    if (date_stamped)
        ParseDateStampedDocument(lines, order, source_name, properties);
    else
        ParseTimeStampedDocument(lines, source_name, properties);
    if (order) {
        fate_ = cPARSEFATE::Dropped;
        return true;
    }

    if (const platform::DWORD err = set.Write(dbt, lines.Text())) {
        Log("Could not write file " + set.FinalPath(dbt) + " error " + std::to_string(err));
        return false;
    }
    if (const platform::DWORD err = set.Write(dbi, properties.Text())) {
        Log("Could not write file " + set.FinalPath(dbi) + " error: " + platform::ErrorText(err));
        return false;
    }
    if (const platform::DWORD err = set.Copy(path, copy)) {
        Log(kLabel, "Copy " + path + " -> " + set.FinalPath(copy) + " error " + std::to_string(err));
        return false;
    }
    std::string failed;
    if (const platform::DWORD err = set.Commit(failed)) {
        Log(kLabel, "MoveFileEx(" + failed + ") error " + std::to_string(err));
        return false;
    }
    fate_ = cPARSEFATE::HandedOff;
    return true;
}
