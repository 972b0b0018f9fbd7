/*
 * Converts a posted form body into the field list the wrapper keeps, and that list back into names
 * and values. ReadPostedFields splits, filters and then decodes, ending each field with kFieldEnd;
 * PostedFieldsOf splits at that same character. NavigationCancelled stands apart and works from
 * its four flags alone.
 */
#include "package/web/postdata.h"

#include "package/function/teskfunction.h"

#include "platform/base/text.h"
#include "support/text/strutil.h"

namespace {

bool StartsWithNoCase(const std::string& text, std::string_view prefix)
{
    return text.size() >= prefix.size() && platform::AnsiSameText(text.substr(0, prefix.size()), prefix);
}

} // namespace

void ReadPostedFields(std::string_view body, const std::string* address, std::string& posted, int& prefix_number)
{
    const std::size_t zero = body.find('\0');
    const std::string text(body.substr(0, zero));
    std::deque<std::string> fields;
    TTeskFunction::AnsiSplit(text, "&", fields, 0);
    const std::string url_field = std::string(kUrlField) + "=";
    std::deque<std::string> kept;
    if (address)
        kept.push_back(url_field + *address);
    // The filter runs without an address too, so a posted "_TESK_URL_=" field is dropped either
    // way.
    for (std::string& field : fields)
        if (!StartsWithNoCase(field, url_field))
            kept.push_back(std::move(field));
    posted.clear();
    for (const std::string& field : kept) {
        // Decoded only after the split, so that a "&" that comes out of the decoding stays inside
        // its value.
        const std::string decoded = TTeskFunction::zHTMLDecode(field);
        if (StartsWithNoCase(decoded, kSubmitPrefix)) {
            const std::size_t eq = decoded.find('=');
            const std::size_t start = std::string_view(kSubmitPrefix).size();
            // With "XSB12=Go" eq is 5 and start is 3, so "12" gives 12. A later such field
            // overwrites the number; with none the caller's value stays.
            prefix_number = StrToIntDef(decoded.substr(start, eq == std::string::npos ? std::string::npos : eq - start), 0);
        }
        posted += decoded;
        posted += kFieldEnd;
    }
}

void PostedFieldsOf(const std::string& posted, std::deque<std::string>& names, std::deque<std::string>& values)
{
    names.clear();
    values.clear();
    std::deque<std::string> fields;
    TTeskFunction::AnsiSplit(posted, std::string(1, kFieldEnd), fields, 0);
    for (const std::string& field : fields) {
        // The value is all after the first "=", so that one beginning with
        // "=" keeps it.
        const std::size_t eq = field.find('=');
        names.push_back(field.substr(0, eq));
        values.push_back(eq == std::string::npos ? std::string() : field.substr(eq + 1));
    }
}

bool NavigationCancelled(bool posted, bool do_def_post, bool call_inner_post, bool do_def_action)
{
    // Each half looks only at its own flags: a post with do_def_post and call_inner_post both set
    // is cancelled, whatever do_def_action says.
    return (posted && (!do_def_post || call_inner_post)) || (!posted && !do_def_action);
}
