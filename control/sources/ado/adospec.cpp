/*
 * Turns stored database sources into editable pages of text, and pages back into sources for the
 * registry. ShowSources fills Pages from the settings. AddTab and DeleteTab change which pages
 * count, and a page takes part only while its caption is not empty. Save runs Check first, then
 * Build, then WriteAdoSources, and puts the new map into the settings draft only after the
 * registry writes went through. The caption is the one link between a page and its source number.
 * The last two functions mask connection strings for display and put the stored password back
 * afterwards.
 */
#include "control/sources/ado/adospec.h"

#include "control/prefs/regexchange.h"
#include "control/prefs/settingssave.h"
#include "platform/base/text.h"
#include "support/environ/msgbox.h"
#include "support/environ/sourcetempdir.h"
#include "support/settings/settingstree.h"

#include <charconv>
#include <cmath>
#include <set>

namespace tree = settingstree;

// Dates are compared and stored as whole days, so a time of day must not count: 45000.75 becomes
// 45000.
platform::TDateTime DatePart(platform::TDateTime date)
{
    return std::floor(date);
}

namespace {

// The source number of a tab caption ("12#" is 12, an empty caption 0).
std::int32_t SourceNumberOf(const std::string& caption)
{
    return SettingLeadingNumber(caption);
}

// Must stay the inverse of SourceNumberOf, because the number lives only in the caption: 12 gives
// "12#", which reads back as 12.
std::string CaptionOf(std::int32_t number)
{
    return std::to_string(number) + "#";
}

cADOPAGE PageOf(const cPDFINDEX& source)
{
    cADOPAGE page;
    page.Alias = source.AdoAlias;
    // A stored type that matches no known entry, ignoring case, falls back to the first one. A
    // match takes the spelling of the table, not the stored one.
    page.DbType = tree::AdoDbTypes[0];
    for (const char* type : tree::AdoDbTypes)
        if (platform::AnsiSameText(source.dbType, type))
            page.DbType = type;
    page.Utf8 = source.AdoUtf8Encoding;
    page.FullText = source.AdoUseFullTextSearch;
    page.Zip = source.PdfZip ? "Yes" : "No";
    page.CoStr = source.AdoCoStr;
    page.CoStrOld = source.AdoCoStrOld;
    page.CoStrCache = source.AdoCoStrCache;
    page.DbCat = source.PdfDbCatalog;
    page.DbCat1 = source.PdfDbCatalog1;
    page.DbCat2 = source.PdfDbCatalog2;
    page.DbCat3 = source.PdfDbCatalog3;
    page.Date1 = source.PdfSaveDate1;
    page.Date2 = source.PdfSaveDate2;
    page.Date3 = source.PdfSaveDate3;
    page.DexSrcFilter = source.DexSrcFilter;
    page.FnExFields = source.FnExFields;
    page.DexExportDir = source.DexExportDir;
    page.DexImgReloadDir = source.DexImgReloadDir;
    page.CacheDays = std::to_string(source.CacheDays);
    page.PosX = std::to_string(source.DexImgPosX);
    page.PosY = std::to_string(source.DexImgPosY);
    page.Height = std::to_string(source.DexImgHeight);
    page.Transparent = source.DexTransparent;
    page.TempCatalog = source.SourceTempDir;
    return page;
}

cPDFINDEX SourceOf(const cADOPAGE& page)
{
    // SourceTempDir is left unset here because it depends on the source number; Build fills it in.
    cPDFINDEX source;
    source.AdoAlias = platform::Trim(page.Alias);
    source.AdoUtf8Encoding = page.Utf8;
    source.AdoUseFullTextSearch = page.FullText;
    source.dbType = page.DbType;
    source.AdoCoStr = platform::Trim(page.CoStr);
    source.AdoCoStrOld = platform::Trim(page.CoStrOld);
    source.AdoCoStrCache = platform::Trim(page.CoStrCache);
    source.PdfDbCatalog = platform::Trim(page.DbCat);
    source.PdfDbCatalog1 = page.DbCat1;
    source.PdfDbCatalog2 = page.DbCat2;
    source.PdfDbCatalog3 = page.DbCat3;
    source.PdfSaveDate1 = DatePart(page.Date1);
    source.PdfSaveDate2 = DatePart(page.Date2);
    source.PdfSaveDate3 = DatePart(page.Date3);
    // The combo can be typed into, so the text may be anything; only exactly "Yes" turns
    // compression on.
    source.PdfZip = page.Zip == "Yes";
    source.DexSrcFilter = page.DexSrcFilter;
    source.FnExFields = page.FnExFields;
    source.DexExportDir = page.DexExportDir;
    source.DexImgReloadDir = page.DexImgReloadDir;
    source.CacheDays = SettingLeadingNumber(platform::Trim(page.CacheDays));
    // The page keeps these as free text, and they become numbers only here. Check looks at
    // CacheDays but not at the position or height.
    source.DexImgPosX = SettingWholeNumber(page.PosX);
    source.DexImgPosY = SettingWholeNumber(page.PosY);
    source.DexImgHeight = SettingWholeNumber(page.Height);
    source.DexTransparent = page.Transparent;
    return source;
}

// A source files into older catalogs when it names any of their folders;
// only then do its dates mark periods and must follow one another (a
// source without them keeps the equal dates a new tab starts with).
bool UsesOldCatalogs(const cADOPAGE& page)
{
    // A folder made of blanks alone counts as not named.
    for (const std::string* folder : {&page.DbCat1, &page.DbCat2, &page.DbCat3})
        if (!platform::Trim(*folder).empty())
            return true;
    return false;
}

} // namespace

