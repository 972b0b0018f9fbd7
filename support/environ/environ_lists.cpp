// The lists under the base key: batch separation rules ("BatchData"),
// fiscal devices ("EAFDSS"), scanned folders ("SCAN"), scheduled commands
// ("SCHEDULE"), neglected property names ("NEGLECT") and property value
// substitutions ("SUBSTITUTE"). None of these readers writes the registry.
#include "support/environ/environ.h"

#include "platform/registry/registry.h"
#include "platform/base/text.h"
#include "support/environ/regvalues.h"
#include "support/text/strutil.h"

#include <algorithm>
#include <charconv>
#include <cstdint>

namespace {

// The integer value, or 0 when it is missing or cannot be read.
std::int32_t IntOrZero(platform::TRegistry& reg, const char* name)
{
    // A caller cannot tell a stored 0 from a missing or unreadable value. RegReadBatchData relies
    // on this: a rule without a readable "aLine" gets row 0 and is dropped there.
    try {
        if (reg.ValueExists(name))
            return reg.ReadInteger(name);
    } catch (const std::exception&) {
    }
    return 0;
}

// Where a rule subkey goes in the list: by its number; a name that is no
// number after every numbered one.
std::uint64_t RuleOrder(const std::string& name)
{
    // Read as unsigned, so a name with a minus sign is no number, and neither is one above
    // 4294967295.
    std::uint32_t n = 0;
    const char* end = name.data() + name.size();
    const auto [at, ec] = std::from_chars(name.data(), end, n);
    // The test of the end refuses names such as "2a", which from_chars would otherwise read as 2.
    // The result is 64 bits wide so that UINT64_MAX lies above every 32-bit number and such names
    // sort last.
    if (ec != std::errc() || at != end || name.empty())
        return UINT64_MAX;
    return n;
}

} // namespace

// --- Batch separation rules ---------------------------------------------------

void cENVIRON::RegReadBatchData()
{
    // The overload with the cSETTINGS parameter does the reading and works on the object that
    // UpdateSettings passes in. The other lists below are split in the same way.
    UpdateSettings([this](cSETTINGS& s) { RegReadBatchData(s); });
}

// Reads the two byte counts from the key itself, then one rule from each subkey, in numeric order.
// A rule is kept when it has words and a row above 0; the other numbers may be 0.
void cENVIRON::RegReadBatchData(cSETTINGS& s)
{
    cBATCHVAR& batch = s.BatchVar;
    // Reset before the key is opened, so that a missing key leaves zeros and an empty list instead
    // of the values of an earlier read.
    batch.HeaderBytes = 0;
    batch.FooterBytes = 0;
    batch.Rules.clear();

    const std::string key = "\\" + RegBase + "\\" + std::string(settingstree::BatchDataKey);
    try {
        cREADREG reg;
        if (!reg.OpenKeyReadOnly(key))
            return;
        batch.HeaderBytes = IntOrZero(reg, "BTHeaderBytes");
        batch.FooterBytes = IntOrZero(reg, "BTFooterBytes");
        // Without subkeys the two byte counts just read still stand; there are simply no rules.
        if (!reg.HasSubKeys())
            return;
        std::vector<std::string> names = reg.GetKeyNames();
        reg.CloseKey();
        // The editor numbers the rules from 1; the registry lists them as
        // text ("1", "10", "2"), so they are put back in their numeric order.
        std::stable_sort(names.begin(), names.end(), [](const std::string& a, const std::string& b) {
            // "1", "10", "2", "x" come out as "1", "2", "10", "x". Names of equal rank, such as
            // "1" and "01" or two names that are no numbers, keep the order the registry gave
            // them, which is why the sort must be stable.
            return RuleOrder(a) < RuleOrder(b);
        });

        for (const std::string& name : names) {
            cBATCHDATA rule;
            if (!reg.OpenKeyReadOnly(key + "\\" + name))
                continue;
            try {
                rule.Words = platform::Trim(reg.ReadString(settingstree::BatchRuleValues[0]));
            } catch (const std::exception&) {
                // An unreadable text is treated like an empty one, so the next test drops the rule
                // in both cases. A text of blanks ends there too, because it was trimmed.
                rule.Words.clear();
            }
            if (rule.Words.empty())
                continue;
            rule.Row = IntOrZero(reg, "aLine");
            // Rows count from 1 here: 0 stands for missing or unreadable, and a negative row is
            // refused as well.
            if (rule.Row <= 0)
                continue;
            rule.Column = IntOrZero(reg, "aPos");
            rule.PageHeight = IntOrZero(reg, "height");
            rule.EnumRow = IntOrZero(reg, "xLine");
            rule.EnumColumn = IntOrZero(reg, "xColumn");
            rule.ClearLines = IntOrZero(reg, "clrLines");
            rule.EnumWidth = IntOrZero(reg, "xWidth");
            if (reg.ValueExists("xLocBytes")) {
                try {
                    rule.FindText = platform::Trim(reg.ReadString("xLocBytes"));
                    rule.FindBytes = FindTextToBytes(rule.FindText);
                } catch (const std::exception&) {
                    // The search text is optional, so a failure here does not cost the rule. Text
                    // and bytes are cleared together, since the text may already be set when the
                    // conversion to bytes throws.
                    rule.FindText.clear();
                    rule.FindBytes.clear();
                }
            }
            batch.Rules.push_back(std::move(rule));
        }
    } catch (const std::exception&) {
        // This reader reports nothing: what it cannot read is absent.
    }
}

