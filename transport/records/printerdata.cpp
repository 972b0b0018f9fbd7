/*
 * Converts a printer record to "KEY=value" lines and back. Both directions walk the same key table
 * and ask MemberOf for a typed pointer to the field behind a key index; TextOf then formats the
 * field and Assign fills it. Reading from a list first splits the lines into two parallel key and
 * value queues and hands them to the other overload, which resets the record before it assigns
 * anything. The key table, the switch in MemberOf and the field types must therefore stay in step.
 */
#include "transport/records/printerdata.h"

#include "transport/util/split.h"

#include <cstring>

namespace encdec {

// Position is meaning: the index is what MemberOf switches on, and the order is that of the
// written lines. The record's keys must stay ahead of the six that are merely known.
const char* const PRINTER_KEYS[PRINTER_KEY_COUNT] = {
    "PRINTERNAM", "AVAILABLE", "PRLOCATION", "ATTNAME",  "ATTPHONE",  "ATTEMAIL",   "ATTADDR1", "ATTADDR2",
    "ATTNOTIFY",  "PRMODEL",   "PRPAGE",     "PRCOLOR",  "BANNER",    "DETLOG",     "LOGMETHOD", "MAXJOBS",
    "MAXPAGES",   "INTRUDERAT", "SMTP",      "ATREQUEST", "XRES",     "YRES",       "ARCHIVEJOB", "COMMENTS",
    "MARGINS",    "AUTHNAME",  "PAGEPRICE",  "MINCHARGE", "TAX",      "ACC_IP",     "REJ_IP"};

namespace {

enum Kind { Bool, Int16, Int32, Text, Margins };

// An untyped pointer with the tag that says how to cast it. A wrong tag would make TextOf and
// Assign access the field as another type.
struct cMEMBER {
    Kind kind;
    void* field;
};

// The member of the record that a key (index of PRINTER_KEYS) names.
cMEMBER MemberOf(TPrinterData& d, int key)
{
    switch (key) {
    case 0: return {Text, &d.PRINTERNAM};
    case 1: return {Bool, &d.AVAILABLE};
    case 2: return {Text, &d.PRLOCATION};
    case 3: return {Text, &d.ATTNAME};
    case 4: return {Text, &d.ATTPHONE};
    case 5: return {Text, &d.ATTEMAIL};
    case 6: return {Text, &d.ATTADDR1};
    case 7: return {Text, &d.ATTADDR2};
    case 8: return {Int16, &d.ATTNOTIFY};
    case 9: return {Text, &d.PRMODEL};
    case 10: return {Int16, &d.PRPAGE};
    case 11: return {Bool, &d.PRCOLOR};
    case 12: return {Bool, &d.BANNER};
    case 13: return {Bool, &d.DETLOG};
    case 14: return {Text, &d.LOGMETHOD};
    case 15: return {Int32, &d.MAXJOBS};
    case 16: return {Int32, &d.MAXPAGES};
    case 17: return {Int16, &d.INTRUDERAT};
    case 18: return {Text, &d.SMTP};
    case 19: return {Bool, &d.ATREQUEST};
    case 20: return {Int16, &d.XRES};
    case 21: return {Int16, &d.YRES};
    case 22: return {Bool, &d.ARCHIVEJOB};
    case 23: return {Text, &d.COMMENTS};
    // Index 24, MARGINS, lands here, and so would any higher one; both callers stop below
    // PRINTER_RECORD_KEYS.
    default: return {Margins, &d.MARGINS};
    }
}

std::string TextOf(const cMEMBER& m)
{
    switch (m.kind) {
    case Bool: return *static_cast<bool*>(m.field) ? "1" : "0";
    case Int16: return std::to_string(*static_cast<std::int16_t*>(m.field));
    case Int32: return std::to_string(*static_cast<std::int32_t*>(m.field));
    case Text: return *static_cast<std::string*>(m.field);
    default: {
        const auto& g = *static_cast<TPrinterMargins*>(m.field);
        return std::to_string(g.Rect1.left) + "," + std::to_string(g.Rect1.top) + "," +
               std::to_string(g.Rect1.right) + "," + std::to_string(g.Rect1.bottom) + "," +
               std::to_string(g.Extra[0]) + "," + std::to_string(g.Extra[1]);
    }
    }
}

// Writes one value into the field. Where a value is left unread, the field keeps what it holds:
// the default after Reset, or the value of an earlier equal key.
void Assign(const cMEMBER& m, const std::string& value, bool lenient)
{
    switch (m.kind) {
    case Bool: {
        const char c = value.empty() ? '\0' : value[0];
        // Just the first character decides, so "yes" is true. strchr also finds the terminating
        // zero, so the test of c keeps an empty value from counting as a match.
        if (std::strchr("YyTt1", c) && c)
            *static_cast<bool*>(m.field) = true;
        else if (std::strchr("NnFf0", c) && c)
            *static_cast<bool*>(m.field) = false;
        else if (!lenient)
            *static_cast<bool*>(m.field) = false;
        return;
    }
    case Int16:
    case Int32: {
        std::int64_t n = 0;
        // A value that is no number keeps the default, whatever the flag.
        if (!ReadDecimal(value, n))
            return;
        // Keeps the low 16 bits: 65545 is 65536 + 9 and is stored as 9.
        if (m.kind == Int16)
            *static_cast<std::int16_t*>(m.field) = static_cast<std::int16_t>(static_cast<std::uint16_t>(n & 0xFFFF));
        else
            *static_cast<std::int32_t*>(m.field) = static_cast<std::int32_t>(n);
        return;
    }
    case Text:
        *static_cast<std::string*>(m.field) = value;
        return;
    default: {
        auto& g = *static_cast<TPrinterMargins*>(m.field);
        std::deque<std::string> pieces;
        split(value, ",", pieces, 0);
        // Missing or unreadable pieces become 0, unlike the plain numbers above: "10,20" gives
        // left 10, top 20 and four zeros. Pieces after the sixth are ignored.
        std::int32_t numbers[6] = {0, 0, 0, 0, 0, 0};
        for (std::size_t i = 0; i < 6 && i < pieces.size(); ++i) {
            std::int64_t n = 0;
            numbers[i] = ReadDecimal(pieces[i], n) ? static_cast<std::int32_t>(n) : 0;
        }
        g.Rect1 = {numbers[0], numbers[1], numbers[2], numbers[3]};
        g.Extra[0] = numbers[4];
        g.Extra[1] = numbers[5];
        return;
    }
    }
}

} // namespace

// The constructor relies on this for the bool and number members, which have no initializers of
// their own. A new member must be set here too, or a reused record would carry its old value over.
void TPrinterData::Reset()
{
    AVAILABLE = true;
    PRCOLOR = BANNER = DETLOG = ATREQUEST = ARCHIVEJOB = false;
    PRPAGE = 9;
    ATTNOTIFY = 1;
    INTRUDERAT = 0;
    XRES = YRES = 600;
    MAXJOBS = MAXPAGES = 0;
    PRINTERNAM.clear();
    PRLOCATION.clear();
    ATTNAME.clear();
    ATTPHONE.clear();
    ATTEMAIL.clear();
    ATTADDR1.clear();
    ATTADDR2.clear();
    PRMODEL.clear();
    LOGMETHOD.clear();
    SMTP.clear();
    COMMENTS.clear();
    MARGINS = TPrinterMargins{};
}

void ConstructPrinterData(platform::TStringList* list, const TPrinterData& data)
{
    if (!list)
        return;
    list->Clear();
    // MemberOf hands out writable pointers and so needs a record that is not const.
    TPrinterData copy = data;
    for (int key = 0; key < PRINTER_RECORD_KEYS; ++key)
        list->Add(std::string(PRINTER_KEYS[key]) + "=" + TextOf(MemberOf(copy, key)));
}

void ParsePrinterData(const std::deque<std::string>& keys, const std::deque<std::string>& values, TPrinterData& data,
                      bool lenient)
{
    data.Reset();
    const std::size_t count = std::min(keys.size(), values.size());
    for (std::size_t i = 0; i < count; ++i) {
        const std::string key = TrimControls(keys[i]);
        const std::string value = TrimControls(values[i]);
        // The search stops after the 25 record keys, so "TAX" matches nothing. Pairs are applied
        // in order, which lets a later equal key overwrite an earlier one.
        for (int k = 0; k < PRINTER_RECORD_KEYS; ++k) {
            if (key == PRINTER_KEYS[k]) {
                Assign(MemberOf(data, k), value, lenient);
                break;
            }
        }
    }
}

void ParsePrinterData(const platform::TStringList* list, TPrinterData& data, bool lenient)
{
    std::deque<std::string> keys, values;
    if (list) {
        for (const auto& line : list->Items()) {
            std::deque<std::string> pair;
            // At most two pieces, so "COMMENTS=a=b" gives the value "a=b".
            split(line, "=", pair, 2);
            if (pair.empty())
                continue; // no key
            if (pair.size() < 2) {
                if (lenient)
                    continue;
                // The added empty value is what lets a strict "AVAILABLE=" turn the default true
                // into false.
                pair.emplace_back();
            }
            keys.push_back(pair[0]);
            values.push_back(pair[1]);
        }
    }
    ParsePrinterData(keys, values, data, lenient);
}

} // namespace encdec