void cADOSPECMODEL::ShowSources(const cSETTINGS& settings)
{
    std::size_t count = settings.AdoMap.size();
    // Pages grows but does not shrink, since the window pairs its frames with pages by index.
    // Surplus pages are hidden further down instead.
    while (Pages.size() < count)
        Pages.emplace_back();
    if (count == 0) {
        if (Pages.empty())
            Pages.emplace_back();
        // The first page is reset as a whole, so texts left from an earlier showing do not
        // reappear under "1#".
        Pages[0] = cADOPAGE();
        Pages[0].Caption = CaptionOf(1);
        Pages[0].TempCatalog = SourceTempDirOf(settings.RdbmsTempDir, 1);
        count = 1;
    }
    // An empty caption hides the page and also makes it count as 0 when the next number is worked
    // out.
    for (std::size_t i = count; i < Pages.size(); ++i)
        Pages[i].Caption.clear();
    std::size_t k = 0;
    // The map runs in ascending number, and gaps do not matter: sources 2 and 5 land in Pages[0]
    // and Pages[1] as "2#" and "5#", and AddTab would then give 6.
    for (const auto& [number, source] : settings.AdoMap) {
        Pages[k] = PageOf(source);
        Pages[k].Caption = CaptionOf(number);
        ++k;
    }
}

std::int32_t cADOSPECMODEL::HighestSourceNumber() const
{
    std::int32_t highest = 0;
    for (const cADOPAGE& page : Pages)
        highest = std::max(highest, SourceNumberOf(page.Caption));
    return highest;
}

std::size_t cADOSPECMODEL::AddTab(const cSETTINGS& settings)
{
    // Hidden pages count as 0, so deleting the highest tab frees its number: with 1, 2 and 3
    // shown, deleting 3 and adding a tab gives 3 again, on a new page at the end.
    const std::int32_t n = HighestSourceNumber() + 1;
    cADOPAGE page;
    page.Caption = CaptionOf(n);
    page.Alias = page.Caption;
    page.TempCatalog = SourceTempDirOf(settings.RdbmsTempDir, n);
    Pages.push_back(std::move(page));
    return Pages.size() - 1;
}

