/*
 * Turns the stored card and merchant values into an XML request, posts it over HTTPS and reads the
 * XML answer back into the reply members. The setters clamp or clean each value and keep beside it
 * the code or name that goes into the document. Text is held as code page 1253, becomes UTF-8 for
 * pugixml and is turned into ISO-8859-7 bytes last of all; replies come back the opposite way. The
 * channel must be set before the entry type, and both before the track 2 text, because a change of
 * either can empty what depends on it.
 */
#include "package/winbank/winbank.h"

#include "package/function/tesksettings.h"

#include "platform/base/text.h"
#include "platform/net/http.h"
#include "support/text/strutil.h"

#include <pugixml.hpp>

#include <algorithm>
#include <charconv>
#include <chrono>
#include <cmath>
#include <ctime>
#include <limits>
#include <sstream>

namespace {

constexpr const char* kExceptionText = "Exception in component code";
constexpr const char* kNotHttpsText = "Bank address is not HTTPS";
constexpr int kExceptionCode = 999;

// The request before it is filled: the declaration names the encoding the
// document is sent in.
constexpr const char* kRequestTemplate =
    "<?xml version=\"1.0\" encoding=\"ISO-8859-7\"?>\r\n"
    "<winbankpos>\r\n"
    "\t<header>\r\n"
    "\t\t<actiontype>\r\n"
    "\t\t\t<transtype></transtype>\r\n"
    "\t\t\t<transname></transname>\r\n"
    "\t\t\t<method></method>\r\n"
    "\t\t</actiontype>\r\n"
    "\t\t<merchantinfo>\r\n"
    "\t\t\t<merchantid></merchantid>\r\n"
    "\t\t\t<posid></posid>\r\n"
    "\t\t\t<channeltype></channeltype>\r\n"
    "\t\t\t<user></user>\r\n"
    "\t\t</merchantinfo>\r\n"
    "\t\t<errorcode></errorcode>\r\n"
    "\t\t<errordescription></errordescription>\r\n"
    "\t</header>\r\n"
    "\t<body>\r\n"
    "\t\t<transactioninfo>\r\n"
    "\t\t\t<merchantreference></merchantreference>\r\n"
    "\t\t\t<currency></currency>\r\n"
    "\t\t\t<amount></amount>\r\n"
    "\t\t\t<installments></installments>\r\n"
    "\t\t\t<preorderdate></preorderdate>\r\n"
    "\t\t\t<entrytype></entrytype>\r\n"
    "\t\t\t<transactionid></transactionid>\r\n"
    "\t\t</transactioninfo>\r\n"
    "\t\t<cardinfo>\r\n"
    "\t\t\t<track2></track2>\r\n"
    "\t\t\t<emv></emv>\r\n"
    "\t\t\t<cardtype></cardtype>\r\n"
    "\t\t\t<cardnumber></cardnumber>\r\n"
    "\t\t\t<expirationmonth></expirationmonth>\r\n"
    "\t\t\t<expirationyear></expirationyear>\r\n"
    "\t\t\t<cvv2></cvv2>\r\n"
    "\t\t</cardinfo>\r\n"
    "\t</body>\r\n"
    "</winbankpos>\r\n";

constexpr unsigned kIso8859_7 = 28597;

struct TransInfo {
    const char* code;
    const char* name;
};
// Indexed directly by TTransType, so the rows must stay in enum order and reach up to ttUnknown.
// Types 5 and 6 have a code but no name; the last row leaves both empty.
constexpr TransInfo kTransTypes[] = {
    {"00", "CCAuthorize"}, {"01", "CCSettle"}, {"02", "CCSale"}, {"03", "CCRefund"},
    {"04", "CloseBatch"},  {"05", ""},         {"06", ""},       {"", ""},
};
constexpr const char* kChannelNames[] = {"MOTO", "eCommerce", "CardPresent"};
// Indexed by TEntryType. The empty name for etNone is what makes RequestDocument leave the
// entrytype element blank.
constexpr const char* kEntryNames[] = {"", "KeyEntry", "Swipe", "EMV"};

// The value and bounds are compared as long long, so an unsigned 32-bit input keeps its size:
// 4294967295 instalments become 99, where a signed 32-bit comparison would see -1 and give 1.
template <class T>
T Clamp(long long value, long long low, long long high)
{
    return static_cast<T>(std::clamp(value, low, high));
}

// Sets the text of the named child element (1253 text); nothing when the
// element is missing.
void SetVal(pugi::xml_node parent, const char* name, const std::string& value)
{
    if (pugi::xml_node element = parent.child(name))
        element.text().set(platform::Cp1253ToUtf8(value).c_str());
}

// The text of the named child element as 1253 text; empty when missing.
std::string GetVal(pugi::xml_node parent, const char* name)
{
    // pugixml returns null handles for missing nodes and an empty string for their text, so no
    // test is needed here.
    return platform::Utf8ToCp1253(parent.child(name).text().get());
}

// UTF-8 text as ISO-8859-7 bytes; a character that code page lacks is
// written as a character reference, which every XML reader takes.
std::string ToIso8859_7(const std::string& utf8)
{
    const std::u16string wide = platform::WideFromUtf8(utf8);
    std::string out;
    out.reserve(wide.size());
    for (std::size_t i = 0; i < wide.size(); ++i) {
        const char16_t c = wide[i];
        if (c < 0x80) {
            out.push_back(static_cast<char>(c));
            continue;
        }
        std::string byte;
        bool lacking = false;
        // Half of a surrogate pair is no character by itself, so it skips the code page conversion
        // and goes on to the reference below.
        if (!(c >= 0xD800 && c <= 0xDFFF)) {
            platform::WideToMultiByte(kIso8859_7, std::u16string_view(&wide[i], 1), byte, &lacking);
            if (!lacking && byte.size() == 1) {
                out += byte;
                continue;
            }
        }
        unsigned code = c;
        // Joins a surrogate pair into one code point: D83D DE00 gives 0x10000 + 0xF400 + 0x200 =
        // 0x1F600, written as &#128512;. The extra step of i passes over the second half, which
        // would otherwise be written again.
        if (c >= 0xD800 && c <= 0xDBFF && i + 1 < wide.size() && wide[i + 1] >= 0xDC00 && wide[i + 1] <= 0xDFFF) {
            code = 0x10000 + ((c - 0xD800u) << 10) + (wide[i + 1] - 0xDC00u);
            ++i;
        }
        out += "&#" + std::to_string(code) + ";";
    }
    return out;
}

// The encoding named in an XML declaration at the start of the text, lower
// case; empty when there is none.
std::string DeclaredEncoding(const std::string& text)
{
    // The declaration counts only at the very first byte; after a byte order mark or a blank the
    // result is empty and LoadReply leaves the detection to pugixml.
    if (text.compare(0, 5, "<?xml") != 0)
        return {};
    const std::size_t end = text.find("?>");
    // Without a closing ?> the declaration is taken as empty, so the search cannot pick up the
    // word encoding from the body of the document.
    const std::string declaration = text.substr(0, end == std::string::npos ? 0 : end);
    const std::size_t at = declaration.find("encoding");
    if (at == std::string::npos)
        return {};
    const std::size_t quote = declaration.find_first_of("\"'", at);
    if (quote == std::string::npos)
        return {};
    // The value ends at the same kind of quote that opened it, as XML allows either kind.
    const std::size_t close = declaration.find(declaration[quote], quote + 1);
    if (close == std::string::npos)
        return {};
    return platform::AnsiLowerCase(declaration.substr(quote + 1, close - quote - 1));
}

// The reply as UTF-8 for the parser: the Greek single-byte encodings the
// bank may declare are converted here, since the parser knows none of them.
bool LoadReply(const std::string& reply, pugi::xml_document& doc)
{
    const std::string encoding = DeclaredEncoding(reply);
    unsigned codepage = 0;
    if (encoding == "iso-8859-7" || encoding == "iso8859-7" || encoding == "greek")
        codepage = kIso8859_7;
    else if (encoding == "windows-1253" || encoding == "cp1253")
        codepage = platform::CP_GREEK;
    pugi::xml_parse_result result;
    if (codepage != 0) {
        std::u16string wide;
        platform::MultiByteToWide(codepage, reply, wide);
        const std::string utf8 = platform::WideToUtf8(wide);
        // The converted text still carries a declaration naming the Greek encoding. Passing
        // encoding_utf8 explicitly makes pugixml go by the real bytes instead of detecting an
        // encoding.
        result = doc.load_buffer(utf8.data(), utf8.size(), pugi::parse_default, pugi::encoding_utf8);
    } else {
        result = doc.load_buffer(reply.data(), reply.size(), pugi::parse_default, pugi::encoding_auto);
    }
    // True only for a complete parse; an empty reply has no document element and gives false.
    return static_cast<bool>(result);
}

// A reply number: the trimmed text read as the class library reads
// numbers; absent when it is none.
bool ReadNumber(const std::string& text, int& value)
{
    // Callers look at value only after a true result, since one variable serves several reads in
    // ReadReply.
    return TryStrToInt(platform::Trim(text), value);
}

// A decimal text rounded half away from zero to whole hundredths.
bool CentsOf(double value, std::int64_t& cents, bool& exact)
{
    if (!std::isfinite(value))
        return false;
    // The shortest decimal text that reads back as the value: what was
    // written, not the binary fraction nearest to it.
    char text[1100];
    // Fixed notation keeps exponents out of the text, so it can be split at the decimal point
    // below. The buffer has room for the longest such text of a double, a little over 300 digits.
    const auto [end, ec] = std::to_chars(text, text + sizeof text, value, std::chars_format::fixed);
    if (ec != std::errc())
        return false;
    std::string digits(text, end);
    const bool negative = !digits.empty() && digits[0] == '-';
    if (negative)
        digits.erase(0, 1);
    const std::size_t dot = digits.find('.');
    std::string whole = dot == std::string::npos ? digits : digits.substr(0, dot);
    std::string fraction = dot == std::string::npos ? std::string() : digits.substr(dot + 1);
    // Exact means that nothing but zeros follows the second decimal: 19.99 is exact, 19.999 is
    // not.
    exact = fraction.size() <= 2 || fraction.find_first_not_of('0', 2) == std::string::npos;
    // The third decimal alone decides the rounding. For 2.345 the digits 2 and 34 join to 234, and
    // the 5 raises them to 235.
    const bool round_up = fraction.size() > 2 && fraction[2] >= '5';
    // Pads a short fraction, so that 12.5 gives 50 and joins to 1250, not 125.
    fraction.resize(2, '0');
    fraction.resize(2);
    std::int64_t units = 0;
    const std::string all = whole + fraction;
    const auto [p, e] = std::from_chars(all.data(), all.data() + all.size(), units);
    if (e != std::errc() || p != all.data() + all.size())
        return false;
    // Rounding is done on the value without its sign, which is put back afterwards; that is why
    // -2.345 goes to -235, away from zero.
    if (round_up) {
        if (units == std::numeric_limits<std::int64_t>::max())
            return false;
        ++units;
    }
    cents = negative ? -units : units;
    return true;
}

} // namespace

