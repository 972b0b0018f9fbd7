/*
 * Keeps one print action's settings as a fixed table of texts and carries them between that table
 * and the action's record. A static row table decides for each row how it is edited, which digits
 * it takes and which list it draws on; the page's edit checks and its choices both read it.
 * ShowPrintAction turns record fields into row texts, edits then go through SetByUser, or through
 * SetValue followed by MarkChanged, and SavePrintAction parses the texts back. The two conversions
 * must stay mirror images, since the table holds only text and a code or position is found again
 * by looking its text up.
 */
#include "control/printactions/page/actionpage.h"

#include "desktop/numbercell.h"
#include "platform/base/text.h"
#include "platform/print/printer.h"
#include "support/forms/paper.h"
#include "support/text/strsplit.h"
#include "support/text/strutil.h"

#include <map>

namespace {

using E = cROWEDIT;
using L = cROWLIST;

// Indexed directly by cACTIONROW, so the entries must stand in the enum's order. A row added to
// the enum needs its entry at the same place here: with one entry too few the array still
// compiles, the later rows take their neighbour's rules and the last one gets a null caption.
const cACTIONROWDEF kRows[kActionRows] = {
    {"Copy alias", E::Plain, nullptr, L::None, false},
    {"Forward Host(IP):port", E::Ellipsis, nullptr, L::None, false},
    {"Destination printer", E::PickList, nullptr, L::Printers, false},
    {"Printer timeout (ms)", E::Plain, "999999", L::None, false},
    {"Printer output catalog", E::Ellipsis, nullptr, L::None, false},
    {"Printer output copy", E::Ellipsis, nullptr, L::None, false},
    {"Output file type (extension)", E::Plain, nullptr, L::None, false},
    {"Copy filter key", E::Plain, nullptr, L::None, false},
    {"Copy filter type", E::PickList, nullptr, L::FilterTypes, true},
    {"Enable outfile compression", E::PickList, nullptr, L::YesNo, true},
    {"Additional E-Invoice copy", E::Ellipsis, nullptr, L::None, true},
    {"Printer DPI (for PDF source)", E::Plain, "99999", L::None, false},
    {"Page size", E::PickList, nullptr, L::PageSizes, true},
    {"User size width", E::Plain, "99999", L::None, false},
    {"User size height", E::Plain, "99999", L::None, false},
    {"Paper source", E::PickList, nullptr, L::PaperSources, true},
    {"Orientation", E::PickList, nullptr, L::Orientations, true},
    {"Duplex", E::PickList, nullptr, L::DuplexModes, true},
    {"Copies", E::Plain, "99", L::None, false},
    {"Font", E::Ellipsis, nullptr, L::None, false},
    {"Opaque text", E::PickList, nullptr, L::YesNo, true},
    {"XML form", E::Ellipsis, nullptr, L::None, false},
    {"Raw text info.", E::Ellipsis, nullptr, L::None, true},
    {"Barcode creation", E::PickList, nullptr, L::BarcodeCreation, true},
    {"Data Barcode #1/39 params", E::Ellipsis, nullptr, L::None, false},
    {"Data Barcode #2/39 params", E::Ellipsis, nullptr, L::None, false},
    {"Barcode setup", E::Ellipsis, nullptr, L::None, true},
    {"Barcode data separator", E::Ellipsis, nullptr, L::None, false},
    {"Id Barcode c128 params", E::Ellipsis, nullptr, L::None, false},
    {"Email finding", E::PickList, nullptr, L::EmailFinding, true},
    {"Substitution word", E::Plain, nullptr, L::None, false},
    {"Esend QR code pos X (mm)", E::Plain, "999", L::None, false},
    {"Esend QR code pos Y (mm)", E::Plain, "999", L::None, false},
    {"Esend QR code min width (mm)", E::Plain, "99", L::None, false},
    {"myDATA QR code pos X (mm)", E::Plain, "999", L::None, false},
    {"myDATA QR code pos Y (mm)", E::Plain, "999", L::None, false},
    {"myDATA QR code min width (mm)", E::Plain, "99", L::None, false},
    {"Print myDATA MARK string", E::PickList, nullptr, L::YesNo, true},
    {"myDATA MARK str. pos X (mm)", E::Plain, "999", L::None, false},
    {"myDATA MARK str. pos Y (mm)", E::Plain, "999", L::None, false},
    {"myDATA MARK str. font", E::Ellipsis, nullptr, L::None, false},
};

// Used for record texts on their way into a row; A is the reverse for the way out. The printer and
// output folder are wide strings in the record and use the wide conversions instead.
std::string U(const std::string& cp1253)
{
    return platform::Cp1253ToUtf8(cp1253);
}

std::string A(const std::string& utf8)
{
    return platform::Utf8ToCp1253(utf8);
}

// These words must match the entries of the preferences' yes/no list, because saving compares the
// row's text with that list's first entry.
std::string YesNo(bool value)
{
    return value ? "Yes" : "No";
}

// The entry at a stored position; past the end the last entry where
// last_past_end, else the first; below 0 the first.
std::string AtPosition(const cPICKLIST& list, std::int32_t position, bool last_past_end)
{
    // This check has to come first: both fallbacks below call front() or back(), which is
    // undefined on an empty list.
    if (list.empty())
        return {};
    if (position < 0)
        return list.front();
    // With three entries, position 7 gives the third when last_past_end is set and the first
    // otherwise. The cast is sound because negative positions have already returned.
    if (static_cast<std::size_t>(position) >= list.size())
        return last_past_end ? list.back() : list.front();
    return list[static_cast<std::size_t>(position)];
}

// The first entry carrying the code; the first entry when none does.
std::string WithCode(const cNUMBEREDLIST& list, std::int32_t code)
{
    // A negative result means the code is not in the list. The first entry is then shown, so a
    // later save writes that entry's code: an unlisted page size appears as "User defined" and is
    // saved as 0.
    const std::int32_t at = IndexOfObjectValue(list, code);
    return list.empty() ? std::string() : list[at < 0 ? 0 : static_cast<std::size_t>(at)].first;
}

// The code of the first entry whose text is the row's; the first entry's
// code when none is.
std::int32_t CodeOf(const cNUMBEREDLIST& list, const std::string& text)
{
    // Goes by text alone, so if two entries carry the same text the earlier one's code is
    // returned, whichever code was shown.
    for (const auto& [entry, code] : list)
        if (entry == text)
            return code;
    return list.empty() ? 0 : list.front().second;
}

std::string Number(std::int32_t n)
{
    return std::to_string(n);
}

// The message refusing text for the masked row; empty when it fits.
std::string MaskRefusal(const cACTIONROWDEF& def, const std::string& text)
{
    if (!def.Mask)
        return {};
    // Only the mask's length counts, not its characters: "999999" allows six digits and "99" two.
    const auto digits = static_cast<int>(std::char_traits<char>::length(def.Mask));
    return desktop::NumberCellRefusal(def.Caption, text, desktop::DigitsMask(digits));
}

} // namespace

