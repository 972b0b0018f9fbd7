// Store documents: sales documents that stores print in two layouts, told
// apart by their first line (a time with seconds, or a date and a time),
// both with a customer block under a spaced-out heading.
#include "support/parse/parseload.h"

#include "platform/base/text.h"
#include "support/parse/parsetext.h"

using platform::G;
using platform::Trim;

namespace {

// Steps over spaces only, not tabs. A start within the text gives a result of at most text.size(),
// which substr still accepts and answers with an empty string.
std::size_t SkipBlanks(const std::string& text, std::size_t pos)
{
    while (pos < text.size() && text[pos] == ' ')
        ++pos;
    return pos;
}

} // namespace

// The order flag is dropped here because StoreDocument sets it in the date-stamped layout alone.
void cPARSELOAD::ParseTimeStampedDocument(const platform::TStringList& lines, const std::string& source_name,
                                          platform::TStringList& properties)
{
    bool order = false;
    StoreDocument(lines, source_name, false, order, properties);
}

// When order comes back true, properties is empty: the caller has to test the flag before using
// the list.
void cPARSELOAD::ParseDateStampedDocument(const platform::TStringList& lines, bool& order,
                                          const std::string& source_name, platform::TStringList& properties)
{
    StoreDocument(lines, source_name, true, order, properties);
}

// Makes one pass over the lines, finding the customer block by its distance from the heading: the
// next line holds name, type, series and number, the fifth line the VAT number. Column numbers
// count from 1 and include both ends.
void cPARSELOAD::StoreDocument(const platform::TStringList& lines, const std::string& source_name,
                               bool date_stamped, bool& order, platform::TStringList& properties)
{
    static const std::string kHeading = G("Σ Τ Ο Ι Χ Ε Ι Α   Π Ε Λ Α Τ Η");
    static const std::string kOrder = G("ΠΑΡΑΓΓΕΛΙΑ");
    static const std::string kVat = G("Α.Φ.Μ.:");
    order = false;
    properties.Clear();
    properties.Add("Source=" + G("ΠΑΡΑΣΤΑΤΙΚΑ ΚΑΤΑΣΤ."));
    properties.Add(G("Κωδ.καταστήματος=") + Columns(source_name, 1, 4));

    bool have_date = false;
    // Day, month and year stand in columns 7 to 12 of the name: "0012AB150324" gives 15 March
    // 2024. A year later than the current one, or an impossible day, is refused, and the date is
    // then looked for in the lines.
    if (source_name.size() >= 12) {
        const int year = DecimalOrZero(Columns(source_name, 11, 12));
        const int month = DecimalOrZero(Columns(source_name, 9, 10));
        const int day = DecimalOrZero(Columns(source_name, 7, 8));
        if (year <= CurrentYear() % 100 && IsCalendarDate(2000 + year, month, day)) {
            properties.Add("DOCDATE=" + FormatIsoDate(2000 + year, month, day));
            have_date = true;
        }
    }
    const bool fiscal_name = source_name.size() >= 31 && Columns(source_name, 13, 15) == "QWR";
    bool docid_given = false;

    // The heading may stand on the very first line: "not found" is its own
    // state, not line 0.
    long heading = -1;
    for (int j = 0; j < lines.Count(); ++j) {
        const std::string& line = lines[j];
        // Stands before the heading tests and their continues, so that lines of the customer block
        // are searched for a date as well.
        if (!have_date && !line.empty()) {
            std::string date;
            if (FindDocDate(line, date)) {
                properties.Add("DOCDATE=" + date);
                have_date = true;
            }
        }
        // The first heading fixes the block; a later one is treated like an ordinary line.
        if (heading < 0 && line.find(kHeading) != std::string::npos) {
            heading = j;
            continue;
        }
        if (heading >= 0 && j == heading + 1) {
            properties.Add(G("ΕΠΩΝΥΜΙΑ=") + (date_stamped ? Trim(Columns(line, 24, 73)) : Columns(line, 8, 67)));
            // Type, series and number are parted by runs of blanks: "INV   A  1234" gives INV, A
            // and 1234. The date-stamped layout needs three blanks to end the type, so a type
            // there may contain two. If a separator is missing, the values found up to then stay.
            const std::string part = Trim(Columns(line, 80, 179));
            const std::string type_end = date_stamped ? "   " : "  ";
            const std::size_t t = part.find(type_end);
            if (t == std::string::npos)
                continue;
            const std::string type = Trim(part.substr(0, t));
            // An order yields no properties at all: even Source and the date added earlier are
            // removed, and the remaining lines are not read.
            if (date_stamped && type == kOrder) {
                order = true;
                properties.Clear();
                return;
            }
            properties.Add(G("ΠΑΡΑΣΤΑΤΙΚΟ=") + type);
            std::size_t p = SkipBlanks(part, t + type_end.size());
            const std::size_t s = part.find("  ", p);
            if (s == std::string::npos)
                continue;
            properties.Add(G("ΣΕΙΡΑ=") + Trim(part.substr(p, s - p)));
            p = SkipBlanks(part, s + 2);
            const std::size_t e = part.find("  ", p);
            properties.Add(G("ΑΡΙΘΜΟΣ=") + Trim(e == std::string::npos ? part.substr(p) : part.substr(p, e - p)));
            continue;
        }
        if (heading >= 0 && j == heading + 5) {
            if (!date_stamped) {
                properties.Add(G("ΑΦΜ=") + Columns(line, 16, 24));
            } else {
                // The number is found by its label instead of fixed columns and runs up to two
                // blanks; without the label no ΑΦΜ is added.
                const std::string part = Trim(Columns(line, 60, 159));
                const std::size_t a = part.find(kVat);
                if (a != std::string::npos) {
                    const std::string rest = part.substr(a + kVat.size());
                    const std::size_t e = rest.find("  ");
                    properties.Add(G("ΑΦΜ=") + Trim(e == std::string::npos ? rest : rest.substr(0, e)));
                }
            }
            continue;
        }
        if (fiscal_name) {
            // The name carries the fiscal identity; signature lines are not read.
            if (!docid_given) {
                // Added once, at the first line that is neither the heading nor one of the two
                // block lines handled above.
                properties.Add("DOCID=EAFDSS." + Columns(source_name, 13, 23) + "." + Columns(source_name, 24, 31));
                docid_given = true;
            }
        } else if (heading >= 0 && GetSignatureLineRe() && ReSignatureLine->Match(line) > 0) {
            // Every matching line below the heading comes here, not just the first, and each adds
            // its own set of values.
            SignatureValues(line, properties);
        }
    }
}

