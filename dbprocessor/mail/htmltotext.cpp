/*
 * Makes plain text from HTML in one pass that is at any moment either inside a tag or in the text
 * between tags. The name and kind of the last tag outlive its ">", and so decide whether the text
 * after it is kept. Line breaks are added when a tag ends, and white space is folded against what
 * the output already ends with.
 */
#include "dbprocessor/mail/htmltotext.h"

#include "platform/base/text.h"

namespace {

bool IsOneOf(const std::string& name, std::initializer_list<const char*> names)
{
    for (const char* n : names) {
        if (platform::AnsiSameText(name, n))
            return true;
    }
    return false;
}

} // namespace

void HtmlToText(const std::string& html, std::string& text)
{
    text.clear();
    bool in_tag = false;
    bool reading_name = false;
    bool closing = false;
    std::string tag;

    for (const char c : html) {
        if (c == '\0')
            break;
        if (!in_tag) {
            if (c == '<') {
                in_tag = true;
                closing = false;
                reading_name = true;
                tag.clear();
            } else if (!closing && IsOneOf(tag, {"script", "noscript", "style", "object"})) {
                // Inside a script-like element; its end tag lets text through again.
            } else if (c == ' ' || c == '\r' || c == '\n' || c == '\t') {
                if (!text.empty() && text.back() != '\n' && text.back() != ' ')
                    text += ' ';
            } else {
                text += c;
            }
            continue;
        }
        if (c == '>') {
            in_tag = false;
            if (platform::AnsiSameText(tag, "body")) {
                if (!closing)
                    text.clear();
            } else if (platform::AnsiSameText(tag, "br")) {
                text += "\r\n";
            } else if (IsOneOf(tag, {"h1", "h2", "h3", "h4", "h5", "h6", "p", "table", "tr"})) {
                // Breaks add up, as nothing folds them: "a</p><p>b" puts three CR LF between a and
                // b.
                text += "\r\n";
                if (closing)
                    text += "\r\n";
            }
        } else if (c == ' ') {
            reading_name = false;
        } else if (c == '/') {
            // A "/" before the name marks an end tag; after it, as in "br/", it ends the name.
            if (tag.empty())
                closing = true;
            else
                reading_name = false;
        } else if (reading_name) {
            tag += c;
        }
    }
}