const cACTIONROWDEF& ActionRow(int row)
{
    // The index is not checked here, so the caller must pass a row from 0 to kActionRows - 1.
    return kRows[row];
}

const cNUMBEREDLIST& PageSizeList()
{
    // Built at the first call and kept until the program ends, so callers may hold the reference.
    // Later changes to the paper table would not show up.
    static const cNUMBEREDLIST list = [] {
        // "User defined" has to stay first, because WithCode and CodeOf both fall back on the
        // first entry.
        cNUMBEREDLIST out{{"User defined", 0}};
        for (const auto& [code, name] : cPAPER())
            out.emplace_back(name, code);
        return out;
    }();
    return list;
}

// The lists are held by reference, not copied. All rows start as empty texts until ShowPrintAction
// or SetValue fills them.
cACTIONPAGE::cACTIONPAGE(const cPREFLISTS& lists, bool master) : lists_(lists), master_(master) {}

void cACTIONPAGE::SetValue(int row, const std::string& text)
{
    // at() throws std::out_of_range for a bad row, before the caption can be touched. Leaving
    // Changed alone is what lets a page be filled without counting as edited.
    values_.at(row) = text;
    if (row == rowAlias)
        Caption = text;
}

bool cACTIONPAGE::ReadOnly(int row) const
{
    // True here bars free typing, not every change: SetByUser still accepts a listed text for a
    // choose-only row, while the master page's alias is refused there altogether.
    return (row == rowAlias && master_) || kRows[row].ChooseOnly;
}

