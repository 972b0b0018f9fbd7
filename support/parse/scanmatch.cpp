/*
 * Reads named values out of a document by running the rules of scan profiles over its file name,
 * its write time and the positioned text of its pages. MatchDocumentProfiles tries the profiles in
 * order and the first one satisfied wins. For each it clears the values, lets ApplyFileRecords
 * fill them, lets ApplyPageRoles add the page text, and on success has SetDocDate derive DOCDATE.
 * The value map and the Matched flags carry the state between these steps, so both start afresh
 * with each profile. ScanPropertyLines finally turns the map into property lines.
 */
#include "support/parse/scanmatch.h"

#include "platform/base/text.h"
#include "platform/fs/file.h"
#include "support/environ/environ.h"
#include "support/parse/parsetext.h"
#include "support/text/pathnames.h"
#include "support/text/regex.h"
#include "support/text/strsplit.h"

#include <climits>
#include <cmath>

using platform::G;

namespace {

// At most this many characters follow a start text.
constexpr std::size_t kStartTake = 1000;

// A coordinate scaled to thousandths and truncated toward zero; clamped so
// that a huge or broken number in a model or a page cannot overflow.
long long Scaled(double v)
{
    const double s = std::trunc(v * 1000.0);
    // Written as a negated comparison so that a NaN, for which every comparison is false, is
    // caught here and never reaches the cast.
    if (!(s > -1e15))
        return -1000000000000000LL;
    if (!(s < 1e15))
        return 1000000000000000LL;
    return static_cast<long long>(s);
}

bool Overlap(const cTEXTOBJ& item, const cSCANRECORD& r)
{
    const long long il = Scaled(item.Left), it = Scaled(item.Top);
    const long long ir = Scaled(item.Right), ib = Scaled(item.Bottom);
    const long long rl = Scaled(r.x), rt = Scaled(r.y);
    const long long rr = Scaled(r.x + r.width), rb = Scaled(r.y + r.height);
    // Both comparisons are strict, so areas that merely touch do not overlap: an item that ends at
    // 10 misses a rule that starts at 10. A rule of zero width or height matches nothing.
    return std::max(il, rl) < std::min(ir, rr) && std::max(it, rt) < std::min(ib, rb);
}

// The value's text cut by the rule's start and end texts.
std::string CutValue(const cSCANRECORD& r, const std::string& s)
{
    std::string v = s;
    // With starthow 0 the value begins after the start text, with 1 it includes it; when the text
    // is not found the value stays whole. For start text "No:", starthow 0, endhow 1 and no end
    // text, "Invoice No: 4711 A" becomes "4711 A" here and "4711" at the blank below. Without the
    // trim, the blank after "No:" would end the value at once.
    if ((r.starthow == 0 || r.starthow == 1) && !r.startstr.empty()) {
        const std::size_t at = s.find(r.startstr);
        if (at != std::string::npos) {
            const std::size_t from = r.starthow == 0 ? at + r.startstr.size() : at;
            v = platform::Trim(s.substr(from, kStartTake));
        }
    }
    // An empty end text cuts nothing under endhow 0, while under endhow 1 it stands for the first
    // blank.
    if (r.endhow == 0 || r.endhow == 1) {
        if (!r.endstr.empty()) {
            const std::size_t at = v.find(r.endstr);
            if (at != std::string::npos)
                v = platform::Trim(v.substr(0, at));
        } else if (r.endhow == 1) {
            const std::size_t blank = v.find(' ');
            if (blank != std::string::npos)
                v = platform::Trim(v.substr(0, blank));
        }
    }
    return v;
}

// The piece of the file name a Pathname rule without pattern takes.
std::string NamePiece(const std::string& name, double x, double width)
{
    // Here x is a position counted from 1 and width a number of characters: x 12 and width 4 take
    // characters 12 to 15. An x below 1 counts as 1, and a width below 1 takes nothing.
    const double from = std::max(1.0, std::trunc(x));
    const double count = std::trunc(width);
    if (count <= 0 || from > static_cast<double>(name.size()))
        return std::string();
    const int f = static_cast<int>(from);
    // Compared as doubles first, because a huge width from the model would overflow the int sum.
    const int to = count >= static_cast<double>(INT_MAX) - from ? INT_MAX : f + static_cast<int>(count) - 1;
    return platform::Trim(Columns(name, f, to));
}

// The Pathname value of a pattern: the highest group that took part in
// the match, or the whole match. Empty when it does not match or does not
// compile (logged).
std::string NameMatch(const std::string& stem, const std::string& pattern, const cSCANSINK& sink, bool& matched)
{
    // Stays false when the pattern does not compile, so the caller counts the rule as open and the
    // profile is not accepted.
    matched = false;
    cREGEX re;
    std::string error;
    if (!re.Compile(pattern, sink.Tables(), &error)) {
        while (!error.empty() && (error.back() == '\n' || error.back() == '\r'))
            error.pop_back();
        sink.Log(error);
        return std::string();
    }
    const int r = re.Match(stem);
    if (r <= 0)
        return std::string();
    matched = true;
    std::size_t start = 0, end = 0;
    // Match returns one more than the highest group that took part: 1 for a pattern without
    // groups, which selects group 0, the whole match, and 2 when group 1 took part.
    if (!re.GroupSpan(r - 1, start, end))
        return std::string();
    return stem.substr(start, end - start);
}

// The first day of the month before the file's last write (UTC), or the
// last day of that month. Empty after a logged failure.
std::string PreviousMonthDate(const std::string& path, bool first_day, const cSCANSINK& sink)
{
    using namespace platform;
    FileHandle file;
    DWORD err = file.Open(path, GENERIC_READ, FILE_SHARE_READ | FILE_SHARE_WRITE, OPEN_EXISTING);
    if (err != ERROR_SUCCESS) {
        sink.Log("open " + path + " error " + std::to_string(err));
        return std::string();
    }
    FILETIME written;
    err = file.GetFileTime(nullptr, nullptr, &written);
    if (err != ERROR_SUCCESS) {
        sink.Log("GetFileTime(" + path + ") error " + std::to_string(err));
        return std::string();
    }
    SYSTEMTIME st;
    if (!FileTimeToSystemTime(written, st)) {
        sink.Log("FileTimeToSystemTime(" + path + ") error " + std::to_string(GetLastError()));
        return std::string();
    }
    // A file written in January 2024 gives month 0, which turns into December 2023.
    int year = st.wYear, month = st.wMonth - 1;
    if (month == 0) {
        month = 12;
        --year;
    }
    if (first_day)
        return FormatIsoDate(year, month, 1);
    // Counts down from 31 to the first day the calendar has, so February ends at 28 or 29 without
    // a table here.
    int day = 31;
    while (!IsCalendarDate(year, month, day))
        --day;
    return FormatIsoDate(year, month, day);
}

} // namespace

