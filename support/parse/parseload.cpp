/*
 * Gives document parsers their common services: names for hand-off files, the folder they go to,
 * patterns compiled on first use, and moving a document aside. Each object keeps the settings it
 * got at construction, and DefinitionIndex picks the map that HandOffPlace follows to a database's
 * folder. A Get...Re method has to succeed before Finds can match with its pattern. The record of
 * reported preferences is shared by all objects, hence its mutex.
 */
#include "support/parse/parseload.h"

#include "platform/base/text.h"
#include "platform/fs/filefind.h"
#include "platform/fs/fileops.h"
#include "support/parse/parsetext.h"

#include <mutex>
#include <set>
#include <utility>

using platform::G;

namespace {

// Definitions whose missing database preference was reported already
// (definition number, TxtDbPref): the parse folder meets the same files at
// every pass, and one line says it all.
std::mutex reported_mutex;
// Guarded by reported_mutex. The preference is part of the key, so a definition changed to another
// missing preference is reported anew.
std::set<std::pair<std::int32_t, std::int32_t>> reported_preferences;

} // namespace

// Number 42 gives "/42.txt" for test output and "/!orvik_0000000042_0.dbt" otherwise. The slash is
// added here, so Folder needs none at its end.
std::string cHANDOFFPLACE::TextName(std::int32_t n) const
{
    return Folder + (TestOutput ? NumberedName("/%d.txt", n) : NumberedName("/!orvik_%010d_0.dbt", n));
}

std::string cHANDOFFPLACE::PropertiesName(std::int32_t n) const
{
    return Folder + (TestOutput ? NumberedName("/%d.dbi", n) : NumberedName("/!orvik_%010d_0.dbi", n));
}

// The extension brings its own dot: number 42 with ".pdf" ends in "_0.pdf". Test output ignores it
// and uses ".img".
std::string cHANDOFFPLACE::CopyName(std::int32_t n, const std::string& extension) const
{
    return Folder + (TestOutput ? NumberedName("/%d.img", n) : NumberedName("/!orvik_%010d_0", n) + extension);
}

// A null env is allowed: the object then works with default settings and logs nothing.
cPARSELOAD::cPARSELOAD(cENVIRON* env)
    : RetailTitle(G("ΑΠΟΔΕΙΞΗ ΛΙΑΝΙΚΩΝ ΣΥΝΑΛΛΑΓΩΝ")), env_(env),
      settings_(env ? env->Settings() : std::make_shared<const cSETTINGS>())
{
}

cPARSELOAD::~cPARSELOAD() = default;

void cPARSELOAD::Log(const std::string& text)
{
    if (env_)
        env_->LogMessage(text);
}

void cPARSELOAD::Log(const char* label, const std::string& text)
{
    Log(std::string(label) + ": " + text);
}

// On a bad pattern logs the compiler's message and returns null.
std::unique_ptr<cREGEX> cPARSELOAD::CompileRe(const std::string& pattern)
{
    auto re = std::make_unique<cREGEX>();
    std::string error;
    if (!re->Compile(pattern, env_ ? env_->PcreTables.get() : nullptr, &error)) {
        Log(error);
        return nullptr;
    }
    return re;
}

// Compiles once and keeps the result. After a failure re stays null, so the next call tries, and
// logs, again.
bool cPARSELOAD::GetRe(std::unique_ptr<cREGEX>& re, const char* pattern)
{
    if (!re)
        re = CompileRe(pattern);
    return re != nullptr;
}

bool cPARSELOAD::GetSignatureTailRe()
{
    // Takes exactly one space between the groups, 36 characters in all; the full-line pattern
    // below allows any number of spaces or none.
    return GetRe(ReSignatureTail, "[0-9]{4} [0-9]{8} [0-9]{10} [A-Z]{3}[0-9]{8}");
}

bool cPARSELOAD::GetDateTimeRe()
{
    // The year has two digits: "5/11/24 9:07" matches. In "5/11/2024 9:07" the "24" would have to
    // be the hour, and no colon follows it.
    return GetRe(ReDateTime, "[0-9]{1,2}/[0-9]{1,2}/[0-9]{2} *[0-9]{1,2}:[0-9]{2}");
}

bool cPARSELOAD::GetTimeRe()
{
    return GetRe(ReTime, "[0-9]{1,2}:[0-9]{2}:[0-9]{2}");
}

bool cPARSELOAD::GetSignatureLineRe()
{
    return GetRe(ReSignatureLine, "[0-9A-F]{40} *[0-9]{4} *[0-9]{8} *[0-9]{10} *[A-Z]{3}[0-9]{8}");
}

