// Retail receipts: a PDF that holds the receipts of a period, one after the
// other with a line "^^^" between two, becomes one document per receipt.
#include "support/parse/parseload.h"

#include "platform/base/text.h"
#include "support/documents/pdflib.h"
#include "support/parse/parsetext.h"
#include "support/text/charconv.h"
#include "support/text/strsplit.h"


using platform::G;

namespace {

// WriteReceiptPdf starts at 30 and steps by 17.5, so the last of the 46 lines lies at 817.5. A
// change here or to the step must still fit the height of an A4 page.
constexpr int kLinesPerPage = 46;

} // namespace

bool cPARSELOAD::ParseRetailReceipts(const std::string& text, const std::string& source_name)
{
    // Cleared for each list, because the object outlives one call: a stale true would make
    // ParsePDF leave a list in place that belongs in the "error" folder.
    counter_failed_ = false;
    // One set for the whole list: it goes into place only when every
    // receipt was stored, so a list is never filed in part.
    cHANDOFFSET set;
    std::size_t pos = 0;
    for (;;) {
        const std::size_t at = text.find("^^^", pos);
        // Text that ends with "^^^" leaves pos at the end, and the loop stops without taking an
        // empty last piece.
        if (at == std::string::npos && pos >= text.size())
            break;
        const std::string piece = at == std::string::npos ? text.substr(pos) : text.substr(pos, at - pos);
        // The number is drawn before the piece is looked at, so a blank piece between two
        // separators uses one up and the numbers of a list may have gaps.
        const std::int32_t n = env_ ? env_->GetCounter(true) : -1;
        if (n < 0) {
            counter_failed_ = true;
            return false;
        }
        // Empty is no failure: a blank piece is passed over and the list goes on.
        if (StoreRetailReceipt(n, platform::Trim(piece), source_name, set) == StoreResult::Failed)
            return false;
        if (at == std::string::npos)
            break;
        // Steps over the three carets: in "A^^^B" the separator is at 1 and the next piece starts
        // at 4.
        pos = at + 3;
    }
    std::string failed;
    if (const platform::DWORD err = set.Commit(failed)) {
        Log("cPARSELOAD::ParseRetailReceipts", "MoveFileEx(" + failed + ") error " + std::to_string(err));
        return false;
    }
    return true;
}

cPARSELOAD::StoreResult cPARSELOAD::StoreRetailReceipt(std::int32_t n, std::string text,
                                                       const std::string& source_name, cHANDOFFSET& set)
{
    // The caller has trimmed the piece, so an end mark "~~~" is really at its end. Removing it can
    // bare more blanks and line ends, which the loop below takes off; a piece of nothing but "~~~"
    // ends up Empty.
    if (text.size() >= 3 && text.compare(text.size() - 3, 3, "~~~") == 0)
        text.resize(text.size() - 3);
    while (!text.empty() && (text.back() == ' ' || text.back() == '\r' || text.back() == '\n'))
        text.pop_back();
    if (text.empty())
        return StoreResult::Empty;

    // pdf stays empty when the definition's TxtDbPref is not in AdoMap; the receipt is then stored
    // as text and properties only.
    std::string dbt, dbi, pdf;
    if (DefinitionIndex < 0) {
        dbt = settings_->ScanMetaDir + NumberedName("/%d.txt", n);
        dbi = settings_->ScanMetaDir + NumberedName("/%d.dbi", n);
        pdf = settings_->ScanMetaDir + NumberedName("/%d.img", n);
    } else {
        const cIFKEYMAP* map = Definition();
        if (!map) {
            Log("cPARSELOAD::ParseRetailReceipts", "No document definition " + std::to_string(DefinitionIndex));
            return StoreResult::Failed;
        }
        // Text and properties go to the definition's spool folder, where the
        // database processor files them for the definition's database.
        dbt = WideToAnsi(settings_->TempAscii) + "/" + std::to_string(map->Id) + NumberedName("/!orvik_%010d.dbt", n);
        // Swaps the four characters ".dbt" for ".dbi", so text and properties always share one
        // number.
        dbi = dbt.substr(0, dbt.size() - 4) + ".dbi";
        auto it = settings_->AdoMap.find(map->TxtDbPref);
        if (it != settings_->AdoMap.end())
            pdf = it->second.SourceTempDir + NumberedName("/!orvik_%010d_0.pdf", n);
    }

    // The file is written under the name that Add returns and gets the name in dbt only when
    // ParseRetailReceipts commits the set, which is why the log lines below name dbt.
    const std::string text_temp = set.Add(dbt, false);
    bool created = false;
    if (const platform::DWORD err = set.Write(text_temp, WithCrLf(text), &created)) {
        Log((created ? "Could not write file " : "Could not create file ") + dbt + " error " + std::to_string(err));
        return StoreResult::Failed;
    }
    platform::TStringList lines;
    lines.SetText(text);
    platform::TStringList properties;
    RetailProperties(lines, source_name, properties);
    const std::string properties_temp = set.Add(dbi, true);
    if (const platform::DWORD err = set.Write(properties_temp, properties.Text())) {
        Log("Could not write file " + dbi + " error: " + platform::ErrorText(err));
        return StoreResult::Failed;
    }
    if (!pdf.empty() && !WriteReceiptPdf(set.Add(pdf, true), lines)) {
        Log("Could not write file " + pdf);
        return StoreResult::Failed;
    }
    return StoreResult::Stored;
}

