/*
 * Turns a definition's fields into rows of text for the Source table, and the rows back into
 * fields. BuildSourceTable sets captions, editors and choice lists and must come first;
 * ShowSourceTable then fills the values, and TakeSourceTable reads them after editing. The last
 * two must agree on the text form of each field, so a change to one needs the same change in the
 * other. CheckFileTypes judges the file type text separately: TakeSourceTable does not call it.
 */
#include "control/definitions/sourcetable.h"

#include "platform/base/text.h"
#include "support/settings/settingstree.h"
#include "support/text/strsplit.h"

#include <cerrno>
#include <cstdio>
#include <cstdlib>

namespace {

namespace m = settingstree::maps;

// The position in kRows is the cSRCROW value, as BuildSourceTable fills by number and the rest
// reads by name. A new row therefore needs the same place in both.
struct cROWDEF {
    const cSETTINGDEF* Setting;
    cSRCEDITOR Editor;
};

// Row by row: the setting it edits (its caption) and its editor.
const cROWDEF kRows[kSourceRows] = {
    {&m::Encoding, cSRCEDITOR::List},          {&m::EscFile, cSRCEDITOR::EscFile},
    {&m::FileTypesOther, cSRCEDITOR::Text},    {&m::GenericFilter, cSRCEDITOR::Text},
    {&m::GenFilterType, cSRCEDITOR::List},     {&m::RejectFilterTab, cSRCEDITOR::Definitions},
    {&m::LinesPerPage, cSRCEDITOR::Digits4},   {&m::PageSeparator, cSRCEDITOR::Text},
    {&m::ProcessCRasNL, cSRCEDITOR::List},     {&m::FirstPageLine, cSRCEDITOR::Digits4},
    {&m::FirstLinePos, cSRCEDITOR::List},      {&m::LastLinePos, cSRCEDITOR::Text},
    {&m::FirstItemPos, cSRCEDITOR::Digits4},   {&m::FirstFooterPos, cSRCEDITOR::Text},
    {&m::FloatFieldReset, cSRCEDITOR::Text},   {&m::SaveImage, cSRCEDITOR::List},
    {&m::TxtDbPref, cSRCEDITOR::List},         {&m::ForwardEafdss, cSRCEDITOR::List},
    {&m::ScanFolder, cSRCEDITOR::Folder},      {&m::ScanModel, cSRCEDITOR::ScanModel},
    {&m::EafdssPackage, cSRCEDITOR::List},     {&m::InitialWord, cSRCEDITOR::Text},
};

// Keeps the order of lists.Encodings; the codes are left out because TakeSourceTable finds them
// again by name.
std::vector<std::string> EncodingNames(const cPREFLISTS& lists)
{
    std::vector<std::string> names;
    for (const auto& [name, code] : lists.Encodings)
        names.push_back(name);
    return names;
}

std::string YesNo(const cPREFLISTS& lists, bool value)
{
    // Entry 0 of the list means yes and entry 1 means no; IsYes relies on the same order.
    return lists.YesNo[value ? 0 : 1];
}

// Any text that does not match the yes entry counts as no, an empty one included.
bool IsYes(const cPREFLISTS& lists, const std::string& text)
{
    return platform::AnsiSameText(text, lists.YesNo[0]);
}

// The entry at a stored position; the first entry for one outside.
std::string EntryAt(const std::vector<std::string>& list, std::int32_t position)
{
    // With three entries, position 2 gives the last, while -1 and 3 both give the first. An empty
    // list gives an empty text.
    if (list.empty())
        return {};
    return position >= 0 && static_cast<std::size_t>(position) < list.size() ? list[static_cast<std::size_t>(position)]
                                                                              : list.front();
}

} // namespace

void BuildSourceTable(cSOURCETABLE& table, const cPREFLISTS& lists)
{
    // All rows start fresh, so values from an earlier fill are dropped.
    table.Rows.assign(kSourceRows, {});
    for (std::size_t i = 0; i < kSourceRows; ++i) {
        table.Rows[i].Caption = kRows[i].Setting->Caption;
        table.Rows[i].Editor = kRows[i].Editor;
    }
    // Only rows with the List editor get a list here. The rejection row has none, because its
    // entries depend on the definitions held at the moment it opens.
    table[cSRCROW::Encoding].List = EncodingNames(lists);
    table[cSRCROW::GenFilterType].List = lists.FilterTypes;
    for (cSRCROW row : {cSRCROW::ProcessCRasNL, cSRCROW::SaveImage, cSRCROW::ForwardEafdss, cSRCROW::EafdssPackage})
        table[row].List = lists.YesNo;
    table[cSRCROW::FirstLinePos].List = lists.SecondPageCorrection;
    table[cSRCROW::TxtDbPref].List = lists.Databases;
}