bool cPARSELOAD::GetDateRe()
{
    // The middle group needs two digits, so "5/11/24" matches and "5/1/24" does not.
    return GetRe(ReDate, "[0-9]{1,2}/[0-9]{2}/[0-9]{1,4}");
}

// A pattern that failed to compile counts as not found.
bool cPARSELOAD::Finds(const std::unique_ptr<cREGEX>& re, const std::string& subject)
{
    return re && re->Match(subject) > 0;
}

const cIFKEYMAP* cPARSELOAD::Definition() const
{
    // The sign is tested first, since a negative index cast to size_t would turn into a huge
    // number.
    if (DefinitionIndex < 0 || static_cast<std::size_t>(DefinitionIndex) >= settings_->Maps.size())
        return nullptr;
    return &settings_->Maps[static_cast<std::size_t>(DefinitionIndex)];
}

bool cPARSELOAD::HandOffPlace(cHANDOFFPLACE& place, const char* label)
{
    // Clears what the caller passed in, so a false return leaves no folder from an earlier
    // document.
    place = cHANDOFFPLACE();
    // A negative index selects test output, which goes to ScanMetaDir under the plain numbered
    // names.
    if (DefinitionIndex < 0) {
        place.TestOutput = true;
        place.Folder = settings_->ScanMetaDir;
        return true;
    }
    const cIFKEYMAP* map = Definition();
    if (map) {
        // The way to the folder: DefinitionIndex, the map's TxtDbPref, the AdoMap entry under that
        // key, its SourceTempDir.
        auto it = settings_->AdoMap.find(map->TxtDbPref);
        if (it != settings_->AdoMap.end()) {
            place.Folder = it->second.SourceTempDir;
            return true;
        }
    }
    // With an index past the end there is no map to take an Id from, so the index itself and -1
    // stand in the key.
    const std::int32_t number = map ? map->Id : DefinitionIndex;
    const std::int32_t preference = map ? map->TxtDbPref : -1;
    bool first;
    {
        std::lock_guard<std::mutex> hold(reported_mutex);
        // insert reports true only for a new pair. The lock ends here, so logging doesn't hold up
        // other threads.
        first = reported_preferences.insert({number, preference}).second;
    }
    if (first)
        Log(label, "TXT database preference not set or not found: " + std::to_string(preference));
    return false;
}

bool cPARSELOAD::MoveToSubfolder(const std::string& path, const std::string& subfolder)
{
    // "/in/a.pdf" with subfolder "done" goes to "/in/done/a.pdf"; a path without a slash gets a
    // folder relative to the current one.
    const std::size_t slash = path.find_last_of('/');
    const std::string folder = (slash == std::string::npos ? std::string() : path.substr(0, slash + 1)) + subfolder;
    const std::string name = slash == std::string::npos ? path : path.substr(slash + 1);
    platform::ForceDirectories(folder);
    // A name taken by a document set aside before keeps that one: both stay
    // for the people who look into the folder.
    const platform::DWORD err = platform::MoveFileEx(path, folder + "/" + FreeFileName(folder, name),
                                                     platform::MOVEFILE_WRITE_THROUGH);
    // The move has no replace flag, so a name taken since FreeFileName looked ends up here as an
    // error instead of overwriting that file.
    if (err != platform::ERROR_SUCCESS) {
        Log("MoveFileEx(" + path + ") into " + folder + " error " + std::to_string(err));
        return false;
    }
    return true;
}

// Keeps the outcome in fate_, so a failed move is remembered as a document still in its old place.
void cPARSELOAD::SetAside(const std::string& path, const char* subfolder)
{
    fate_ = MoveToSubfolder(path, subfolder) ? cPARSEFATE::SetAside : cPARSEFATE::LeftInPlace;
}

// Numbering starts at 2: with "a.pdf" taken it tries "a (2).pdf", then "a (3).pdf". The name is
// only looked up, not reserved.
std::string FreeFileName(const std::string& folder, const std::string& name)
{
    auto taken = [&](const std::string& n) {
        // Anything that has attributes counts as taken, a folder included.
        return platform::GetFileAttributes(folder + "/" + n) != platform::INVALID_FILE_ATTRIBUTES;
    };
    if (!taken(name))
        return name;
    const std::size_t dot = name.find_last_of('.');
    // Only the last dot splits, so "a.tar.gz" becomes "a.tar (2).gz". A name whose only dot comes
    // first has no extension: ".profile" becomes ".profile (2)".
    const std::string stem = dot == std::string::npos || dot == 0 ? name : name.substr(0, dot);
    const std::string ext = dot == std::string::npos || dot == 0 ? std::string() : name.substr(dot);
    for (unsigned n = 2;; ++n) {
        const std::string candidate = stem + " (" + std::to_string(n) + ")" + ext;
        if (!taken(candidate))
            return candidate;
    }
}
