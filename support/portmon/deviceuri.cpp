/*
 * Turns a queue's device URI into host, port, alias and print action, and builds the short text
 * that a job carries. ParseCaptureUri cuts the raw text at its delimiters first and decodes the
 * parts afterwards, so an escaped delimiter stays data while the URI is cut. The decoded parts are
 * then checked again for the characters the listener gives a meaning to. MakeJobText joins alias,
 * action and note, and the parser calls it too, so that a URI too long for any job is refused at
 * once. Each refusal puts its reason in why and leaves the result parameter as it was.
 */
#include "support/portmon/deviceuri.h"

#include "platform/base/text.h"

#include <charconv>

namespace {

// The ranges are spelled out so that the answer does not depend on the locale, as isalnum would.
bool IsAsciiLetterOrDigit(char c)
{
    return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9');
}

char AsciiLower(char c)
{
    return c >= 'A' && c <= 'Z' ? static_cast<char>(c - 'A' + 'a') : c;
}

// Neither ":" nor "%" is in the set: the colon has already been cut off as the start of the port,
// and a host is not percent-decoded here.
bool IsHostChar(char c)
{
    return IsAsciiLetterOrDigit(c) || c == '-' || c == '.' || c == '_';
}

// A character that a path or fragment of a URI may hold as it is (RFC 3986
// pchar without the percent escape): unreserved, sub-delims, ":" and "@".
bool IsPartChar(char c)
{
    if (IsAsciiLetterOrDigit(c))
        return true;
    // "%", "/", "?" and "#" are left out, as are blanks and bytes from 0x80 up; these can reach a
    // decoded part only as escapes.
    switch (c) {
    case '-': case '.': case '_': case '~':
    case '!': case '$': case '&': case '\'': case '(': case ')':
    case '*': case '+': case ',': case ';': case '=': case ':': case '@':
        return true;
    default:
        return false;
    }
}

// A character for a message: printable ASCII as it is, anything else as
// its byte in hexadecimal.
std::string Shown(char c)
{
    // A plain char may be negative for bytes from 0x80 up, which would make the shift below index
    // outside the digits.
    const auto b = static_cast<unsigned char>(c);
    // The blank, 0x20, is shown as a byte too, since a quoted blank is hard to see in a message.
    if (b > 0x20 && b < 0x7F)
        return std::string("\"") + c + "\"";
    static const char digits[] = "0123456789ABCDEF";
    // The upper four bits give the first digit and the lower four the second: 0xCE gives
    // digits[12] and digits[14], "CE".
    return std::string("the byte 0x") + digits[b >> 4] + digits[b & 15];
}

bool HasControl(const std::string& text)
{
    for (char c : text) {
        const auto b = static_cast<unsigned char>(c);
        if (b < 0x20 || b == 0x7F)
            return true;
    }
    return false;
}

// One percent-encoded part of the URI as 1253 text.
bool DecodePart(std::string_view raw, const std::string& what, std::string& out, std::string& why)
{
    std::string utf8;
    // Bytes are only collected here; a Greek letter takes two escapes, so nothing can be converted
    // before the whole part is read.
    for (std::size_t i = 0; i < raw.size(); ++i) {
        const char c = raw[i];
        if (c == '%') {
            // The length is tested before each read, so a part ending in "%" or "%4" yields -1 and
            // is refused instead of being read past its end.
            const int high = i + 1 < raw.size() ? platform::HexDigitValue(raw[i + 1]) : -1;
            const int low = i + 2 < raw.size() ? platform::HexDigitValue(raw[i + 2]) : -1;
            if (high < 0 || low < 0) {
                why = "a \"%\" in the " + what + " is not followed by two hexadecimal digits";
                return false;
            }
            // "%CE%B1" gives 12 * 16 + 14 = 206 and 11 * 16 + 1 = 177, the two UTF-8 bytes of a
            // small alpha.
            utf8 += static_cast<char>(high * 16 + low);
            // Skips the two digits; the loop's own step skips the "%".
            i += 2;
        } else if (IsPartChar(c)) {
            utf8 += c;
        } else {
            why = "the " + what + " holds " + Shown(c) + ", which a URI writes percent-encoded";
            return false;
        }
    }
    if (!platform::Utf8ToCp1253Exact(utf8, out)) {
        why = "the " + what + " holds a character of no Greek Windows code page (1253) or bytes that are not UTF-8";
        return false;
    }
    // Tested after decoding, because a control character can get this far only as an escape such
    // as %0A.
    if (HasControl(out)) {
        why = "the " + what + " holds a control character";
        return false;
    }
    return true;
}

} // namespace