std::string DefinitionEntry(const cIFKEYMAP& definition)
{
    // Definition 7 with the alias Invoice becomes "7# Invoice". The number leads because it is the
    // part read back; the alias is for the operator.
    return std::to_string(definition.Id) + "# " + definition.Alias;
}

std::vector<std::string> DefinitionEntries(const cSETTINGS& settings)
{
    std::vector<std::string> entries;
    for (const cIFKEYMAP& definition : settings.Maps)
        entries.push_back(DefinitionEntry(definition));
    return entries;
}

// Needs a built table and at least one encoding in the lists, as entry 0 is read when the code is
// not found.
void ShowSourceTable(cSOURCETABLE& table, const cIFKEYMAP& d, const cSETTINGS& settings, const cPREFLISTS& lists)
{
    const std::int32_t encoding = IndexOfObjectValue(lists.Encodings, d.Encoding);
    table[cSRCROW::Encoding].Value = lists.Encodings[encoding < 0 ? 0 : static_cast<std::size_t>(encoding)].first;
    table[cSRCROW::EscFile].Value = platform::WideTo1253(d.EscFile);
    table[cSRCROW::FileTypesOther].Value = platform::WideTo1253(d.FileTypesOther);
    table[cSRCROW::GenericFilter].Value = d.GenericFilter;
    table[cSRCROW::GenFilterType].Value = EntryAt(lists.FilterTypes, d.GenFilterType);
    // "0#" stands when no held definition has the number, for instance after the rejection
    // definition was deleted.
    std::string reject = "0#";
    for (const cIFKEYMAP& other : settings.Maps)
        if (other.Id == d.RejectFilterTab) {
            reject = DefinitionEntry(other);
            break;
        }
    table[cSRCROW::RejectFilterTab].Value = reject;
    table[cSRCROW::LinesPerPage].Value = std::to_string(d.LinesPerPage);
    // 12 is the form feed character and is shown as \f; other values are shown as numbers, so 59
    // appears as "59".
    table[cSRCROW::PageSeparator].Value = d.PageSeparator == 12 ? "\\f" : std::to_string(d.PageSeparator);
    table[cSRCROW::ProcessCRasNL].Value = YesNo(lists, d.ProcessCRasNL);
    table[cSRCROW::FirstPageLine].Value = std::to_string(d.FirstPageLine);
    table[cSRCROW::FirstLinePos].Value = EntryAt(lists.SecondPageCorrection, d.FirstLinePos);
    // Two fields share this row: 60 and 58 are shown as "60,58" and split at the comma again when
    // taken.
    table[cSRCROW::LastLinePos].Value = std::to_string(d.LastLinePos) + "," + std::to_string(d.LastLinePos2);
    table[cSRCROW::FirstItemPos].Value = std::to_string(d.FirstItemPos);
    table[cSRCROW::FirstFooterPos].Value = d.FirstFooterPos;
    table[cSRCROW::FloatFieldReset].Value = std::to_string(d.FloatFieldReset[0]) + "," +
                                            std::to_string(d.FloatFieldReset[1]) + "," +
                                            std::to_string(d.FloatFieldReset[2]);
    table[cSRCROW::SaveImage].Value = YesNo(lists, d.SaveImage);
    // A number that no longer has a data source is shown as "No database".
    const auto source = settings.AdoMap.find(d.TxtDbPref);
    table[cSRCROW::TxtDbPref].Value = source == settings.AdoMap.end() ? "No database" : source->second.AdoAlias;
    table[cSRCROW::ForwardEafdss].Value = YesNo(lists, d.ForwardEafdss);
    table[cSRCROW::ScanFolder].Value = platform::WideTo1253(d.ScanFolder);
    table[cSRCROW::ScanModel].Value = d.ScanModel;
    table[cSRCROW::EafdssPackage].Value = YesNo(lists, d.EafdssPackage);
    table[cSRCROW::InitialWord].Value = d.InitialWord;
}