void cSCANSINK::Log(const std::string& text) const
{
    if (!Env)
        return;
    if (Label && *Label)
        Env->LogMessage(std::string(Label) + ": " + text);
    else
        Env->LogMessage(text);
}

const unsigned char* cSCANSINK::Tables() const
{
    return Env ? Env->PcreTables.get() : nullptr;
}

// Runs every rule of one page role over the items of a page. The items form the outer loop, so a
// field's text is joined in the order the page lists them. Fields are shared by name: a rule adds
// to what an earlier page, another rule or ApplyFileRecords left under its fieldname.
void MatchRecordsOnPage(std::vector<cSCANRECORD>& records, const std::vector<cTEXTOBJ>& page, int role,
                        cSCANVALUES& values, const cSCANSINK& sink)
{
    for (const cTEXTOBJ& item : page) {
        for (cSCANRECORD& r : records) {
            if (r.pgtyp != role || !Overlap(item, r))
                continue;
            std::string s = item.Text;
            auto it = values.find(r.fieldname);
            // The stored text has already been cut, and the joined text is cut again. After "No:
            // 4711 A" was cut to "4711", a further item "B" gives "4711 B", which the blank rule
            // brings back to "4711".
            if (it != values.end())
                s = it->second.Text + " " + item.Text;
            std::string v = CutValue(r, s);
            // The filter is tested again on the grown value with each item, so Matched tells about
            // the latest text, not about any earlier one. A rule without a filter leaves Matched
            // alone, and AllRecordsFound does not ask for it.
            if (!r.filterstr.empty()) {
                if (r.isregex) {
                    std::string message;
                    r.Matched = RegexMatch(v, r.filterstr, message, sink.Tables());
                    if (!r.Matched && !message.empty())
                        sink.Log(message);
                } else {
                    r.Matched = v.find(r.filterstr) != std::string::npos;
                }
            }
            values.insert_or_assign(r.fieldname, cSCANVALUE(r.fieldtype, std::move(v)));
        }
    }
}