// Skips the first word and takes the next four: "X 0012 00345 2403151030 ABC" gives DailyNo 0012,
// Progressive 00345, DateTime 2403151030, EAFDSS ABC and the DOCID "EAFDSS.ABC.00345".
void cPARSELOAD::SignatureValues(const std::string& line, platform::TStringList& properties)
{
    const std::string t = Trim(line);
    std::size_t p = t.find(' ');
    if (p == std::string::npos)
        return;
    p = SkipBlanks(t, p);
    // Each value up to the next blank; a value counts only when a blank
    // follows it, the serial also at the end of the line. Only the values of
    // this one line make the document id.
    std::string value[3];
    static const char* const kNames[3] = {"DailyNo=", "Progressive=", "DateTime="};
    for (int k = 0; k < 3; ++k) {
        const std::size_t e = t.find(' ', p);
        if (e == std::string::npos)
            return;
        value[k] = Trim(t.substr(p, e - p));
        // Added at once, so a line that breaks off keeps its earlier values but gets no DOCID: "X
        // 12 34" leaves just DailyNo=12.
        properties.Add(kNames[k] + value[k]);
        p = SkipBlanks(t, e);
    }
    const std::size_t e = t.find(' ', p);
    const std::string serial = Trim(e == std::string::npos ? t.substr(p) : t.substr(p, e - p));
    properties.Add("EAFDSS=" + serial);
    properties.Add("DOCID=EAFDSS." + serial + "." + value[1]);
}