// Returns the message for the first item refused, or an empty text when the list is accepted. A
// blank list is accepted.
std::string CheckFileTypes(const std::string& text)
{
    if (platform::Trim(text).empty())
        return {};
    // The processor takes "," as a separator too, so the items between
    // commas are checked as well.
    const cANSISTRSPLIT items(text, ";,");
    for (unsigned i = 0; i < items.Count(); ++i) {
        std::string item = platform::Trim(items[i]);
        // An empty item would let every name that ends in a dot in.
        if (item.empty())
            return "Empty file type not allowed!";
        // The dot is added to a local copy so that "txt" and ".txt" are judged alike; the
        // operator's text is not altered.
        if (item[0] != '.')
            item.insert(item.begin(), '.');
        // Three characters decide: ".tx", ".txt" and ".txq" are refused, while ".t" is too short
        // to match and passes.
        if (item.size() >= 3 && platform::AnsiSameText(item.substr(0, 3), ".TX"))
            return "Can not specify .TX(any)";
        if (item.find_first_of("*?") != std::string::npos)
            return "Wildcards not allowed!";
    }
    return {};
}

// %i reads decimal, hexadecimal with 0x and octal with a leading 0, so "12", "0x0C" and "014" all
// give 12. Text without a number gives the form feed as well.
std::uint8_t PageSeparatorValue(const std::string& text)
{
    if (text == "\\f")
        return 12;
    int value = 0;
    if (std::sscanf(text.c_str(), "%i", &value) != 1)
        return 12;
    // Only the low eight bits are kept: 300 becomes 44 and -1 becomes 255.
    return static_cast<std::uint8_t>(static_cast<unsigned>(value) & 0xFFu);
}

// Overwrites the fields that have a row and leaves the others, such as Id, Alias and the print
// actions, as the caller set them.
void TakeSourceTable(const cSOURCETABLE& table, cIFKEYMAP& d, const cSETTINGS& settings, const cPREFLISTS& lists)
{
    auto text = [&](cSRCROW row) -> const std::string& { return table[row].Value; };
    // Stays 0 when the name matches no encoding; with equal names the first one counts.
    d.Encoding = 0;
    for (const auto& [name, code] : lists.Encodings)
        if (name == text(cSRCROW::Encoding)) {
            d.Encoding = code;
            break;
        }
    d.EscFile = platform::WideFrom1253(text(cSRCROW::EscFile));
    d.FileTypesOther = platform::WideFrom1253(text(cSRCROW::FileTypesOther));
    d.GenericFilter = text(cSRCROW::GenericFilter);
    d.GenFilterType = ChoiceIndex(lists.FilterTypes, text(cSRCROW::GenFilterType));
    // Only the number is taken, so an alias renamed since the entry was made does no harm.
    d.RejectFilterTab = SettingLeadingNumber(text(cSRCROW::RejectFilterTab));
    d.LinesPerPage = SettingLeadingNumber(text(cSRCROW::LinesPerPage));
    d.PageSeparator = PageSeparatorValue(text(cSRCROW::PageSeparator));
    d.ProcessCRasNL = IsYes(lists, text(cSRCROW::ProcessCRasNL));
    d.FirstPageLine = SettingLeadingNumber(text(cSRCROW::FirstPageLine));
    d.FirstLinePos = ChoiceIndex(lists.SecondPageCorrection, text(cSRCROW::FirstLinePos));
    // The split is limited to the two fields of the row, the first before the comma and the second
    // after it.
    const cANSISTRSPLIT last(text(cSRCROW::LastLinePos), ",", 2);
    d.LastLinePos = SettingLeadingNumber(last[0]);
    d.LastLinePos2 = SettingLeadingNumber(last[1]);
    d.FirstItemPos = SettingLeadingNumber(text(cSRCROW::FirstItemPos));
    d.FirstFooterPos = text(cSRCROW::FirstFooterPos);
    const cANSISTRSPLIT reset(text(cSRCROW::FloatFieldReset), ",", 3);
    for (unsigned i = 0; i < 3; ++i)
        d.FloatFieldReset[i] = SettingLeadingNumber(reset[i]);
    d.SaveImage = IsYes(lists, text(cSRCROW::SaveImage));
    // -1 stands for no database and is kept when no alias matches. When two sources share an
    // alias, the lower number is taken: of 2 and 5, it is 2.
    d.TxtDbPref = -1;
    for (const auto& [number, source] : settings.AdoMap) // ascending numbers
        if (source.AdoAlias == text(cSRCROW::TxtDbPref)) {
            d.TxtDbPref = number;
            break;
        }
    d.ForwardEafdss = IsYes(lists, text(cSRCROW::ForwardEafdss));
    d.ScanFolder = platform::WideFrom1253(text(cSRCROW::ScanFolder));
    d.ScanModel = text(cSRCROW::ScanModel);
    d.EafdssPackage = IsYes(lists, text(cSRCROW::EafdssPackage));
    d.InitialWord = text(cSRCROW::InitialWord);
}
