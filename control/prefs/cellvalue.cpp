/*
 * Converts single settings in both directions: CellText renders the member as cell text, and
 * ApplyCellText parses cell text back into it. Both find the member through MemberOf and let its
 * C++ type pick the branch; for numbers, def.Conv then picks the conversion. Password settings
 * leave both functions before any member is looked up, so their values neither reach a cell nor
 * come from one. The functions keep no state and change only the cSETTINGS and shown_text passed
 * in.
 */
#include "control/prefs/cellvalue.h"

#include "platform/base/text.h"
#include "support/environ/settingmembers.h"

#include <type_traits>
#include <variant>

namespace tree = settingstree;

namespace {

// The member of def: the binding's, or the port monitor folder.
cSETTINGMEMBER MemberOf(const cSETTINGDEF& def)
{
    // Matched by address, so def must be the settings tree's own object; a copy would miss this
    // case and go to the binding lookup.
    if (&def == &tree::FirstTempDir)
        return &cSETTINGS::FirstTempDir;
    const cSETTINGBINDING* binding = FindSettingBinding(def);
    // An unbound setting yields a null member pointer. Each caller tests for null before using it,
    // so such a setting shows an empty cell, holds 0 and ignores what is applied.
    return binding ? binding->Member : cSETTINGMEMBER{};
}

std::int32_t StoredNumber(const cSETTINGDEF& def, const std::string& text, const cPICKLIST* list)
{
    switch (def.Conv) {
    case cCONV::WholeNumber:
        return SettingWholeNumber(text);
    case cCONV::LeadingNumber:
        return SettingLeadingNumber(platform::Trim(text));
    case cCONV::Choice:
        // Without a list no index can be found, so -1 is stored; CellText later treats -1 as out
        // of range.
        return list ? ChoiceIndex(*list, text) : -1;
    case cCONV::Time:
        return SettingTimeValue(text);
    case cCONV::Interval:
        return UpdateIntervalMs(text);
    case cCONV::Days:
        return SettingLeadingNumber(text);
    default:
        return 0;
    }
}

} // namespace

std::int32_t HeldNumber(const cSETTINGDEF& def, const cSETTINGS& s)
{
    cSETTINGMEMBER member = MemberOf(def);
    // Only a 32-bit number member matches; bool and string members fall through to 0.
    if (auto* m = std::get_if<std::int32_t cSETTINGS::*>(&member); m && *m)
        return s.**m;
    return 0;
}

std::string CellText(const cSETTINGDEF& def, const cSETTINGS& s, const cPICKLIST* list)
{
    if (def.Conv == cCONV::Password)
        return std::string();
    cSETTINGMEMBER member = MemberOf(def);
    return std::visit(
        [&](auto m) -> std::string {
            if (!m)
                return std::string();
            using T = std::remove_cvref_t<decltype(s.*m)>;
            // The branches must be if constexpr: each is compiled only for its own member type,
            // and the numeric code below would not compile for a string.
            if constexpr (std::is_same_v<T, bool>) {
                return s.*m ? "Yes" : "No";
            } else if constexpr (std::is_same_v<T, std::string>) {
                return s.*m;
            } else if constexpr (std::is_same_v<T, std::u16string>) {
                return platform::WideTo1253(s.*m);
            } else {
                const std::int32_t v = s.*m;
                switch (def.Conv) {
                case cCONV::Choice:
                    if (!list || list->empty())
                        return std::string();
                    // An index outside the list shows the first entry without changing the member:
                    // 7 held with a three-entry list shows entry 0 while s still holds 7.
                    return v >= 0 && v < static_cast<std::int32_t>(list->size()) ? (*list)[v] : list->front();
                case cCONV::Time:
                    return SettingTimeText(v);
                case cCONV::Interval:
                    return UpdateIntervalText(v);
                case cCONV::Days:
                    return DaysText(v, list ? *list : cPICKLIST{});
                default:
                    return std::to_string(v);
                }
            }
        },
        member);
}

void ApplyCellText(const cSETTINGDEF& def, const std::string& text, const cPICKLIST* list, cSETTINGS& s,
                   std::string* shown_text)
{
    if (def.Conv == cCONV::Password)
        return;
    cSETTINGMEMBER member = MemberOf(def);
    std::visit(
        [&](auto m) {
            if (!m)
                return;
            using T = std::remove_cvref_t<decltype(s.*m)>;
            // The match is exact, so "yes" or an empty text stores false.
            if constexpr (std::is_same_v<T, bool>)
                s.*m = text == "Yes";
            else if constexpr (std::is_same_v<T, std::string>)
                s.*m = text;
            else if constexpr (std::is_same_v<T, std::u16string>)
                s.*m = platform::WideFrom1253(text);
            else
                s.*m = StoredNumber(def, text, list);
        },
        member);
    // Runs after the store, because a time is read back from the member just written. Other
    // conversions echo the text as given, and a password returns earlier with shown_text
    // untouched.
    if (shown_text)
        *shown_text = def.Conv == cCONV::Time ? CellText(def, s, list) : text;
}