std::string TWinbank::DefaultBankURL()
{
    std::string host;
    ReadTeskSetting("WinbankHost", host);
    host = platform::Trim(host);
    // With no host set the address stays empty, and Contact refuses it as not HTTPS unless
    // SetBankURL supplies one.
    if (host.empty())
        return {};
    return "https://" + host + "/WebService/service.asp";
}

// Goes through the setters so that the codes and names derived from each type are filled too. The
// year is read once, which fixes the range of SetExpirationYear for the life of the object.
TWinbank::TWinbank(QObject*)
{
    bank_url_ = DefaultBankURL();
    const std::time_t now = std::time(nullptr);
    std::tm local{};
    localtime_r(&now, &local);
    // tm_year counts from 1900 and, below, tm_mon from 0.
    today_year_ = static_cast<std::uint32_t>(local.tm_year + 1900);
    SetCardType(ctVISA);
    expiration_month_ = static_cast<std::uint32_t>(local.tm_mon + 1);
    expiration_year_ = today_year_;
    SetTransType(ttAuthorization);
    SetCurrency(crEuro);
    SetChannelType(ctMOTO);
    SetEntryType(etNone);
}

bool TWinbank::SetMerchantID(std::uint32_t value)
{
    merchant_id_ = value;
    return true;
}