bool ParseCaptureUri(std::string_view text, TCaptureUri& uri, std::string& why)
{
    const std::string scheme = std::string(kCaptureScheme) + "://";
    // The text must be longer than the prefix, which also keeps text[i] in range below; the bare
    // prefix is refused here.
    bool scheme_ok = text.size() > scheme.size();
    for (std::size_t i = 0; scheme_ok && i < scheme.size(); ++i)
        scheme_ok = AsciiLower(text[i]) == scheme[i];
    if (!scheme_ok) {
        why = "the device URI does not begin with " + scheme;
        return false;
    }
    std::string_view rest = text.substr(scheme.size());

    // Authority: HOST[:PORT], up to the first "/".
    const std::size_t slash = rest.find('/');
    // Without a slash the position is npos and the authority is all of the rest; the missing alias
    // is reported further down.
    const std::string_view authority = rest.substr(0, slash);
    // Only the authority is searched, since an "@" in the alias is allowed.
    if (authority.find('@') != std::string_view::npos) {
        why = "the device URI holds a user name, which the listener does not take";
        return false;
    }
    // Has to come before the cut at ":", which would split an address in brackets at its first
    // colon.
    if (!authority.empty() && authority.front() == '[') {
        why = "the device URI names an IPv6 address; the spooler client reaches listeners over IPv4";
        return false;
    }
    const std::size_t colon = authority.find(':');
    const std::string_view host = authority.substr(0, colon);
    if (host.empty()) {
        why = "the device URI names no host";
        return false;
    }
    if (host.size() > 253) {
        why = "the host name is longer than 253 characters";
        return false;
    }
    for (char c : host) {
        if (!IsHostChar(c)) {
            why = "the host name holds " + Shown(c) + ", which no host name holds";
            return false;
        }
    }
    int port = kListenerPort;
    if (colon != std::string_view::npos) {
        const std::string_view digits = authority.substr(colon + 1);
        int value = 0;
        const auto r = std::from_chars(digits.data(), digits.data() + digits.size(), value);
        // The empty test comes first because front() needs a character. from_chars stops at the
        // first character that is no digit, so "80x" and "80:1" fail the end test; it accepts a
        // minus sign, which the range test then refuses.
        if (digits.empty() || digits.size() > 5 || digits.front() == '+' || r.ec != std::errc() ||
            r.ptr != digits.data() + digits.size() || value < 1 || value > 65535) {
            why = "the port is not a number from 1 to 65535";
            return false;
        }
        port = value;
    }

    // Path: "/ALIAS", then "#ACTION".
    if (slash == std::string_view::npos || slash + 1 == rest.size() || rest[slash + 1] == '#') {
        why = "the device URI names no document definition (" + scheme + "HOST:PORT/ALIAS)";
        return false;
    }
    const std::string_view path_and_fragment = rest.substr(slash + 1);
    const std::size_t hash = path_and_fragment.find('#');
    const std::string_view path = path_and_fragment.substr(0, hash);
    // The first search covers the text before the "#", the second the text after it, so a "?" in
    // either gets this message rather than the general one from DecodePart.
    if (path.find('?') != std::string_view::npos || (hash != std::string_view::npos &&
                                                     path_and_fragment.find('?', hash) != std::string_view::npos)) {
        why = "the device URI has a query (\"?\"), which this backend does not take";
        return false;
    }
    // Looks at the raw path, so an alias with %2F passes and gets its slash when decoded.
    if (path.find('/') != std::string_view::npos) {
        why = "the device URI has more than one path part; the alias is the only one (a \"/\" in it is written %2F)";
        return false;
    }
    // Filled in place of uri, which changes only once every check has passed.
    TCaptureUri parsed;
    parsed.Host = std::string(host);
    parsed.Port = port;
    if (!DecodePart(path, "alias", parsed.Alias, why))
        return false;
    // Looks at the decoded alias, so that both a plain ":" and %3A are caught.
    if (parsed.Alias.find(':') != std::string::npos) {
        why = "the alias holds \":\", where the listener would take the rest for a note";
        return false;
    }
    if (parsed.Alias.find('#') != std::string::npos) {
        why = "the alias holds \"#\", where the listener would take the rest for a print action";
        return false;
    }
    // front() needs a character; an empty path was refused above, before decoding.
    if (parsed.Alias.front() == '!') {
        why = "the alias begins with \"!\", which would send the job without waiting for the listener's answer";
        return false;
    }
    if (hash != std::string_view::npos) {
        const std::string_view fragment = path_and_fragment.substr(hash + 1);
        if (fragment.empty()) {
            why = "nothing follows the \"#\" that begins the print action";
            return false;
        }
        if (fragment.find('#') != std::string_view::npos || fragment.find('/') != std::string_view::npos) {
            why = "the print action holds a \"#\" or \"/\", which a URI writes %23 or %2F";
            return false;
        }
        if (!DecodePart(fragment, "print action", parsed.Action, why))
            return false;
        if (parsed.Action.find(':') != std::string::npos) {
            why = "the print action holds \":\", where the listener would take the rest for a note";
            return false;
        }
    }
    // Made only for its length check and then dropped. The note is not known yet, so a job with a
    // note can still turn out too long later.
    std::string job_text;
    if (!MakeJobText(parsed, std::string(), job_text, why))
        return false;
    uri = std::move(parsed);
    return true;
}