bool cACTIONPAGE::SetByUser(int row, const std::string& typed, std::string* refused)
{
    if (row == rowAlias && master_)
        return false;
    // Blanks are cut only for masked rows; in the others leading and trailing blanks are part of
    // the value.
    const std::string text = kRows[row].Mask ? platform::Trim(typed) : typed;
    // The text must equal a listed entry exactly, case included. Choose-only rows without a list,
    // such as the e-invoice copy and the raw text, have no choices and so refuse every text here;
    // their dialogs must use SetValue and MarkChanged.
    if (kRows[row].ChooseOnly) {
        const auto choices = Choices(row);
        bool listed = false;
        for (const auto& c : choices)
            listed = listed || c == text;
        if (!listed)
            return false;
    }
    // This is the one refusal that fills the message. After the alias and choose-only refusals the
    // caller's string is left as it was.
    if (std::string message = MaskRefusal(kRows[row], typed); !message.empty()) {
        if (refused)
            *refused = std::move(message);
        return false;
    }
    // Setting the same text again counts as accepted but leaves the page unmarked, so entering and
    // leaving a cell does not call OnChanged.
    if (values_.at(row) == text)
        return true;
    SetValue(row, text);
    MarkChanged();
    return true;
}

void cACTIONPAGE::MarkChanged()
{
    // Set before the callback so that OnChanged already sees the page as changed. The callback
    // runs on every call, not just the first, and may be left unset.
    Changed = true;
    if (OnChanged)
        OnChanged();
}

std::vector<std::string> cACTIONPAGE::Choices(int row) const
{
    // Drops the codes and keeps the order; CodeOf finds the code again from the text when the page
    // is saved.
    auto names = [](const cNUMBEREDLIST& list) {
        std::vector<std::string> out;
        for (const auto& entry : list)
            out.push_back(entry.first);
        return out;
    };
    switch (kRows[row].List) {
    case L::YesNo: return lists_.YesNo;
    case L::FilterTypes: return lists_.FilterTypes;
    case L::PageSizes: return names(PageSizeList());
    case L::PaperSources: return names(lists_.PaperSources);
    case L::Orientations: return lists_.Orientations;
    case L::DuplexModes: return lists_.DuplexModes;
    case L::BarcodeCreation: return lists_.BarcodeCreation;
    case L::EmailFinding: return lists_.EmailFinding;
    // Empty until FillPrinterList has run. The printer row is not choose-only, so a name outside
    // this list can still be typed and kept.
    case L::Printers: return Printers;
    case L::None: break;
    }
    return {};
}

std::string EinvCopyShown(const std::string& stored, const cACTIONCONTEXT& context)
{
    // With group 2 named "Retail" and definition 5 named "Invoice", "2;5;1" becomes "2# Retail;5#
    // Invoice;Copy", and "0;5;0" becomes "Without;5# Invoice;Master".
    cANSISTRSPLIT parts(stored, ";", 3);
    std::string shown;
    const std::int32_t group = LeadingInt(parts[0]);
    if (group == 0)
        shown = "Without";
    else
        shown = parts[0] + "# " + GetCopyName(context.EinvGroups, group);
    shown += ";" + parts[1] + "# ";
    const std::int32_t definition = LeadingInt(parts[1]);
    // A number that matches no definition leaves nothing after "# ", yet the number itself stays
    // in the text and survives the next save.
    for (const auto& [number, alias] : context.Definitions)
        if (number == definition) {
            shown += alias;
            break;
        }
    shown += LeadingInt(parts[2]) != 0 ? ";Copy" : ";Master";
    // The names in the context are code page 1253, so the text is put together in that code page
    // and converted once at the end.
    return U(shown);
}

std::string EinvCopyStored(const std::string& row)
{
    // Reads only the number at the start of the first two parts, so "2# Retail;5# Invoice;Copy"
    // gives "2;5;1" and the names are ignored. Any third part other than exactly "Master" is
    // stored as 1.
    cANSISTRSPLIT parts(row, ";", 3);
    return Number(LeadingInt(parts[0])) + ";" + Number(LeadingInt(parts[1])) + ";" +
           (parts[2] == "Master" ? "0" : "1");
}

