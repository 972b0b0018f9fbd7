/*
 * Carries batch rules between the settings, a grid of plain text and the registry. ShowRules turns
 * the settings into text, Collect turns the text into a cBATCHVAR, and Save writes that through
 * WriteBatchSettings and then puts it into the draft settings. The kNumbers table tells number
 * columns from text columns for all of these steps, so they share one column order.
 */
#include "control/sources/batch/batchrules.h"

#include "control/prefs/settingssave.h"
#include "desktop/numbercell.h"
#include "platform/base/text.h"
#include "support/settings/settingstree.h"

namespace tree = settingstree;

namespace {

// Indexed by cBATCHCOLUMN, with null for the two text columns, BcWords and BcFindBytes. A column
// added to the enum needs its entry at the same place here.
std::int32_t cBATCHDATA::*const kNumbers[BcCount] = {
    nullptr, &cBATCHDATA::Row, &cBATCHDATA::Column, &cBATCHDATA::PageHeight, &cBATCHDATA::EnumRow,
    &cBATCHDATA::EnumColumn, &cBATCHDATA::EnumWidth, nullptr, &cBATCHDATA::ClearLines};

} // namespace

bool IsBatchNumberColumn(std::size_t column)
{
    // The range test comes first, so a column past the end gives false without reading the table.
    return column < BcCount && kNumbers[column] != nullptr;
}

void cBATCHRULES::ShowRules(const cSETTINGS& settings)
{
    HeaderBytes = std::to_string(settings.BatchVar.HeaderBytes);
    FooterBytes = std::to_string(settings.BatchVar.FooterBytes);
    Apply = settings.BatchType;
    Rows.clear();
    for (const cBATCHDATA& rule : settings.BatchVar.Rules) {
        cBATCHROW row;
        row[BcWords] = rule.Words;
        row[BcFindBytes] = rule.FindText;
        for (std::size_t c = 0; c < BcCount; ++c)
            if (kNumbers[c])
                row[c] = std::to_string(rule.*kNumbers[c]);
        Rows.push_back(std::move(row));
    }
    // Gives the operator a blank line to type a new rule into; left without words, it is dropped
    // by Collect.
    Rows.emplace_back();
}

void cBATCHRULES::AddRow()
{
    Rows.emplace_back();
}

void cBATCHRULES::DeleteRow(std::size_t row)
{
    if (row >= Rows.size())
        return;
    // BcClearLines is the last column, so stopping before it empties all the others. With its
    // words gone, the row no longer makes a rule.
    for (std::size_t c = 0; c < BcClearLines; ++c)
        Rows[row][c].clear();
}

// Leaves Rows as they are, so the saved list can be shorter than the grid: rows with words at 1
// and 3 and none at 2 give two rules.
cBATCHVAR cBATCHRULES::Collect() const
{
    cBATCHVAR batch;
    batch.HeaderBytes = SettingWholeNumber(HeaderBytes);
    batch.FooterBytes = SettingWholeNumber(FooterBytes);
    for (const cBATCHROW& row : Rows) {
        if (row[BcWords].empty())
            continue;
        cBATCHDATA rule;
        rule.Words = row[BcWords];
        rule.FindText = row[BcFindBytes];
        // The rule keeps both the text as typed and the bytes made from its trimmed form; only the
        // text is written to the registry.
        rule.FindBytes = FindTextToBytes(platform::Trim(rule.FindText));
        for (std::size_t c = 0; c < BcCount; ++c)
            if (kNumbers[c])
                rule.*kNumbers[c] = SettingLeadingNumber(row[c]);
        batch.Rules.push_back(std::move(rule));
    }
    return batch;
}

// Returns false as soon as a key cannot be opened or an old one deleted. It may then have written
// part of the data, so it relies on running inside the caller's transaction.
bool WriteBatchSettings(cSAVECONTEXT& save, bool apply, const cBATCHVAR& batch)
{
    platform::TRegistry base;
    if (!save.OpenKey(base, tree::BaseKey))
        return false;
    base.WriteBool(tree::BatchType.Name, apply);

    const std::string key = std::string(tree::BaseKey) + "\\" + std::string(tree::BatchDataKey);
    platform::TRegistry data;
    if (!save.OpenKey(data, key))
        return false;
    // Inside the save's transaction: the old rules go only together with
    // the new ones coming.
    for (const std::string& name : data.GetKeyNames())
        if (!data.DeleteKey(name))
            return false;
    data.WriteInteger(tree::BatchHeaderBytes, batch.HeaderBytes);
    data.WriteInteger(tree::BatchFooterBytes, batch.FooterBytes);
    for (std::size_t k = 0; k < batch.Rules.size(); ++k) {
        const cBATCHDATA& rule = batch.Rules[k];
        platform::TRegistry sub;
        // Subkeys count from 1 while the list counts from 0: the rule at index 0 goes to subkey 1.
        if (!save.OpenKey(sub, key + "\\" + std::to_string(k + 1)))
            return false;
        // The two text columns are tested before the last branch because their kNumbers entries
        // are null and must not be applied to a rule.
        for (std::size_t c = 0; c < BcCount; ++c) {
            const char* name = tree::BatchRuleValues[c];
            if (c == BcWords)
                sub.WriteString(name, rule.Words);
            else if (c == BcFindBytes)
                sub.WriteString(name, rule.FindText);
            else
                sub.WriteInteger(name, rule.*kNumbers[c]);
        }
    }
    return true;
}

bool cBATCHRULES::Save(cSETTINGSSAVE& saver) const
{
    // Collected once, so that the registry and the draft get the same rules.
    const cBATCHVAR batch = Collect();
    return saver.Run([&](cSAVECONTEXT& save) {
        return save.Step("", [&] {
            if (!WriteBatchSettings(save, Apply, batch)) {
                save.Message("Failed to save data");
                return false;
            }
            // Reached only after the writes succeeded, so a failed write leaves the draft's batch
            // values unchanged.
            save.Draft.BatchType = Apply;
            save.Draft.BatchVar = batch;
            return true;
        });
    });
}

std::string BatchCellRefusal(int row, std::size_t column, const std::string& text)
{
    if (column >= BcCount || !IsBatchNumberColumn(column))
        return {};
    // The label names the cell in the message: row 3 and column BcRow give "Rule 3, Row".
    return desktop::NumberCellRefusal("Rule " + std::to_string(row) + ", " + kBatchTitles[column], text,
                                      desktop::DigitsMask(3));
}
