/*
 * Lists the described settings in their fixed orders and converts between the text of an editor
 * cell and the stored number. The lists hold pointers to the definitions in the header, and
 * lookups by name go through them without regard to case. The conversions report no errors: text
 * that cannot be read becomes 0, and times are cut to their limits. They share two helpers, one
 * that reads a leading number and one that splits text into words.
 */
#include "support/settings/settingstree.h"

#include "platform/base/text.h"

#include <charconv>
#include <cstdio>

namespace settingstree {

const std::vector<const cSETTINGDEF*>& BaseValues()
{
    // Built once, on the first call. The pointers stay valid for the whole run because the
    // definitions are inline constants with one address. A definition added to the header is
    // unknown to FindBaseValue until it is listed here.
    static const std::vector<const cSETTINGDEF*> values = {
        &Capture, &AcceptTcp, &BatchType, &MySetGreek, &AllowSourceEdit,
        &StationId, &TempAscii, &RdbmsTempDir, &ScanMetaDir, &UqueriesDir, &UqryTimeout,
        &ScanEmailDir, &ScanEmailDbms, &ScanHRDir, &ScanHRDbms, &MoveVerify,
        &DbtWaitTime, &RestWaitTime, &ScanWaitTime, &TaxWaitTime, &KeepBranchIdProp, &Printing,
        &DebugFlags, &ListenPort, &TcpTimeout, &ZipMaxUnpackedMB, &ZipMaxRatio, &PSTimerCheck, &PrnServiceCheck, &FileRetryTime,
        &DbRetryTimeout, &MvFilesInterval, &EmailScanInterval, &HRScanInterval, &EmailSendInterval,
        &RescanXmlForEmail, &SendFilePriority, &BarcDllPath, &ps2pdf_cmd, &ps2pdf_params,
        &SmtpHostPort, &SmtpFrom, &SmtpCc, &SmtpBcc, &SmtpSubject, &SmtpUser, &SmtpPassword, &SmtpTls,
        &EmailSendFolder, &DeliveryRoots, &PriceListFile, &EmailSendHow, &EmailSendAt, &ADrunAt,
        &RestartAt, &ADloadAfter, &file_upd_ms, &keep_logs_for, &keep_ps_for, &EmailDbIdx,
        &UserPwd,
    };
    return values;
}

const cSETTINGDEF* FindBaseValue(std::string_view name)
{
    for (const cSETTINGDEF* def : BaseValues())
        if (platform::OrdinalCompareNoCase(def->Name, name) == 0)
            return def;
    return nullptr;
}

bool IsSecretValue(std::string_view name)
{
    // Compared without case, as FindBaseValue does, so a secret is recognised however its name is
    // spelled. A new secret value has to be added here by hand; its conversion type is not
    // consulted.
    return platform::OrdinalCompareNoCase(name, SmtpPassword.Name) == 0 ||
           platform::OrdinalCompareNoCase(name, UserPwd.Name) == 0;
}

namespace maps {

const std::vector<const cSETTINGDEF*>& DefinitionValues()
{
    // The order is the order of writing, so a new value belongs at the place where it should be
    // written.
    static const std::vector<const cSETTINGDEF*> values = {
        &Encoding, &EscFile, &FileTypesOther, &GenericFilter, &GenFilterType, &RejectFilterTab,
        &LinesPerPage, &PageSeparator, &ProcessCRasNL, &FirstPageLine, &FirstLinePos, &LastLinePos,
        &LastLinePos2, &FirstItemPos, &FirstFooterPos, &FloatFieldReset, &SaveImage, &TxtDbPref,
        &ForwardEafdss, &ScanFolder, &ScanModel, &EafdssPackage, &InitialWord,
    };
    return values;
}

const std::vector<const cSETTINGDEF*>& ActionValues()
{
    static const std::vector<const cSETTINGDEF*> values = {
        &Aname, &ServerIp, &Printer, &PrnTimeout, &PrnOutDir, &PrnOutCopy, &PrnExType, &PrnCpyFilterKey,
        &PrnCpyFilterType, &PrnOutZip, &MakeEinvCopy, &PrintDpi, &PageSize, &UserWidth, &UserHeight,
        &PaperSource, &Orientation, &Duplex, &Copies, &Font, &OpaqueText, &XmlFile, &RawTextInfo,
        &MakeBarcode, &Barcode39, &Barcode239, &BarDataSep, &Barcode128, &EmailFinding, &SubstitutionWord,
        &QrCodePosX, &QrCodePosY, &QrCodeWidth, &MyQrCodePosX, &MyQrCodePosY, &MyQrCodeWidth,
        &MyMarkPrint, &MyMarkPosX, &MyMarkPosY, &MyMarkFont,
    };
    return values;
}

bool IsBarcodeValue(std::string_view name)
{
    return name.size() >= BarcodeValuePrefix.size() &&
           platform::OrdinalCompareNoCase(name.substr(0, BarcodeValuePrefix.size()), BarcodeValuePrefix) == 0;
}

bool IsBarcodeSetupKey(const std::vector<std::string>& value_names)
{
    bool barcode = false;
    for (const std::string& name : value_names) {
        // One foreign name settles the answer. With an empty list the loop does not run and the
        // result is false, which makes the key a print action.
        if (!IsBarcodeValue(name))
            return false;
        barcode = true;
    }
    return barcode;
}

} // namespace maps

} // namespace settingstree

