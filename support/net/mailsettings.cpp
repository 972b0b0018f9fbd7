/*
 * Reads mail setting texts: a relay with its port, and lists of addresses. Neither function
 * reports an error; a bad port becomes 25 and blank addresses are dropped.
 */
#include "support/net/mailsettings.h"

#include "support/text/strsplit.h"
#include "support/text/strutil.h"

namespace {

bool BlankOrControl(unsigned char c)
{
    // The parameter is unsigned so that bytes from 0x80 up, such as Greek letters, do not compare
    // as negative and get trimmed.
    return c <= 0x20 || c == 0x7F;
}

std::string TrimControls(const std::string& text)
{
    std::size_t begin = 0, end = text.size();
    while (begin < end && BlankOrControl(static_cast<unsigned char>(text[begin])))
        ++begin;
    while (end > begin && BlankOrControl(static_cast<unsigned char>(text[end - 1])))
        --end;
    return text.substr(begin, end - begin);
}

} // namespace

void SplitSmtpHostPort(const std::string& text, std::string& host, unsigned& port)
{
    cANSISTRSPLIT parts(text, ":", 2);
    host = parts[0];
    const int number = StrToIntDef(parts[1], 25);
    // "relay:70000" is out of range and gives 25, as does "relay:0".
    port = number >= 1 && number <= 65535 ? static_cast<unsigned>(number) : 25u;
}

std::vector<std::string> SplitAddressList(const std::string& text)
{
    std::vector<std::string> list;
    cANSISTRSPLIT parts(text, ";");
    for (unsigned i = 0; i < parts.Count(); ++i) {
        std::string address = TrimControls(parts[i]);
        if (!address.empty())
            list.push_back(std::move(address));
    }
    return list;
}