void ShowPrintAction(cACTIONPAGE& page, const cPRACTION& a, const cACTIONCONTEXT& context)
{
    const cPREFLISTS& lists = page.Lists();
    // Goes through SetValue rather than SetByUser, so stored values enter without mask or list
    // checks and the page is not marked changed. Out-of-range positions show the first entry for
    // the filter type and barcode creation, but the last for orientation, duplex and email
    // finding.
    auto set = [&](int row, const std::string& text) { page.SetValue(row, text); };
    set(rowAlias, U(a.Aname));
    set(rowForward, U(a.ServerIp));
    set(rowPrinter, platform::WideToUtf8(a.Printer));
    set(rowTimeout, Number(a.PrnTimeout));
    set(rowOutDir, platform::WideToUtf8(a.PrnOutDir));
    set(rowOutCopy, U(a.PrnOutCopy));
    set(rowExType, U(a.PrnExType));
    set(rowFilterKey, U(a.PrnCpyFilterKey));
    set(rowFilterType, AtPosition(lists.FilterTypes, a.PrnCpyFilterType, false));
    set(rowOutZip, YesNo(a.PrnOutZip));
    set(rowEinvCopy, EinvCopyShown(a.MakeEinvCopy, context));
    set(rowDpi, Number(a.PrintDpi));
    set(rowPageSize, WithCode(PageSizeList(), a.PageSize));
    set(rowUserWidth, Number(a.UserWidth));
    set(rowUserHeight, Number(a.UserHeight));
    set(rowPaperSource, WithCode(lists.PaperSources, a.PaperSource));
    set(rowOrientation, AtPosition(lists.Orientations, a.Orientation, true));
    set(rowDuplex, AtPosition(lists.DuplexModes, a.Duplex, true));
    set(rowCopies, Number(a.Copies));
    set(rowFont, U(a.Font));
    set(rowOpaque, YesNo(a.OpaqueText));
    set(rowXmlForm, U(a.XmlFile));
    set(rowRawText, U(RawTextInfoToStr(a.RawTextInfo)));
    set(rowMakeBarcode, AtPosition(lists.BarcodeCreation, a.MakeBarcode, false));
    set(rowBarcode39, U(Bar39InfoToStr(a.Barcode39)));
    set(rowBarcode239, U(Bar39InfoToStr(a.Barcode239)));
    set(rowBarcodeSetup, kBarcodeSetupText);
    set(rowBarDataSep, U(a.BarDataSep));
    set(rowBarcode128, U(Bar128InfoToStr(a.Barcode128)));
    set(rowEmailFinding, AtPosition(lists.EmailFinding, a.EmailFinding, true));
    set(rowSubstitution, U(a.SubstitutionWord));
    set(rowQrPosX, Number(a.QrCodePosX));
    set(rowQrPosY, Number(a.QrCodePosY));
    set(rowQrWidth, Number(a.QrCodeWidth));
    set(rowMyQrPosX, Number(a.MyQrCodePosX));
    set(rowMyQrPosY, Number(a.MyQrCodePosY));
    set(rowMyQrWidth, Number(a.MyQrCodeWidth));
    set(rowMyMarkPrint, YesNo(a.MyMarkPrint));
    set(rowMyMarkPosX, Number(a.MyMarkPosX));
    set(rowMyMarkPosY, Number(a.MyMarkPosY));
    set(rowMyMarkFont, U(a.MyMarkFont));
    page.Caption = U(a.Aname);
}