namespace {

bool IsBlank(char c)
{
    // The cast matters where char is signed: letters from 128 up, such as Greek ones in code page
    // 1253, would be negative and pass as blanks.
    return static_cast<unsigned char>(c) <= ' ';
}

// Leading blanks, an optional sign, digits: the number and where it ends.
bool ParseLeading(std::string_view text, std::int32_t& value, std::size_t& end)
{
    std::size_t i = 0;
    while (i < text.size() && IsBlank(text[i]))
        ++i;
    const char* first = text.data() + i;
    const char* last = text.data() + text.size();
    // from_chars accepts a minus sign but no plus, so the plus is stepped over here.
    if (first < last && *first == '+')
        ++first;
    std::int64_t wide = 0;
    auto [ptr, ec] = std::from_chars(first, last, wide);
    // Reading into 64 bits lets the range be checked before narrowing: "3000000000" is refused and
    // does not wrap to a negative number.
    if (ec != std::errc() || wide < INT32_MIN || wide > INT32_MAX)
        return false;
    value = static_cast<std::int32_t>(wide);
    end = static_cast<std::size_t>(ptr - text.data());
    return true;
}

std::vector<std::string_view> Words(std::string_view text)
{
    // The views point into the caller's text and must not outlive it. Only the space separates
    // words; a tab stays part of one.
    std::vector<std::string_view> words;
    std::size_t i = 0;
    while (i < text.size()) {
        while (i < text.size() && text[i] == ' ')
            ++i;
        std::size_t start = i;
        while (i < text.size() && text[i] != ' ')
            ++i;
        if (i > start)
            words.push_back(text.substr(start, i - start));
    }
    return words;
}

} // namespace

std::int32_t SettingWholeNumber(std::string_view text)
{
    const std::string trimmed = platform::Trim(text);
    std::int32_t value = 0;
    std::size_t end = 0;
    // The number must reach the end of the trimmed text: "12 3" stops at 2 of 4 characters and
    // gives 0.
    if (!ParseLeading(trimmed, value, end) || end != trimmed.size())
        return 0;
    return value;
}

std::int32_t SettingLeadingNumber(std::string_view text)
{
    std::int32_t value = 0;
    std::size_t end = 0;
    return ParseLeading(text, value, end) ? value : 0;
}

std::int32_t SettingTimeValue(std::string_view text)
{
    // "%u:%u": each part is leading blanks and digits; a missing part is 0.
    auto part = [](std::string_view s, std::size_t& pos) -> std::uint32_t {
        while (pos < s.size() && IsBlank(s[pos]))
            ++pos;
        std::uint64_t v = 0;
        auto [ptr, ec] = std::from_chars(s.data() + pos, s.data() + s.size(), v);
        // On failure the position stays where the blanks ended, so ":30" gives hours 0, still
        // finds the colon and returns 30.
        if (ec != std::errc())
            return 0;
        pos = static_cast<std::size_t>(ptr - s.data());
        // Limited while still 64 bits wide, since narrowing first would turn 4294967297 into 1.
        // The caps on hours and minutes below then apply.
        return v > 99 ? 99 : static_cast<std::uint32_t>(v);
    };
    std::size_t pos = 0;
    std::uint32_t hours = part(text, pos);
    std::uint32_t minutes = 0;
    if (pos < text.size() && text[pos] == ':') {
        ++pos;
        minutes = part(text, pos);
    }
    if (hours > 23)
        hours = 23;
    if (minutes > 59)
        minutes = 59;
    return static_cast<std::int32_t>(hours * 100 + minutes);
}

std::string SettingTimeText(std::int32_t value)
{
    char buffer[32];
    std::snprintf(buffer, sizeof buffer, "%02d:%02d", value / 100, value % 100);
    return buffer;
}

std::int32_t UpdateIntervalMs(std::string_view text)
{
    const std::vector<std::string_view> words = Words(text);
    if (words.size() < 2)
        return 0;
    std::int32_t n = 0;
    // The result code is not needed: n stays 0 when the word has no number, and so does the
    // product.
    std::from_chars(words[0].data(), words[0].data() + words[0].size(), n);
    // Only the first letter of the second word counts, in lower case: "3 m" gives 180000. Words
    // returns no empty words, so the letter exists.
    const std::int64_t unit = words[1][0] == 'm' ? 60000 : words[1][0] == 'h' ? 3600000 : 0;
    const std::int64_t ms = n * unit;
    // The product is 64 bits wide, so an overflow is seen here: "596 hours" is 2145600000 and
    // fits, "597 hours" is 2149200000 and gives 0.
    return ms > INT32_MAX || ms < INT32_MIN ? 0 : static_cast<std::int32_t>(ms);
}

std::string UpdateIntervalText(std::int32_t ms)
{
    // Both divisions round down: 5400000 is 90 minutes and shows as "1 hour", which reads back as
    // 3600000.
    const std::int32_t minutes = ms / 60000;
    if (minutes >= 60) {
        const std::int32_t hours = minutes / 60;
        return hours == 1 ? "1 hour" : std::to_string(hours) + " hours";
    }
    return std::to_string(minutes) + " minutes";
}

std::string DaysText(std::int32_t days, const std::vector<std::string>& list)
{
    // The first match wins, so the order of the list decides between entries with the same number.
    // A number not in the list, such as 45, gives "45 days", which SettingLeadingNumber reads back
    // as 45.
    for (const std::string& entry : list)
        if (SettingLeadingNumber(entry) == days)
            return entry;
    return std::to_string(days) + " days";
}