// --- Fiscal devices -------------------------------------------------------------

void cENVIRON::RegReadEafdss()
{
    UpdateSettings([this](cSETTINGS& s) { RegReadEafdss(s); });
}

// The name of a value is the device and its text the catalog. The map gives the catalog for a
// device, while EafdssActive keeps the names in the order they were listed.
void cENVIRON::RegReadEafdss(cSETTINGS& s)
{
    s.EafdssDevices.clear();
    s.EafdssActive.clear();
    try {
        cREADREG reg;
        if (!reg.OpenKeyReadOnly("\\" + RegBase + "\\" + std::string(settingstree::EafdssKey)))
            return;
        for (const std::string& name : reg.GetValueNames()) {
            try {
                // Read before either container is touched: if this throws, the device is in
                // neither of them.
                const std::string catalog = reg.ReadString(name);
                s.EafdssDevices[name] = catalog;
                s.EafdssActive.push_back(name);
            } catch (const std::exception&) {
                // not text: not a device
            }
        }
    } catch (const std::exception&) {
    }
}

// --- Scanned folders ---------------------------------------------------------------

void cENVIRON::RegReadScanDirs()
{
    UpdateSettings([this](cSETTINGS& s) { RegReadScanDirs(s); });
}

// A folder is described by two values with the same number, "Method3" and "Folder3" for example.
// The loop looks for the method names and fetches the folder that belongs to each.
void cENVIRON::RegReadScanDirs(cSETTINGS& s)
{
    s.ScanDirs.clear();
    try {
        cREADREG reg;
        if (!reg.OpenKeyReadOnly("\\" + RegBase + "\\" + std::string(settingstree::ScanKey)))
            return;
        const std::vector<std::string> names = reg.GetValueNames();
        for (const std::string& name : names) {
            if (name.size() < 6 || !platform::AnsiSameText(name.substr(0, 6), "Method"))
                continue;
            // The number is the digits after "Method": "Method01" pairs with
            // "Folder1" and reads its method from "Method1".
            std::size_t digits = 6;
            // Stops at the first character that is no digit, so "Method12b" counts as number 12.
            while (digits < name.size() && name[digits] >= '0' && name[digits] <= '9')
                ++digits;
            std::int32_t n = 0;
            // Only a number above 2147483647 is skipped. A bare "Method" has no digits, which is a
            // different error and leaves n at 0, so it pairs with "Folder0".
            if (std::from_chars(name.data() + 6, name.data() + digits, n).ec == std::errc::result_out_of_range)
                continue;
            const std::string folder_name = "Folder" + std::to_string(n);
            bool listed = false;
            for (const std::string& other : names)
                listed = listed || platform::AnsiSameText(other, folder_name);
            // A method without its folder is passed over without a line in the log.
            if (!listed)
                continue;
            // Both values are read before the entry is added, so a failure leaves no half pair,
            // and the remaining folders are still read.
            try {
                const std::string folder = reg.ReadString(folder_name);
                const std::int32_t method = reg.ReadInteger("Method" + std::to_string(n));
                s.ScanDirs.emplace_back(method, folder);
            } catch (const std::exception& e) {
                LogMessage(std::string("cENVIRON::RegReadScanDirs") + " error: " + e.what());
            }
        }
    } catch (const std::exception& e) {
        LogMessage(std::string("cENVIRON::RegReadScanDirs") + " error: " + e.what());
    }
}

// --- Scheduled commands ----------------------------------------------------------------

void cENVIRON::RegReadScheduler()
{
    UpdateSettings([this](cSETTINGS& s) { RegReadScheduler(s); });
}