bool TWinbank::SetPosId(std::uint32_t value)
{
    pos_id_ = value;
    return true;
}

bool TWinbank::SetTransType(int value)
{
    // The clamp must come before the table lookups, as it keeps the index inside the table. A
    // value of 9 is kept as ttUnknown, with empty code, name and method, and the setter returns
    // false.
    trans_type_ = Clamp<TTransType>(value, ttAuthorization, ttUnknown);
    trans_type_code_ = kTransTypes[trans_type_].code;
    trans_name_ = kTransTypes[trans_type_].name;
    method_ = trans_type_ == ttUnknown ? "" : "Request";
    return trans_type_ == value;
}

bool TWinbank::SetChannelType(int value)
{
    channel_type_ = Clamp<TChannelType>(value, ctMOTO, ctCardPresent);
    channel_name_ = kChannelNames[channel_type_];
    // Going from MOTO to card present raises etNone to etKeyEntry; leaving card present resets the
    // entry type to etNone and empties the track 2 text.
    SetEntryType(entry_type_);
    return channel_type_ == value;
}

namespace {

// Blanks trimmed at both ends; at most 50 characters, trimmed again.
std::string CredentialText(const std::string& value)
{
    std::string text = platform::Trim(value);
    // Cutting can leave a blank as the new last character, hence the second trim.
    if (text.size() > 50)
        text = platform::Trim(text.substr(0, 50));
    return text;
}

} // namespace