void ApplyPageRoles(std::vector<cSCANRECORD>& records, const cTEXTPAGES& pages, cSCANVALUES& values,
                    const cSCANSINK& sink)
{
    const std::size_t n = pages.size();
    if (n == 0)
        return;
    // A document of one page is both first and last: the rules of both roles run on it, first-page
    // rules before last-page rules, and no page counts as a middle one.
    MatchRecordsOnPage(records, pages[0], SCAN_FIRST, values, sink);
    for (std::size_t i = 1; i + 1 < n; ++i)
        MatchRecordsOnPage(records, pages[i], SCAN_MIDDLE, values, sink);
    MatchRecordsOnPage(records, pages[n - 1], SCAN_LAST, values, sink);
}

bool AllRecordsFound(const std::vector<cSCANRECORD>& records)
{
    // Relies on the page roles having the lowest pgtyp values, up to SCAN_LAST; file rules are
    // judged by the count of ApplyFileRecords instead. Without pages no filter can match, so a
    // profile with a filtered page rule fails here for a CSV file.
    for (const cSCANRECORD& r : records)
        if (r.pgtyp <= SCAN_LAST && !r.filterstr.empty() && !r.Matched)
            return false;
    return true;
}

// Fills the values that need no page text and returns how many file-name patterns did not match;
// the caller accepts a profile only at 0. Rules without a pattern never count as open, even when
// they yield nothing.
int ApplyFileRecords(const std::vector<cSCANRECORD>& records, const std::string& path, cSCANVALUES& values,
                     const cSCANSINK& sink)
{
    static const std::string kStoreCode = G("Κωδ.καταστήματος");
    int open = 0;
    const std::string name = ExtractFileName(path);
    for (const cSCANRECORD& r : records) {
        switch (r.pgtyp) {
        case SCAN_ADDITIONAL:
            values.insert_or_assign(r.fieldname, cSCANVALUE(SCAN_DATABASE, r.filterstr));
            break;
        case SCAN_PATHNAME: {
            values.emplace("SCANPATHNAME", cSCANVALUE(SCAN_DATABASE, name));
            std::string v;
            if (r.filterstr.empty()) {
                v = NamePiece(name, r.x, r.width);
            } else {
                // Counted as open first and taken back on a match, so a pattern that matched but
                // captured an empty text still satisfies the rule.
                ++open;
                // The pattern sees the name without its extension, while NamePiece counts its
                // columns on the full name.
                const std::size_t dot = name.find_last_of('.');
                bool matched = false;
                v = NameMatch(dot == std::string::npos ? name : name.substr(0, dot), r.filterstr, sink, matched);
                if (matched)
                    --open;
            }
            if (v.empty())
                break;
            if (platform::AnsiSameText(r.fieldname, kStoreCode)) {
                // The store code is brought to exactly four characters: "57" becomes "0057", and
                // "12345" keeps its first four, "1234".
                if (v.size() < 4)
                    v.insert(0, 4 - v.size(), '0');
                v.resize(4);
            }
            values.insert_or_assign(r.fieldname, cSCANVALUE(r.fieldtype, std::move(v)));
            break;
        }
        case SCAN_PREVMONTH_1ST:
        case SCAN_PREVMONTH_END: {
            std::string v = PreviousMonthDate(path, r.pgtyp == SCAN_PREVMONTH_1ST, sink);
            if (!v.empty())
                values.insert_or_assign(r.fieldname, cSCANVALUE(r.fieldtype, std::move(v)));
            break;
        }
        default:
            break;
        }
    }
    return open;
}

void SetDocDate(cSCANVALUES& values)
{
    // Collected first: adding DOCDATE while walking the map would disturb it.
    std::string date;
    for (const auto& [name, value] : values) {
        if (value.FieldType != SCAN_DATE)
            continue;
        const cANSISTRSPLIT split(value.Text, "-/. ");
        std::vector<std::string> p;
        // Empty pieces are dropped, so doubled separators do no harm, and pieces after the third,
        // such as a time, are ignored.
        for (unsigned i = 0; i < split.Count(); ++i)
            if (!split[i].empty())
                p.push_back(split[i]);
        if (p.size() < 3)
            continue;
        int year, month, day;
        // Only a four-character first piece means year first; otherwise the day leads. "2024-3-5"
        // and "5.3.24" both give 2024-03-05. A year piece of three, or of more than four,
        // characters sets year 0, which the range test refuses.
        if (p[0].size() == 4 && p[1].size() <= 2 && p[2].size() <= 2) {
            year = LeadingDigits(p[0]);
            month = LeadingDigits(p[1]);
            day = LeadingDigits(p[2]);
        } else {
            day = LeadingDigits(p[0]);
            month = LeadingDigits(p[1]);
            if (p[2].size() == 4)
                year = LeadingDigits(p[2]);
            else if (p[2].size() <= 2)
                year = LeadingDigits(p[2]) + 2000;
            else
                year = 0;
        }
        // A day the calendar does not have (day 0, 31 February) is no date.
        if (year >= 2000 && year <= 2032 && IsCalendarDate(year, month, day)) {
            date = FormatIsoDate(year, month, day);
            break;
        }
    }
    // A DOCDATE that a rule of the model has already set is kept, because emplace does not
    // overwrite.
    if (!date.empty())
        values.emplace("DOCDATE", cSCANVALUE(SCAN_DATABASE, date));
}