std::size_t cADOSPECMODEL::VisibleCount() const
{
    std::size_t n = 0;
    for (const cADOPAGE& page : Pages)
        n += page.Visible() ? 1 : 0;
    return n;
}

bool cADOSPECMODEL::DeleteTab(std::size_t index)
{
    // The range test comes first, so the index is not used before it is known to be valid. It also
    // catches a tab index of -1 converted to std::size_t.
    if (index >= Pages.size() || !Pages[index].Visible() || VisibleCount() <= 1)
        return false;
    Pages[index].Caption.clear();
    return true;
}

// Returns the first problem found. Aliases are checked on all visible pages before any days, and
// days before any dates, so a later tab's alias is reported ahead of an earlier tab's dates.
cADOCHECK cADOSPECMODEL::Check() const
{
    std::set<std::string> aliases;
    for (const cADOPAGE& page : Pages) {
        if (!page.Visible())
            continue;
        const std::string alias = platform::Trim(page.Alias);
        if (alias.empty())
            return {"Alias can not be empty: tab " + page.Caption, false};
        // Aliases are compared after trimming, so "main" and " main " are duplicates.
        if (!aliases.insert(alias).second)
            return {"Duplicate alias: tab " + page.Caption, false};
    }
    for (const cADOPAGE& page : Pages) {
        // "Update" refuses days it cannot read; Save does not store a
        // number the operator did not type either.
        const std::string days = platform::Trim(page.CacheDays);
        // Nine digits at most keeps the value inside 32 bits: 999999999 fits, while ten digits
        // could pass 2147483647. An empty field is accepted and is stored as 0.
        if (page.Visible() && !days.empty() && (days.find_first_not_of("0123456789") != std::string::npos || days.size() > 9))
            return {"'Keep cache for (days)' must be a whole number of 0 or more: tab " + page.Caption, false};
    }
    for (const cADOPAGE& page : Pages) {
        if (!page.Visible() || !UsesOldCatalogs(page))
            continue;
        // The dates must run strictly backwards by whole days: 45000, 44000, 43000 passes, while
        // two equal days are refused whatever their times. Naming a single old folder is enough to
        // put all three dates under this rule.
        if (!(DatePart(page.Date2) < DatePart(page.Date1)))
            return {"'Older db SAVE date' must be past 'Old db SAVE date'!", true};
        if (!(DatePart(page.Date3) < DatePart(page.Date2)))
            return {"'Oldest db SAVE date' must be past 'Older db SAVE date'!", true};
    }
    return {};
}

std::map<std::int32_t, cPDFINDEX> cADOSPECMODEL::Build(const cSETTINGS& settings) const
{
    std::map<std::int32_t, cPDFINDEX> sources;
    for (const cADOPAGE& page : Pages) {
        if (!page.Visible())
            continue;
        const std::int32_t n = SourceNumberOf(page.Caption);
        cPDFINDEX source = SourceOf(page);
        // Worked out again from the given settings and the number, so the TempCatalog text of the
        // page has no influence on what is saved.
        source.SourceTempDir = SourceTempDirOf(settings.RdbmsTempDir, n);
        sources[n] = std::move(source);
    }
    return sources;
}