std::string ListenerAddress(const TCaptureUri& uri)
{
    // The port is written even when the URI gave none, because Port then holds the default.
    return uri.Host + ":" + std::to_string(uri.Port);
}

bool ReadJobNote(std::string_view utf8, std::string& note, std::string& why)
{
    std::string text;
    // An empty option converts to an empty note, which MakeJobText leaves out together with its
    // ":".
    if (!platform::Utf8ToCp1253Exact(utf8, text)) {
        why = "the note holds a character of no Greek Windows code page (1253) or bytes that are not UTF-8";
        return false;
    }
    if (HasControl(text)) {
        why = "the note holds a control character";
        return false;
    }
    if (text.find(':') != std::string::npos) {
        why = "the note holds \":\", where the listener would cut it";
        return false;
    }
    note = std::move(text);
    return true;
}

bool MakeJobText(const TCaptureUri& uri, const std::string& note, std::string& text, std::string& why)
{
    std::string made = uri.Alias;
    if (!uri.Action.empty())
        made += "#" + uri.Action;
    if (!note.empty())
        made += ":" + note;
    // Counts 1253 bytes, one for each character, separators included: an alias of 30 and an action
    // of 8 make 39, which leaves room for ":" and a note of 3, 43 in all.
    if (made.size() > kJobTextLimit) {
        // The text is 1253 but reasons are UTF-8, hence the conversion; the brackets name only the
        // parts that are present.
        why = "the text \"" + platform::Cp1253ToUtf8(made) + "\" (alias" + (uri.Action.empty() ? "" : ", print action") +
              (note.empty() ? "" : ", note") + ") is longer than the " + std::to_string(kJobTextLimit) +
              " bytes the listener reads";
        return false;
    }
    text = std::move(made);
    return true;
}