void cENVIRON::RegReadScheduler(cSETTINGS& s)
{
    s.Schedules.clear();
    const std::string key = "\\" + RegBase + "\\" + std::string(settingstree::ScheduleKey);
    try {
        cREADREG reg;
        // There is no early return on a missing key, so the closing line with the number of
        // entries is logged in that case too, with 0.
        if (reg.OpenKeyReadOnly(key)) {
            std::vector<std::string> names;
            bool listed = true;
            try {
                names = reg.GetKeyNames();
            } catch (const std::exception& e) {
                LogMessage(std::string("cENVIRON::RegReadScheduler") + " GetKeyName() error: " + e.what());
                // Keeps the loop below from running, while the key is still closed and the count
                // still logged.
                listed = false;
            }
            reg.CloseKey();
            for (std::size_t i = 0; listed && i < names.size(); ++i) {
                if (!reg.OpenKeyReadOnly(key + "\\" + names[i]))
                    continue;
                try {
                    cSCHEDULE entry;
                    // The order must match settingstree::ScheduleValues, because the loop pairs
                    // field and value name by index alone.
                    std::string* texts[8] = {&entry.MINUTE, &entry.HOUR,    &entry.MDAY,    &entry.MONTH,
                                             &entry.COMMAND, &entry.PARAMS, &entry.STARTIN, &entry.RUNHOW};
                    for (int v = 0; v < 8; ++v)
                        *texts[v] = reg.ReadString(settingstree::ScheduleValues[v]);
                    // Reached when all eight texts were read; one that throws drops the whole
                    // command, and the next subkey is tried.
                    s.Schedules.push_back(std::move(entry));
                } catch (const std::exception& e) {
                    LogMessage(std::string("cENVIRON::RegReadScheduler") + " ReadString() error: " + e.what());
                }
                // Runs after a failed read as well, since the catch above ends inside the loop.
                reg.CloseKey();
            }
        }
    } catch (const std::exception& e) {
        LogMessage(std::string("cENVIRON::RegReadScheduler") + " error: " + e.what());
    }
    LogMessage("Read " + std::to_string(s.Schedules.size()) + " entries for scheduler");
}

// --- Neglected property names ------------------------------------------------------------

void cENVIRON::RegReadNeglected()
{
    UpdateSettings([this](cSETTINGS& s) { RegReadNeglected(s); });
}

void cENVIRON::RegReadNeglected(cSETTINGS& s)
{
    s.Neglected.clear();
    try {
        cREADREG reg;
        if (!reg.OpenKeyReadOnly("\\" + RegBase + "\\" + std::string(settingstree::NeglectKey)))
            return;
        std::vector<std::string> names;
        try {
            names = reg.GetValueNames();
        } catch (const std::exception& e) {
            LogMessage(std::string("cENVIRON::RegReadNeglected") + " GetKeyName() error: " + e.what());
            return;
        }
        for (const std::string& name : names) {
            try {
                // The text of the value is the neglected property name; the name of the value
                // serves just to find it.
                s.Neglected.insert(reg.ReadString(name));
            } catch (const std::exception& e) {
                LogMessage(std::string("cENVIRON::RegReadNeglected") + " ReadString() error: " + e.what());
            }
        }
    } catch (const std::exception& e) {
        LogMessage(std::string("cENVIRON::RegReadNeglected") + " error: " + e.what());
    }
}

// --- Property value substitutions ---------------------------------------------------------

void cENVIRON::RegReadSubstitute()
{
    UpdateSettings([this](cSETTINGS& s) { RegReadSubstitute(s); });
}

// Builds a table of two levels: the property name leads to its original values, and each of those
// to its replacement.
void cENVIRON::RegReadSubstitute(cSETTINGS& s)
{
    s.Substitutes.clear();
    const std::string key = "\\" + RegBase + "\\" + std::string(settingstree::SubstituteKey);
    try {
        cREADREG reg;
        if (!reg.OpenKeyReadOnly(key))
            return;
        std::vector<std::string> names;
        try {
            names = reg.GetKeyNames();
        } catch (const std::exception& e) {
            LogMessage(std::string("cENVIRON::RegReadSubstitute") + " GetKeyName() error: " + e.what());
            return;
        }
        reg.CloseKey();
        for (const std::string& name : names) {
            if (!reg.OpenKeyReadOnly(key + "\\" + name))
                continue;
            try {
                // All three texts are read before the table is touched, so an incomplete subkey
                // does not even create an empty entry for its property.
                const std::string pname = reg.ReadString(settingstree::SubstituteValues[0]);
                const std::string origin = reg.ReadString(settingstree::SubstituteValues[1]);
                const std::string newval = reg.ReadString(settingstree::SubstituteValues[2]);
                // When two subkeys name the same property and original value, the one listed later
                // wins.
                s.Substitutes[pname][origin] = newval;
            } catch (const std::exception& e) {
                LogMessage(std::string("cENVIRON::RegReadSubstitute") + " ReadString() error: " + e.what());
            }
            reg.CloseKey();
        }
    } catch (const std::exception& e) {
        LogMessage(std::string("cENVIRON::RegReadSubstitute") + " error: " + e.what());
    }
}