bool WriteAdoSources(cSAVECONTEXT& save, const std::map<std::int32_t, cPDFINDEX>& sources)
{
    const std::string key = std::string(tree::BaseKey) + "\\" + std::string(tree::AdoKey);
    platform::TRegistry reg;
    if (!save.OpenKey(reg, key)) {
        save.Message("Could not open registry to save!");
        return false;
    }
    // Stale subkeys go first, so the key ends up holding the sources of the map and no leftovers
    // of deleted tabs.
    for (const std::string& name : reg.GetKeyNames()) {
        std::int32_t n = 0;
        const auto [at, ec] = std::from_chars(name.data(), name.data() + name.size(), n);
        // The whole name must be a number. A name such as "3x" becomes 0 and is deleted with the
        // stale ones, unless a source is numbered 0.
        if (ec != std::errc() || at != name.data() + name.size())
            n = 0;
        if (sources.count(n) == 0 && !reg.DeleteKey(name)) {
            save.Message("Could not modify registry!");
            return false;
        }
    }
    for (const auto& [n, source] : sources) {
        platform::TRegistry sub;
        if (!save.OpenKey(sub, key + "\\" + std::to_string(n))) {
            save.Message("Could not open registry to save!");
            return false;
        }
        // These four arrays must follow the order in which tree::AdoValues lists the values of
        // each type. They hold 13 texts, 4 flags, 4 numbers and 3 dates, 24 in all. A value added
        // to the table needs its entry here at the matching place, or later values shift and the
        // last index runs past the array.
        const std::string* texts[] = {&source.AdoAlias,      &source.dbType,        &source.AdoCoStr,
                                      &source.AdoCoStrOld,   &source.AdoCoStrCache, &source.PdfDbCatalog,
                                      &source.PdfDbCatalog1, &source.PdfDbCatalog2, &source.PdfDbCatalog3,
                                      &source.DexSrcFilter,  &source.FnExFields,    &source.DexExportDir,
                                      &source.DexImgReloadDir};
        const bool flags[] = {source.AdoUtf8Encoding, source.AdoUseFullTextSearch, source.PdfZip,
                              source.DexTransparent};
        const std::int32_t numbers[] = {source.CacheDays, source.DexImgPosX, source.DexImgPosY, source.DexImgHeight};
        const platform::TDateTime dates[] = {source.PdfSaveDate1, source.PdfSaveDate2, source.PdfSaveDate3};
        // One running index per type: the third Text entry of the table takes texts[2], however
        // many flags or numbers stand between.
        std::size_t text = 0, flag = 0, number = 0, date = 0;
        for (const tree::cADOVALUEDEF& value : tree::AdoValues) {
            switch (value.Type) {
            case tree::cADOTYPE::Text:
                sub.WriteString(value.Name, *texts[text++]);
                break;
            case tree::cADOTYPE::Flag:
                sub.WriteInteger(value.Name, flags[flag++] ? 1 : 0);
                break;
            case tree::cADOTYPE::Number:
                sub.WriteInteger(value.Name, numbers[number++]);
                break;
            case tree::cADOTYPE::Date:
                sub.WriteDateTime(value.Name, dates[date++]);
                break;
            }
        }
    }
    return true;
}

bool cADOSPECMODEL::Save(cSETTINGSSAVE& saver) const
{
    const cADOCHECK check = Check();
    if (!check.Message.empty()) {
        if (check.Warning)
            ShowMsgBox(check.Message, platform::MB_ICONWARNING | platform::MB_TOPMOST);
        else
            ShowMessage(check.Message);
        return false;
    }
    return saver.Run([&](cSAVECONTEXT& save) {
        // Built from the draft of this save, so the temp folders follow the RdbmsTempDir being
        // saved with it.
        std::map<std::int32_t, cPDFINDEX> sources = Build(save.Draft);
        return save.Step("", [&] {
            if (!WriteAdoSources(save, sources))
                return false;
            // Comes after the registry writes, so a failed write leaves the draft with its old
            // sources. The move empties the local map, so nothing may use it afterwards.
            save.Draft.AdoMap = std::move(sources);
            return true;
        });
    });
}

std::string ShownConnection(const std::string& stored)
{
    return MaskConnectionPassword(stored);
}

std::string TakeTypedConnection(const std::string& typed, const std::string& stored)
{
    // An untouched field returns the stored string exactly, without rebuilding it from the masked
    // text.
    if (typed == ShownConnection(stored))
        return stored;
    // Without a mask the operator has replaced or removed the password, so the typed text stands
    // as it is. If only the server name was changed, the mask is still there and the stored
    // password is merged in below.
    if (typed.find(kMaskedPassword) == std::string::npos)
        return typed;
    return UnmaskConnectionPassword(typed, stored);
}