void cPARSELOAD::RetailProperties(const platform::TStringList& lines, const std::string& source_name,
                                  platform::TStringList& properties)
{
    // The key of the store holds the micro sign (0xB5), as the receipts
    // print it, where a Greek small mu would be expected.
    static const std::string kKeys[] = {G("Κατάστη\u00B5α:"), G("ΣΕΙΡΑ"), G("ΑΡΙΘΜΟΣ ΠΑΡΑΣΤΑΤΙΚΟΥ"), G("ΤΑΜΙΑΣ")};
    properties.Clear();
    properties.Add("Source=LIANIKI");
    properties.Add(G("ΠΑΡΑΣΤΑΤΙΚΟ=") + RetailTitle);
    properties.Add(G("Κωδ.καταστήματος=") + Columns(source_name, 12, 15));

    bool have_date = false;
    // The name carries the day in columns 18 and 19, the month in 20 and 21 and the year in 22 and
    // 23: "050324" there gives 2024-03-05. A piece that is not all digits reads as 0, and a day or
    // month of 0 is refused below.
    if (source_name.size() >= 23) {
        const int year = DecimalOrZero(Columns(source_name, 22, 23));
        const int month = DecimalOrZero(Columns(source_name, 20, 21));
        const int day = DecimalOrZero(Columns(source_name, 18, 19));
        if (year <= CurrentYear() % 100 && IsCalendarDate(2000 + year, month, day)) {
            properties.Add("DOCDATE=" + FormatIsoDate(2000 + year, month, day));
            have_date = true;
        }
    }

    bool given[4] = {false, false, false, false};
    for (const std::string& line : lines.Items()) {
        // Only when the file name gave no date do the lines supply one, and the first line with an
        // acceptable date settles it.
        if (!have_date && !line.empty()) {
            std::string date;
            if (FindDocDate(line, date)) {
                properties.Add("DOCDATE=" + date);
                have_date = true;
            }
        }
        bool keyed = false;
        for (int k = 0; k < 4 && !keyed; ++k) {
            // Each key is taken from the first line that holds it. A line gives at most one key,
            // the earliest in kKeys, and a keyed line is not tried as a signature line.
            const std::size_t at = given[k] ? std::string::npos : line.find(kKeys[k]);
            if (at == std::string::npos)
                continue;
            properties.Add(kKeys[k] + "=" + platform::Trim(line.substr(at + kKeys[k].size())));
            given[k] = keyed = true;
        }
        if (keyed || !GetSignatureTailRe() || ReSignatureTail->Match(line) <= 0)
            continue;
        std::size_t start = 0, end = 0;
        ReSignatureTail->GroupSpan(0, start, end);
        // Reads from the start of the match to the end of the line. Pieces A, B, C and D become
        // the first four properties in that order, and DOCID joins the last and the second as
        // "EAFDSS.D.B".
        const cANSISTRSPLIT part(line.substr(start), " ", 4);
        properties.Add("DailyNo=" + part[0]);
        properties.Add("Progressive=" + part[1]);
        properties.Add("DateTime=" + part[2]);
        properties.Add("EAFDSS=" + part[3]);
        properties.Add("DOCID=EAFDSS." + part[3] + "." + part[1]);
    }
}

bool cPARSELOAD::FindDocDate(const std::string& line, std::string& date)
{
    // Only the first match in the line is tried; if it proves to be no date, the caller moves on
    // to its next line.
    if (!GetDateRe() || ReDate->Match(line) <= 0)
        return false;
    std::size_t start = 0, end = 0;
    ReDate->GroupSpan(0, start, end);
    const int day = LeadingDigits(line, start);
    // Neither search is checked, so the pattern behind ReDate must guarantee two slashes after
    // start. "5/03/24" gives day 5, month 3 and year 24, which becomes 2024.
    const std::size_t first = line.find('/', start);
    const std::size_t second = line.find('/', first + 1);
    const int month = LeadingDigits(line, first + 1);
    int year = LeadingDigits(line, second + 1);
    if (year < 100)
        year += 2000;
    // Only days the calendar has: 31/02 is no date.
    if (year > CurrentYear() || !IsCalendarDate(year, month, day))
        return false;
    date = FormatIsoDate(year, month, day);
    return true;
}

bool cPARSELOAD::WriteReceiptPdf(const std::string& path, const platform::TStringList& lines)
{
    static const std::string kTotal = G("ΣΥΝΟΛΟ");
    SetPdfErrorBoxes(false);
    std::unique_ptr<platform::PdfLibrary> lib = NewPdfLibrary();
    if (!lib)
        return false;
    if (lib->SetPageSize(u"A4") != 1 || lib->SetOrigin(1) != 1)
        return false;
    // A font that cannot be added is no failure: the receipt is then drawn in whatever font the
    // library has selected.
    const int font = lib->AddTrueTypeFont(u"Courier New {1253}", 0);
    if (font > 0)
        lib->SelectFont(font);
    lib->SetTextSize(10);
    bool total_seen = false;
    for (int m = 0; m < lines.Count(); ++m) {
        if (m % kLinesPerPage == 0) {
            if (m > 0)
                lib->NewPage();
            lib->SelectPage(m / kLinesPerPage + 1);
        }
        const std::string& line = lines[m];
        // A blank line draws nothing but still counts in m, so the lines after it keep their
        // places on the page.
        if (line.empty())
            continue;
        // Only the first line that holds the total's word is drawn at double size; the size goes
        // back to 10 right after it.
        if (!total_seen && line.find(kTotal) != std::string::npos) {
            lib->SetTextSize(20);
            total_seen = true;
        }
        std::u16string wide = WideFromAnsi(line);
        FixGreekLookalikes(wide);
        lib->DrawText(10, 30 + 17.5 * (m % kLinesPerPage), wide);
        if (total_seen)
            lib->SetTextSize(10);
    }
    return lib->SaveToFile(WideFromAnsi(path)) == 1;
}
