/*
 * Answers a price checker's line with text built up in reply. PriceCheck finds the database
 * definition in the client's settings, lets ReadPriceCode take the scanned line apart, and looks
 * the item up by the number ItemNumber makes of it. The stage reached decides how much the reply
 * holds, as each step appends to what is already there.
 */
#include "listener/pricecheck.h"

#include "listener/listenlog.h"
#include "platform/base/text.h"
#include "platform/db/db.h"

#include <cmath>
#include <cstdarg>
#include <cstdio>
#include <cstdlib>

namespace {

const char* const kShelfProbe = "ShelfProbe";

// The digits from the 8th character on, as an integer (0 without any).
int ExtraValue(const std::string& code)
{
    if (code.size() <= 7)
        return 0;
    int value = 0;
    for (std::size_t i = 7; i < code.size() && code[i] >= '0' && code[i] <= '9'; ++i) {
        value = value * 10 + (code[i] - '0');
        // Stopping here keeps the int from overflowing: value is at most 100000000 before a step,
        // so it reaches at most 1000000009.
        if (value > 100000000)
            break;
    }
    return value;
}

std::string Formatted(const char* format, ...) __attribute__((format(printf, 1, 2)));
std::string Formatted(const char* format, ...)
{
    // Longer text is cut to 511 characters and still ends in a NUL.
    char text[512];
    va_list args;
    va_start(args, format);
    std::vsnprintf(text, sizeof text, format, args);
    va_end(args);
    return text;
}

} // namespace

std::int64_t ItemNumber(const std::string& item)
{
    const char* text = item.c_str();
    char* end = nullptr;
    const double value = std::strtod(text, &end);
    if (end == text || !std::isfinite(value))
        return 0;
    // The bounds lie just inside the 64-bit range (about 9.22e18), because llround has no defined
    // result for a value outside it.
    if (value >= 9.2e18)
        return INT64_MAX;
    if (value <= -9.2e18)
        return INT64_MIN;
    return std::llround(value);
}

cPRICECODE ReadPriceCode(const std::string& line)
{
    cPRICECODE read;
    // Skips the 8 characters of "BARCODE " by position, without checking them.
    std::string code = line.size() > 8 ? line.substr(8) : std::string();
    const std::size_t first = code.find_first_not_of(" \f\n\r\t\v");
    const std::size_t last = code.find_last_not_of(" \f\n\r\t\v");
    code = first == std::string::npos ? std::string() : code.substr(first, last - first + 1);
    if (code.size() >= 2)
        code.pop_back(); // the check digit
    read.Code = code;
    // Counted after the check digit is gone, so the scanned code needs at least 12 characters.
    // Code is already set, which lets the caller show a code that is too short.
    if (code.size() < 11)
        return read;
    read.Readable = true;
    const std::string prefix = code.substr(0, 2);
    read.Weight = prefix == "21" || prefix == "26" || prefix == "27" || prefix == "29";
    read.Quantity = prefix == "22";
    // "2112345012505" loses its last 5; the item is then "2112345", prefix included, and Extra is
    // 1250 from "01250". Other codes are looked up whole.
    read.Item = read.Weight || read.Quantity ? code.substr(0, 7) : code;
    read.Extra = read.Weight || read.Quantity ? ExtraValue(code) : 0;
    return read;
}

std::int32_t PriceCheck(cCLIENT& client, const std::string& line, std::string& reply)
{
    const cPDFINDEX* source = nullptr;
    for (const auto& [n, def] : client.Settings->AdoMap)
        if (platform::AnsiSameText(def.AdoAlias, kShelfProbe)) {
            // The pointer stays valid because the client holds its settings snapshot for the whole
            // request.
            source = &def;
            break;
        }
    if (!source) {
        reply = Formatted("Error: alias %s not found", kShelfProbe);
        ListenLog("%s", reply.c_str());
        return 0;
    }

    const cPRICECODE read = ReadPriceCode(line);
    reply = platform::G("Κωδικός ") + read.Code + "\r\n";
    if (!read.Readable) {
        reply += "error, code length";
        return 0;
    }
    const bool weight = read.Weight;
    const bool quantity = read.Quantity;
    const int extra = read.Extra;

    try {
        platform::TADOConnection connection;
        connection.SetConnectionString(source->AdoCoStr);
        connection.Open();
        platform::TADOQuery query(&connection);
        query.SetSQL("SELECT DSPL_DESCR, RTL_PRC FROM PLU WHERE ITM_ID=:ITM_ID");
        query.Parameters().ParamByName("ITM_ID").SetInteger(ItemNumber(read.Item));
        query.Open();
        if (query.Eof()) {
            reply += "Not found\r\n";
        } else {
            const double price = query.FieldByName("RTL_PRC").AsFloat();
            reply += query.FieldByName("DSPL_DESCR").AsString() + "\r\n";
            // The weight is in grams and the price per kilo: 1250 at 4.00 gives 4.00 * 1250 *
            // 0.001 = 5.00. A scale code with weight 0 falls through to the plain price line.
            if (weight && extra >= 1)
                reply += Formatted(platform::G("Βάρος = %d γραμ. Τιμή κιλού = %.2lf αξία = %.2lf ευρώ\r\n").c_str(),
                                   extra, price, price * extra * 0.001);
            else if (quantity && extra >= 1)
                reply += Formatted(platform::G("Ποσότητα = %d  Τιμή τμχ. = %.2lf αξία = %.2lf ευρώ\r\n").c_str(),
                                   extra, price, extra * price);
            else
                reply += Formatted(platform::G("Τιμή = %.2lf\r\n").c_str(), price);
        }
        query.Close();
        connection.Close();
    } catch (const std::exception& e) {
        // The log names the alias, while the reply keeps the lines built so far and gets the bare
        // error text after them.
        TheEnviron->LogMessage("ADO operations failed for " + source->AdoAlias + " error: " + e.what());
        reply += e.what();
    }
    return 0;
}