bool TWinbank::SetUser(const std::string& value)
{
    user_ = CredentialText(value);
    // Compared with the text as given, so surrounding blanks alone make this false although the
    // trimmed name is kept.
    return user_ == value;
}

bool TWinbank::SetPassword(const std::string& value)
{
    password_ = CredentialText(value);
    return password_ == value;
}

bool TWinbank::SetCurrency(int value)
{
    currency_ = Clamp<TCurrencyType>(value, crEuro, crEuro);
    currency_code_ = 978;
    return currency_ == value;
}

bool TWinbank::SetAmount(double value)
{
    std::int64_t cents = 0;
    bool exact = false;
    if (CentsOf(value, cents, exact)) {
        amount_cents_ = cents;
        return exact;
    }
    // NaN has to be caught first: it is not less than zero, so the comparison below would turn it
    // into the largest amount. Infinities and amounts too large for the count do go to the limit
    // on their side.
    if (std::isnan(value))
        amount_cents_ = 0;
    else
        amount_cents_ = value < 0 ? std::numeric_limits<std::int64_t>::min() : std::numeric_limits<std::int64_t>::max();
    return false;
}

bool TWinbank::SetInstallments(std::uint32_t value)
{
    // Zero is raised to 1, which RequestDocument treats like no instalments at all.
    installments_ = Clamp<std::uint32_t>(value, 1, 99);
    return installments_ == value;
}

bool TWinbank::SetEntryType(int value)
{
    // Outside the card-present channel the given value is ignored, so only etNone returns true
    // there.
    entry_type_ = channel_type_ == ctCardPresent ? Clamp<TEntryType>(value, etKeyEntry, etEMV) : etNone;
    entry_name_ = kEntryNames[entry_type_];
    if (!(channel_type_ == ctCardPresent && entry_type_ == etSwipe))
        track2_.clear();
    return entry_type_ == value;
}

bool TWinbank::SetCardType(int value)
{
    card_type_ = Clamp<TCardType>(value, ctVISA, ctMASTERCARD);
    card_type_code_ = card_type_ == ctVISA ? 1 : 2;
    return card_type_ == value;
}