bool MatchDocumentProfiles(const std::string& path, const cTEXTPAGES& pages, const std::vector<cSCANPROFILE>& profiles,
                           cSCANVALUES& values, const cSCANSINK& sink)
{
    for (const cSCANPROFILE& profile : profiles) {
        // The profiles are const, so Matched is marked on a copy of the records.
        std::vector<cSCANRECORD> records = profile.records;
        for (cSCANRECORD& r : records)
            r.Matched = false;
        values.clear();
        // Runs before the page rules, which then append to any value of the same name set here.
        const int open = ApplyFileRecords(records, path, values, sink);
        ApplyPageRoles(records, pages, values, sink);
        // A supplier's file name can replace unmatched page filters but not an open file-name
        // pattern. When no profile fits, values still holds what the last one left, so it counts
        // only after a true return.
        if (open == 0 && (AllRecordsFound(records) || SupplierFromFileName(path, values))) {
            SetDocDate(values);
            return true;
        }
    }
    return false;
}

std::vector<std::string> ScanPropertyLines(const cSCANVALUES& values)
{
    std::vector<std::string> lines;
    for (const auto& [name, value] : values)
        if (value.FieldType == SCAN_DATABASE)
            lines.push_back(name + "=" + value.Text);
    return lines;
}

// Accepts names of the form "12345678_A_77_20240305.pdf" and replaces all values of the profile.
// The example gives the number "012345678", series A, document 77 and the date "05.03.2024", from
// which SetDocDate makes DOCDATE 2024-03-05. Nothing here checks for digits: a date piece without
// them merely yields no DOCDATE.
bool SupplierFromFileName(const std::string& path, cSCANVALUES& values)
{
    const std::string name = ExtractFileName(path);
    if (name.size() < 4 || !platform::AnsiSameText(name.substr(name.size() - 4), ".pdf"))
        return false;
    const cANSISTRSPLIT p(name.substr(0, name.size() - 4), "_");
    if (p.Count() != 4 || (p[0].size() != 8 && p[0].size() != 9) || p[3].size() != 8)
        return false;
    // Eight characters are taken as nine with the leading zero lost.
    const std::string vat = p[0].size() == 8 ? "0" + p[0] : p[0];
    const std::string& d = p[3];
    values.clear();
    values.emplace("Source", cSCANVALUE(SCAN_DATABASE, "SUPPLIER"));
    values.emplace(G("ΑΦΜ"), cSCANVALUE(SCAN_DATABASE, vat));
    values.emplace(G("ΣΕΙΡΑ"), cSCANVALUE(SCAN_DATABASE, p[1]));
    values.emplace(G("ΑΡΙΘΜΟΣ ΠΑΡΑΣΤΑΤΙΚΟΥ"), cSCANVALUE(SCAN_DATABASE, p[2]));
    values.emplace(G("ΗΜΕΡΟΜΗΝΙΑ ΠΑΡΑΣΤΑΤΙΚΟΥ"),
                   cSCANVALUE(SCAN_DATE, d.substr(6, 2) + "." + d.substr(4, 2) + "." + d.substr(0, 4)));
    return true;
}

// The variant without a file: it takes the profiles by value, so marking Matched touches only its
// own copy. Of the file rules only the fixed SCAN_ADDITIONAL texts are filled in; the others are
// skipped and do not keep a profile from matching.
bool MatchScanProfiles(const cTEXTPAGES& pages, std::vector<cSCANPROFILE> profiles, cSCANVALUES& values,
                       const cSCANSINK& sink)
{
    for (cSCANPROFILE& profile : profiles) {
        for (cSCANRECORD& r : profile.records)
            r.Matched = false;
        values.clear();
        for (const cSCANRECORD& r : profile.records)
            if (r.pgtyp == SCAN_ADDITIONAL)
                values.insert_or_assign(r.fieldname, cSCANVALUE(SCAN_DATABASE, r.filterstr));
        ApplyPageRoles(profile.records, pages, values, sink);
        if (AllRecordsFound(profile.records)) {
            SetDocDate(values);
            return true;
        }
    }
    return false;
}
