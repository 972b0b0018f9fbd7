/*
 * Fills a page template in one pass from left to right. Content gathers the document from the
 * lines or the file and hands it to ContentFromString, which copies the plain text, has ParseTag
 * split each tag into a name and parameters, and asks OnHTMLTag for the replacement. The calls
 * share no state beyond the public members.
 */
#include "package/web/pageproducer.h"

#include "platform/base/text.h"
#include "platform/fs/file.h"

namespace {

TTag TagOf(const std::string& name)
{
    static const std::pair<const char*, TTag> kinds[] = {{"LINK", tgLink},         {"IMAGE", tgImage},
                                                         {"TABLE", tgTable},       {"IMAGEMAP", tgImageMap},
                                                         {"OBJECT", tgObject},     {"EMBED", tgEmbed}};
    // The whole name is compared without regard to letter case: "link" gives tgLink, "LINKS" gives
    // tgCustom.
    for (const auto& [text, tag] : kinds)
        if (platform::AnsiSameText(name, text))
            return tag;
    return tgCustom;
}

bool IsBlank(char c)
{
    return c == ' ' || c == '\t' || c == '\r' || c == '\n';
}

// The tag's name and parameters from the text between "<#" and ">".
void ParseTag(const std::string& inside, std::string& name, TTagParams& params)
{
    std::size_t i = 0;
    const std::size_t n = inside.size();
    // Only a blank ends the name, so "<#x=1>" has the name "x=1" and no parameters.
    while (i < n && !IsBlank(inside[i]))
        ++i;
    name = inside.substr(0, i);
    while (i < n) {
        while (i < n && IsBlank(inside[i]))
            ++i;
        if (i >= n)
            break;
        // Each turn uses up at least one character, a key's or the "=", so the loop ends. Blanks
        // around "=" are not skipped: "a = b" gives the keys "a", "" and "b", each with an empty
        // value.
        std::size_t start = i;
        while (i < n && !IsBlank(inside[i]) && inside[i] != '=')
            ++i;
        std::string key = inside.substr(start, i - start);
        std::string value;
        if (i < n && inside[i] == '=') {
            ++i;
            if (i < n && (inside[i] == '"' || inside[i] == '\'')) {
                const char quote = inside[i++];
                start = i;
                while (i < n && inside[i] != quote)
                    ++i;
                value = inside.substr(start, i - start);
                // Without a closing quote the value is the rest of the tag and there is nothing to
                // step over.
                if (i < n)
                    ++i;
            } else {
                start = i;
                while (i < n && !IsBlank(inside[i]))
                    ++i;
                value = inside.substr(start, i - start);
            }
        }
        params.emplace_back(std::move(key), std::move(value));
    }
}

} // namespace

std::string TPageProducer::ContentFromString(const std::string& document)
{
    std::string out;
    out.reserve(document.size());
    std::size_t at = 0;
    for (;;) {
        const std::size_t open = document.find("<#", at);
        if (open == std::string::npos)
            break;
        // The first ">" ends the tag, even inside a quoted value. In "a<#b>c" open is 1 and close
        // 4, so the name is the one character at 3 and the scan goes on at 5.
        const std::size_t close = document.find('>', open + 2);
        if (close == std::string::npos)
            break;
        out.append(document, at, open - at);
        std::string name;
        TTagParams params;
        ParseTag(document.substr(open + 2, close - open - 2), name, params);
        std::string replacement;
        if (OnHTMLTag)
            OnHTMLTag(this, TagOf(name), name, params, replacement);
        // The replacement is not searched for tags, as the scan goes on in the document.
        out += replacement;
        at = close + 1;
    }
    out.append(document, at, std::string::npos);
    return out;
}

std::string TPageProducer::Content()
{
    std::string document;
    if (HTMLDoc.Count() > 0) {
        for (int i = 0; i < HTMLDoc.Count(); ++i)
            document += HTMLDoc[i] + "\r\n";
    } else if (!HTMLFile.empty()) {
        platform::FileHandle file;
        // A file that cannot be opened leaves the document empty; a failing read keeps what came
        // before it.
        if (file.Open(HTMLFile, platform::GENERIC_READ, platform::FILE_SHARE_READ, platform::OPEN_EXISTING) == 0) {
            char buffer[65536];
            std::size_t got = 0;
            while (file.Read(buffer, sizeof buffer, &got) == 0 && got > 0)
                document.append(buffer, got);
        }
    }
    return ContentFromString(document);
}