bool TWinbank::SetCardNumber(const std::string& value)
{
    std::string digits;
    for (char c : value)
        if (c >= '0' && c <= '9')
            digits.push_back(c);
    if (digits.size() > 20)
        digits.resize(20);
    card_number_ = digits;
    return card_number_ == value;
}

bool TWinbank::SetExpirationMonth(std::uint32_t value)
{
    expiration_month_ = Clamp<std::uint32_t>(value, 1, 12);
    return expiration_month_ == value;
}

bool TWinbank::SetExpirationYear(std::uint32_t value)
{
    // Expects a full year. A two-digit 27 is raised to the year of construction and reported as
    // changed.
    expiration_year_ = Clamp<std::uint32_t>(value, today_year_, today_year_ + 20);
    return expiration_year_ == value;
}

bool TWinbank::Setcvv2(std::uint32_t value)
{
    cvv2_ = Clamp<std::uint32_t>(value, 0, 9999);
    return cvv2_ == value;
}

bool TWinbank::SetBankURL(const std::string& value)
{
    bank_url_ = value;
    return true;
}

bool TWinbank::SetTrack2(const std::string& value)
{
    // Channel and swipe entry must already be set, otherwise the text is dropped; the result is
    // then true only for an empty value.
    if (channel_type_ == ctCardPresent && entry_type_ == etSwipe)
        track2_ = value.size() >= 256 ? value.substr(0, 255) : value;
    else
        track2_.clear();
    return track2_ == value;
}

std::string TWinbank::RequestDocument() const
{
    pugi::xml_document doc;
    // By default pugixml drops the declaration while parsing. It is kept so that the saved
    // document still names ISO-8859-7, the encoding of the bytes returned at the end.
    doc.load_string(kRequestTemplate, pugi::parse_default | pugi::parse_declaration);
    const pugi::xml_node root = doc.document_element();
    const pugi::xml_node header = root.child("header");
    const pugi::xml_node body = root.child("body");
    const pugi::xml_node action = header.child("actiontype");
    const pugi::xml_node merchant = header.child("merchantinfo");
    const pugi::xml_node transaction = body.child("transactioninfo");
    const pugi::xml_node card = body.child("cardinfo");

    SetVal(action, "transtype", trans_type_code_);
    SetVal(action, "transname", trans_name_);
    SetVal(action, "method", method_);
    SetVal(merchant, "merchantid", std::to_string(merchant_id_));
    SetVal(merchant, "posid", std::to_string(pos_id_));
    SetVal(merchant, "channeltype", channel_name_);
    SetVal(merchant, "user", user_);
    // The time is taken afresh on each call, so with an empty MerchantReference two documents
    // built in different seconds differ.
    SetVal(transaction, "merchantreference",
           MerchantReference.empty() ? std::to_string(static_cast<long long>(std::time(nullptr))) : MerchantReference);
    SetVal(transaction, "currency", std::to_string(currency_code_));
    // Sent in whole cents without a decimal point: 12.50 goes out as 1250.
    SetVal(transaction, "amount", std::to_string(amount_cents_));
    if (installments_ > 1)
        SetVal(transaction, "installments", std::to_string(installments_));
    if (!entry_name_.empty())
        SetVal(transaction, "entrytype", entry_name_);
    if (TransactionID != 0)
        SetVal(transaction, "transactionid", std::to_string(TransactionID));
    SetVal(card, "track2", track2_);
    SetVal(card, "cardtype", std::to_string(card_type_code_));
    SetVal(card, "cardnumber", card_number_);
    char month[8];
    // The month takes two digits, March being 03.
    std::snprintf(month, sizeof month, "%02u", static_cast<unsigned>(expiration_month_));
    SetVal(card, "expirationmonth", month);
    SetVal(card, "expirationyear", std::to_string(expiration_year_));
    SetVal(card, "cvv2", std::to_string(cvv2_));

    std::ostringstream out;
    doc.save(out, "\t", pugi::format_indent, pugi::encoding_utf8);
    std::string text;
    // pugixml ends its lines with a bare line feed; they are made CR LF as in the template.
    for (char c : out.str()) {
        if (c == '\n')
            text += "\r\n";
        else
            text.push_back(c);
    }
    // Must come after saving: a character reference put into an element's text earlier would have
    // its ampersand escaped by pugixml and arrive as plain text.
    return ToIso8859_7(text);
}

