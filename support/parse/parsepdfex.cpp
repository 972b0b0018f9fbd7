// A PDF or CSV file read with a scan model: the first profile whose page
// filters and file-name patterns are all satisfied gives the document's
// values; a supplier's file name can stand in for a profile.
#include "support/parse/parseload.h"
#include "support/parse/parsetext.h"
#include "support/parse/scanmatch.h"

#include "platform/base/text.h"
#include "support/documents/pdflib.h"
#include "support/text/charconv.h"
#include "support/text/pathnames.h"

namespace {

constexpr const char* kLabel = "cPARSELOAD::ParsePDFEx";

} // namespace

bool cPARSELOAD::ParsePDFEx(const std::string& path, const std::string& scan_model)
{
    fate_ = cPARSEFATE::LeftInPlace;
    std::vector<cSCANPROFILE> profiles;
    if (!ReadScanProfiles(settings_->ScanMetaDir + "/" + scan_model, profiles) || profiles.empty())
        return false;

    const cSCANSINK sink{env_, kLabel};
    const std::string extension = platform::AnsiLowerCase(ExtractFileExt(path));
    const bool pdf = extension == ".pdf";
    cTEXTPAGES pages;
    if (pdf) {
        // A PDF whose text cannot be read (damaged, encrypted) goes aside
        // like one the text parser cannot read, instead of being tried
        // again at every pass.
        if (!FillTextObjArray(WideFromAnsi(path), 4, pages)) {
            sink.Log("FillTextObjArray() error");
            SetAside(path, "unread");
            return false;
        }
        DropLeadingEmptyPages(pages);
    }

    cSCANVALUES values;
    const bool accepted = MatchDocumentProfiles(path, pages, profiles, values, sink);
    if (!accepted) {
        sink.Log("Could not satisfy any filter!");
        SetAside(path, "unknown");
        return false;
    }

    // Checked before a number is drawn: a document that waits for its
    // database definition uses up no number at each pass.
    cHANDOFFPLACE place;
    if (!HandOffPlace(place, kLabel))
        return false;
    const std::int32_t n = env_ ? env_->GetCounter(true) : -1;
    if (n < 0)
        return false;

    std::string text;
    if (pdf && !ExtractPdfText(WideFromAnsi(path), text, 7, 0)) {
        sink.Log("Error reading PDF (7): " + path);
        SetAside(path, "unread");
        return false;
    }

    cHANDOFFSET set;
    const std::string dbt_name = place.TextName(n);
    const std::string dbt = set.Add(dbt_name, false);
    const std::string dbi = set.Add(place.PropertiesName(n), true);
    const std::string copy = set.Add(place.CopyName(n, extension), true);
    bool created = false;
    if (const platform::DWORD err = set.Write(dbt, WithCrLf(text), &created)) {
        sink.Log((created ? "Could not write file " : "Could not create file ") + dbt_name + " error " +
                 std::to_string(err));
        return false;
    }
    std::string properties;
    for (const std::string& line : ScanPropertyLines(values))
        properties += line + "\r\n";
    if (const platform::DWORD err = set.Write(dbi, properties)) {
        sink.Log("Could not write file " + set.FinalPath(dbi) + " error: " + platform::ErrorText(err));
        return false;
    }
    if (const platform::DWORD err = set.Copy(path, copy)) {
        sink.Log("Copy " + path + " -> " + set.FinalPath(copy) + " error " + std::to_string(err));
        return false;
    }
    std::string failed;
    if (const platform::DWORD err = set.Commit(failed)) {
        sink.Log("MoveFileEx(" + failed + ") error " + std::to_string(err));
        return false;
    }
    fate_ = cPARSEFATE::HandedOff;
    return true;
}