bool SavePrintAction(cACTIONPAGE& page, const std::string& initial_word, cPRACTION& a,
                     std::vector<std::string>* warnings)
{
    // The barcode setup row is the one row not read below: its text is a constant and has no field
    // in the record.
    const cPREFLISTS& lists = page.Lists();
    auto text = [&](int row) { return A(page.Value(row)); };
    auto number = [&](int row) { return LeadingInt(page.Value(row)); };
    auto position = [&](int row, const cPICKLIST& list) { return ChoiceIndex(list, page.Value(row)); };
    // Yes is whatever stands first in the yes/no list, so that list must not be empty and must
    // begin with the word YesNo() writes. Any other text reads as false.
    auto flag = [&](int row) { return page.Value(row) == lists.YesNo.front(); };

    a.Aname = text(rowAlias);
    a.ServerIp = text(rowForward);
    a.Printer = platform::WideFromUtf8(page.Value(rowPrinter));
    a.PrnTimeout = number(rowTimeout);
    a.PrnOutDir = platform::WideFromUtf8(page.Value(rowOutDir));
    a.PrnOutCopy = text(rowOutCopy);
    a.PrnExType = text(rowExType);
    a.PrnCpyFilterKey = text(rowFilterKey);
    a.PrnCpyFilterType = position(rowFilterType, lists.FilterTypes);
    a.PrnOutZip = flag(rowOutZip);
    a.MakeEinvCopy = EinvCopyStored(text(rowEinvCopy));
    a.PrintDpi = number(rowDpi);
    a.PageSize = CodeOf(PageSizeList(), page.Value(rowPageSize));
    a.UserWidth = number(rowUserWidth);
    a.UserHeight = number(rowUserHeight);
    a.PaperSource = CodeOf(lists.PaperSources, page.Value(rowPaperSource));
    a.Orientation = position(rowOrientation, lists.Orientations);
    a.Duplex = position(rowDuplex, lists.DuplexModes);
    a.Copies = number(rowCopies);
    a.Font = text(rowFont);
    a.OpaqueText = flag(rowOpaque);
    a.XmlFile = text(rowXmlForm);
    // The row keeps what was typed or chosen; the record takes its reading.
    a.RawTextInfo = cRAWTEXTINFO(text(rowRawText));
    a.MakeBarcode = position(rowMakeBarcode, lists.BarcodeCreation);
    a.Barcode39 = cBAR39INFO(text(rowBarcode39));
    // Shows the operator the parameters as they were understood, not as typed. It uses SetValue,
    // so saving does not mark the page changed again; the same holds for the other two barcode
    // rows.
    page.SetValue(rowBarcode39, U(Bar39InfoToStr(a.Barcode39)));
    a.Barcode239 = cBAR39INFO(text(rowBarcode239));
    page.SetValue(rowBarcode239, U(Bar39InfoToStr(a.Barcode239)));
    a.BarDataSep = text(rowBarDataSep);
    a.Barcode128 = cBAR128INFO(text(rowBarcode128));
    page.SetValue(rowBarcode128, U(Bar128InfoToStr(a.Barcode128)));
    a.EmailFinding = position(rowEmailFinding, lists.EmailFinding);
    // Only trailing blanks are cut, so leading ones still count towards the length. This must
    // precede the comparison: against a five-character initial word, "ABCDE" plus two blanks
    // passes, while "ABCDEF" draws the warning. Both lengths are taken in code page 1253, one byte
    // per character.
    a.SubstitutionWord = platform::TrimRight(text(rowSubstitution));
    if (!a.SubstitutionWord.empty() && a.SubstitutionWord.size() > initial_word.size() && warnings)
        warnings->push_back("Substitution string longer then initial word!");
    a.QrCodePosX = number(rowQrPosX);
    a.QrCodePosY = number(rowQrPosY);
    a.QrCodeWidth = number(rowQrWidth);
    a.MyQrCodePosX = number(rowMyQrPosX);
    a.MyQrCodePosY = number(rowMyQrPosY);
    a.MyQrCodeWidth = number(rowMyQrWidth);
    a.MyMarkPrint = flag(rowMyMarkPrint);
    a.MyMarkPosX = number(rowMyMarkPosX);
    a.MyMarkPosY = number(rowMyMarkPosY);
    a.MyMarkFont = platform::Trim(text(rowMyMarkFont));
    return true;
}

void CopyValuesFrom(cACTIONPAGE& target, const cACTIONPAGE& source, bool with_alias)
{
    // Without the alias the loop starts at row 1, so the target keeps both its name and its tab
    // caption.
    for (int row = with_alias ? rowAlias : rowForward; row < kActionRows; ++row)
        target.SetValue(row, source.Value(row));
    // Called once after the loop, so OnChanged runs a single time for the whole copy, even if no
    // text differed.
    target.MarkChanged();
}

std::vector<std::string> SortedPrinterNames(const std::vector<std::u16string>& names)
{
    std::map<std::u16string, std::u16string> by_upper;
    // emplace keeps an existing entry, so the first spelling met wins: "beta", "Alpha", "BETA"
    // gives "Alpha", "beta". The order is that of the upper-case UTF-16 units, not of any
    // language's alphabet.
    for (const auto& name : names)
        by_upper.emplace(platform::WideUpperCase(name), name);
    std::vector<std::string> out;
    for (const auto& [key, name] : by_upper)
        out.push_back(platform::WideToUtf8(name));
    return out;
}

bool FillPrinterList(cACTIONPAGE& page, std::string& message)
{
    // Cleared before the query so that a failure leaves an empty list rather than an outdated one.
    // The printer already chosen in the row is not touched.
    page.Printers.clear();
    std::vector<std::u16string> names;
    const platform::DWORD error = platform::EnumPrinters(names);
    if (error != platform::ERROR_SUCCESS) {
        message = "EnumPrinters() failed, system error " + std::to_string(error);
        return false;
    }
    page.Printers = SortedPrinterNames(names);
    return true;
}