void TWinbank::ClearReply()
{
    ErrorCode = 0;
    ErrorDescription.clear();
    ReplyTransactionID = 0;
    ReplyMerchantReference.clear();
    SuccessFlagZero = false;
    ResponseCode.clear();
    ResponseDescription.clear();
    ApprovalCode.clear();
    RetrievalRef.clear();
}

// Sets only the code and description, and relies on ClearReply having emptied the other reply
// members.
void TWinbank::Fail(const char* description)
{
    ErrorCode = kExceptionCode;
    ErrorDescription = description;
}

// True means that the document could be read, not that the bank approved the payment; that is told
// by the members it fills.
bool TWinbank::ReadReply(const std::string& reply)
{
    ClearReply();
    pugi::xml_document doc;
    if (!LoadReply(reply, doc)) {
        Fail(kExceptionText);
        return false;
    }
    const pugi::xml_node root = doc.document_element();
    const pugi::xml_node header = root.child("header");
    const pugi::xml_node body = root.child("body");
    const pugi::xml_node transaction = body.child("transactioninfo");
    // Children of a null node are null as well, so one test here covers every level above. No
    // reply member is filled before it, so a rejected document leaves no partial result.
    if (!header || !body || !transaction) {
        Fail(kExceptionText);
        return false;
    }
    int number = 0;
    // A missing or unreadable errorcode gives 0 too, so 0 alone does not show that the payment
    // went through.
    ErrorCode = ReadNumber(GetVal(header, "errorcode"), number) ? number : 0;
    ErrorDescription = GetVal(header, "errordescription");
    ReplyTransactionID = ReadNumber(GetVal(transaction, "transactionid"), number) ? number : 0;
    ReplyMerchantReference = GetVal(transaction, "merchantreference");
    // Needs a number that was really read and is zero; a missing flag gives false. The read has to
    // come first in the condition, as number still holds an earlier value.
    SuccessFlagZero = ReadNumber(GetVal(transaction, "responsesuccessflag"), number) && number == 0;
    ResponseCode = GetVal(transaction, "responsecode");
    ResponseDescription = GetVal(transaction, "responsedescription");
    ApprovalCode = GetVal(transaction, "approvalcode");
    RetrievalRef = GetVal(transaction, "retrievalref");
    return true;
}

void TWinbank::Contact()
{
    // Clears before the address check, so that an early failure does not leave the previous
    // payment's approval on show.
    ClearReply();
    platform::UrlParts parts;
    // The scheme is tested before the credentials are handed over and the request document is
    // built.
    if (!platform::CrackUrl(bank_url_, parts) || parts.Scheme != "https") {
        Fail(kNotHttpsText);
        return;
    }
    platform::HttpExchange request;
    request.SetHttpsOnly(true);
    request.SetCredentials(user_, password_);
    request.SetTimeLimit(ContactTimeLimitMs);
    request.SetMaxAnswer(kMaxReplyBytes);
    if (!request.Send("POST", bank_url_, {"Content-Type: application/x-www-form-urlencoded"}, RequestDocument(),
                      "Tesk Marlov")) {
        Fail(kExceptionText);
        return;
    }
    std::string reply;
    char piece[4096];
    // The loop ends at the first read that brings nothing. A reply cut off before its closing tags
    // then fails to parse in ReadReply and gives ErrorCode 999.
    for (std::size_t n; (n = request.Read(piece, sizeof piece)) > 0;)
        reply.append(piece, n);
    // The result can be dropped because ReadReply has already recorded a failure in ErrorCode.
    ReadReply(reply);
}
