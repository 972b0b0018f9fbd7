#include "control/einvoice/resend/einvresend.h"

#include "platform/base/text.h"
#include "platform/fs/privatefile.h"
#include "platform/fs/fileops.h"
#include "support/text/pathnames.h"
#include "support/text/regex.h"
#include "support/text/strsplit.h"

#include <cctype>

namespace {

bool IsWhite(char c)
{
    return c == ' ' || c == '\t' || c == '\r' || c == '\n' || c == '\v' || c == '\f';
}

// Characters first to count of text from position first (1-based), cut
// at the text's end.
std::string Part(const std::string& text, std::size_t first, std::size_t count)
{
    return first - 1 < text.size() ? text.substr(first - 1, count) : std::string();
}

bool IsAsciiDigit(char c)
{
    return c >= '0' && c <= '9';
}

bool IsAsciiAlnum(char c)
{
    return IsAsciiDigit(c) || (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z');
}

int Number(const std::string& text, std::size_t at)
{
    return (text[at] - '0') * 10 + (text[at + 1] - '0');
}

// The pattern only bounds each digit; the moment must also exist: month 1
// to 12, a day of that month (20YY's), hour 0 to 23.
bool IsRealMoment(const std::string& yymmddhhmm)
{
    const int year = 2000 + Number(yymmddhhmm, 0);
    const int month = Number(yymmddhhmm, 2);
    const int day = Number(yymmddhhmm, 4);
    const int hour = Number(yymmddhhmm, 6);
    const int minute = Number(yymmddhhmm, 8);
    if (month < 1 || month > 12 || hour > 23 || minute > 59 || day < 1)
        return false;
    static const int kDays[] = {31, 28, 31, 30, 31, 30, 31, 31, 30, 31, 30, 31};
    const bool leap = year % 4 == 0 && (year % 100 != 0 || year % 400 == 0);
    return day <= kDays[month - 1] + (month == 2 && leap ? 1 : 0);
}

// The addresses of one recipient text: each part between ",", ";" and line
// breaks, trimmed; empty parts left out. The ".snd" file takes one address
// a line, so no item may carry two.
void AppendAddresses(const std::string& text, std::vector<std::string>& out)
{
    const cANSISTRSPLIT parts(text, ",;\r\n");
    for (unsigned i = 0; i < parts.Count(); ++i) {
        std::string address = platform::Trim(parts[i]);
        if (!address.empty())
            out.push_back(std::move(address));
    }
}

struct cCHECK {
    const std::string cEINVSIGNATURE::*part;
    const char* pattern;
    const char* message;
};

} // namespace

cEINVSIGNATURE SplitSignature(const std::string& text)
{
    std::string plain;
    for (char c : text.substr(0, 119))
        if (!IsWhite(c))
            plain += c;
    cEINVSIGNATURE parts;
    parts.Eafdss = Part(plain, 63, 11);
    parts.Daily = Part(plain, 41, 4);
    parts.Progressive = Part(plain, 45, 8);
    parts.DateTime = Part(plain, 53, 10);
    return parts;
}

void cEINVRESEND::SetDocument(const std::string& signature, const std::string& recipients, const std::string& text)
{
    Text = text;
    SetSignature(signature);
    Recipients.clear();
    const cANSISTRSPLIT parts(recipients, ";");
    for (unsigned i = 0; i < parts.Count(); ++i)
        Recipients.push_back(parts[i]);
    TargetPath.clear();
}

void cEINVRESEND::SetSignature(const std::string& text)
{
    Signature = text.substr(0, SignatureMaxLength);
    Parts = SplitSignature(Signature);
}

bool cEINVRESEND::ReplaceByMapping(std::size_t index, const std::map<std::string, cEINVFIELD>& mappings)
{
    if (index >= Recipients.size())
        return false;
    const auto found = mappings.find(platform::Trim(Recipients[index]));
    if (found == mappings.end())
        return true;
    std::vector<std::string> addresses;
    AppendAddresses(found->second.Email, addresses);
    if (addresses.empty())
        addresses.emplace_back();
    Recipients.erase(Recipients.begin() + static_cast<std::ptrdiff_t>(index));
    Recipients.insert(Recipients.begin() + static_cast<std::ptrdiff_t>(index), addresses.begin(), addresses.end());
    return true;
}

bool cEINVRESEND::Send(const cEINVCATALOGS& catalogs, const unsigned char* pcre_tables, std::string& message)
{
    static const cCHECK kChecks[] = {
        {&cEINVSIGNATURE::Eafdss, "^.{11}$", "Error in EAFDSS name"},
        {&cEINVSIGNATURE::Daily, "^[0-9]{4}$", "Error in 'Daily' value, need 4 numbers"},
        {&cEINVSIGNATURE::Progressive, "^[0-9]{8}$", "Error in 'Progressive' value, need 8 numbers"},
        {&cEINVSIGNATURE::DateTime, "^[0-9]{2}[0-1][0-9][0-3][0-9][0-2][0-9][0-5][0-9]$",
         "Error in 'YYMMDDhhmm' value"},
    };
    TargetPath.clear();
    for (const cCHECK& check : kChecks) {
        const std::string& value = Parts.*check.part;
        std::string result;
        if (!RegexMatch(value, check.pattern, result, pcre_tables)) {
            // No match is PCRE's -1; anything else is the matcher's own fault.
            message = result.rfind("pcre_exec() returned -1", 0) == 0 ? check.message : result;
            return false;
        }
        // The device name becomes part of a file name: letters and digits
        // only, so no name can lead out of the mail folder.
        if (check.part == &cEINVSIGNATURE::Eafdss) {
            for (char c : value)
                if (!IsAsciiAlnum(c)) {
                    message = check.message;
                    return false;
                }
        }
        if (check.part == &cEINVSIGNATURE::DateTime && !IsRealMoment(value)) {
            message = check.message;
            return false;
        }
    }

    const std::string device = platform::AnsiUpperCase(Parts.Eafdss);
    std::string catalog;
    const auto found = catalogs.Devices.find(device);
    if (found != catalogs.Devices.end() && !found->second.empty())
        catalog = found->second;
    else if (!catalogs.ClientSaveDir.empty())
        catalog = catalogs.ClientSaveDir;
    else {
        message = "Eafdss catalog " + device + " not configured!";
        return false;
    }

    std::vector<std::string> addresses;
    for (const std::string& item : Recipients)
        AppendAddresses(item, addresses);
    if (addresses.empty()) {
        message = "No emails (To) specified";
        return false;
    }
    Recipients = std::move(addresses);

    TargetPath = IncludeTrailingPathDelimiter(catalog) + "mail/" + Parts.Daily + Parts.Progressive + Parts.DateTime +
                 Parts.Eafdss + ".bx3";
    message.clear();
    return true;
}


unsigned long WriteResendJob(const std::string& document, const std::string& target_path,
                             const std::vector<std::string>& recipients)
{
    const std::string folder = ExtractFileDir(target_path);
    if (platform::DWORD error = platform::ForceDirectories(folder); error != platform::ERROR_SUCCESS)
        return error;
    std::string lines;
    for (const std::string& address : recipients)
        lines += address + "\r\n";
    const std::string snd = ChangeFileExt(target_path, ".snd");
    if (platform::DWORD error = platform::ReplaceFileBytes(snd, lines); error != platform::ERROR_SUCCESS)
        return error;
    const platform::DWORD error = platform::MoveFileEx(
        document, target_path, platform::MOVEFILE_REPLACE_EXISTING | platform::MOVEFILE_COPY_ALLOWED);
    // A recipient list without its job would wait there for nothing.
    if (error != platform::ERROR_SUCCESS)
        platform::DeleteFile(snd);
    return error;
}
