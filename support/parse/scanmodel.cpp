/*
 * Turns the XML text of a scan model into profiles with their rules, and profiles back into that
 * text. Reading goes from the path to the file's bytes, to a pugixml tree and then into records,
 * with ids made unique on the way; a caller that already holds the bytes enters at the second
 * step. Writing builds the whole text in memory before the file is replaced. Both directions must
 * use the same element names: a field known to the reader but not to the writer is lost on the
 * next save.
 */
#include "support/parse/scanmodel.h"

#include "platform/base/text.h"
#include "platform/fs/filefind.h"
#include "platform/fs/privatefile.h"
#include "support/decode/filebytes.h"
#include "support/parse/parsetext.h"
#include "support/text/strutil.h"
#include "support/text/widetext.h"

#include <pugixml.hpp>

#include <algorithm>
#include <charconv>
#include <climits>
#include <set>

namespace {

double Number(pugi::xml_node rec, const char* name)
{
    return LeadingDecimal(cWIDE(rec.child(name)).AsAnsi());
}

// Fields are looked up by name, so their order within the rule is free, and of two children with
// the same name the first is taken. The id is taken as it stands here; ReadDocument settles zeros
// and repeats.
cSCANRECORD ReadRecord(pugi::xml_node rec)
{
    cSCANRECORD r;
    r.isregex = cWIDE(rec.child("isregex")).AsBool();
    r.id = cWIDE(rec.child("id")).AsInt(0);
    r.starthow = cWIDE(rec.child("starthow")).AsInt(0);
    r.endhow = cWIDE(rec.child("endhow")).AsInt(0);
    r.fieldtype = cWIDE(rec.child("fieldtype")).AsInt(0);
    // Kept in a byte, as the editor stores it.
    r.pgtyp = static_cast<std::uint8_t>(cWIDE(rec.child("pgtyp")).AsInt(0));
    r.x = Number(rec, "x");
    r.y = Number(rec, "y");
    r.width = Number(rec, "width");
    r.height = Number(rec, "height");
    r.fieldname = cWIDE(rec.child("fieldname")).AsAnsi();
    r.filterstr = cWIDE(rec.child("filterstr")).AsAnsi();
    r.startstr = cWIDE(rec.child("startstr")).AsAnsi();
    r.endstr = cWIDE(rec.child("endstr")).AsAnsi();
    return r;
}

// Appends to profiles, which the caller has emptied. Only direct children of the root named
// "profile", and of these only "rec" children, are visited; other elements are passed over.
bool ReadDocument(const pugi::xml_document& doc, std::vector<cSCANPROFILE>& profiles)
{
    const pugi::xml_node root = doc.document_element();
    if (!root)
        return false;
    for (pugi::xml_node p = root.child("profile"); p; p = p.next_sibling("profile")) {
        cSCANPROFILE profile;
        profile.name = platform::Utf8ToCp1253(p.attribute("name").value());
        std::set<std::int32_t> ids;
        // Wider than an id, so that adding 1 to the largest int cannot overflow before the range
        // test.
        long long largest = 0;
        bool any = false;
        for (pugi::xml_node rec = p.child("rec"); rec; rec = rec.next_sibling("rec")) {
            cSCANRECORD r = ReadRecord(rec);
            // Ids 5, 0, 6, 5 become 5, 6, 7, 8: the 0 takes 6, so the file's own 6 then counts as
            // a repeat and moves on to 7.
            if (r.id == 0 || ids.count(r.id)) {
                long long next = (any ? largest : 0) + 1;
                // Past the largest int the first free positive id serves.
                if (next > INT_MAX)
                    for (next = 1; ids.count(static_cast<std::int32_t>(next)); ++next) {
                    }
                r.id = static_cast<std::int32_t>(next);
            }
            ids.insert(r.id);
            // The first id sets the maximum whatever its sign; starting from 0 instead would give
            // wrong successors to negative ids.
            largest = any ? std::max<long long>(largest, r.id) : r.id;
            any = true;
            profile.records.push_back(std::move(r));
        }
        profiles.push_back(std::move(profile));
    }
    return true;
}

} // namespace

bool ReadScanProfilesXml(const char* data, std::size_t size, std::vector<cSCANPROFILE>& profiles)
{
    // Emptied before parsing, so malformed XML leaves an empty list and not the profiles of an
    // earlier call.
    profiles.clear();
    pugi::xml_document doc;
    // An element holding blanks alone (an end string " " of an older file)
    // keeps them; the space between elements is still no text.
    if (!doc.load_buffer(data, size, pugi::parse_default | pugi::parse_ws_pcdata_single, pugi::encoding_auto))
        return false;
    return ReadDocument(doc, profiles);
}

bool ReadScanProfiles(const std::string& path, std::vector<cSCANPROFILE>& profiles)
{
    // Needed here too, because a missing or unreadable file returns before ReadScanProfilesXml
    // does its own emptying.
    profiles.clear();
    if (!platform::FileExists(path))
        return false;
    std::string bytes;
    if (!ReadFileBytes(path, bytes))
        return false;
    return ReadScanProfilesXml(bytes.data(), bytes.size(), profiles);
}

namespace {

// Text of a 1253 string as XML character data (also fit for an attribute
// in double quotes). A carriage return is written as a reference so that
// reading's end-of-line normalisation gives it back.
std::string XmlText(const std::string& cp1253)
{
    // A text of blanks alone would be dropped by a reader as the space
    // between elements: its characters are written as references.
    if (!cp1253.empty() && cp1253.find_first_not_of(" \t\n\r") == std::string::npos) {
        // The test above leaves just four ASCII characters, so their codes are the same in 1253
        // and Unicode; a single blank becomes "&#32;".
        std::string out;
        for (char c : cp1253)
            out += "&#" + std::to_string(static_cast<int>(c)) + ";";
        return out;
    }
    const std::string utf8 = platform::Cp1253ToUtf8(cp1253);
    std::string out;
    out.reserve(utf8.size());
    // Going byte by byte is sound in UTF-8: the bytes of a Greek letter are all above 127 and
    // cannot be taken for one of the characters escaped here.
    for (char c : utf8) {
        switch (c) {
        case '&': out += "&amp;"; break;
        case '<': out += "&lt;"; break;
        case '>': out += "&gt;"; break;
        case '"': out += "&quot;"; break;
        case '\r': out += "&#13;"; break;
        default: out += c;
        }
    }
    return out;
}

// The text goes in as it is, so free text must have passed through XmlText first. An empty text
// gives a self-closed element, which keeps the field present in the rule.
void Element(std::string& out, const char* name, const std::string& text)
{
    out += "\t\t\t<";
    out += name;
    if (text.empty()) {
        out += "/>\n";
        return;
    }
    out += '>';
    out += text;
    out += "</";
    out += name;
    out += ">\n";
}

} // namespace

std::string ScanModelReal(double v)
{
    return FixedText(v);
}

std::string ScanModelXml(const std::vector<cSCANPROFILE>& profiles)
{
    std::string out = "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n<scan>\n";
    for (const cSCANPROFILE& p : profiles) {
        out += "\t<profile name=\"" + XmlText(p.name) + "\"";
        if (p.records.empty()) {
            out += "/>\n";
            continue;
        }
        out += ">\n";
        // Rules go out in list order with their ids unchanged. Repeated ids are not settled here;
        // the next reading renumbers them, and its result depends on this order.
        for (const cSCANRECORD& r : p.records) {
            out += "\t\t<rec>\n";
            Element(out, "id", std::to_string(r.id));
            Element(out, "x", ScanModelReal(r.x));
            Element(out, "y", ScanModelReal(r.y));
            Element(out, "width", ScanModelReal(r.width));
            Element(out, "height", ScanModelReal(r.height));
            Element(out, "fieldname", XmlText(r.fieldname));
            Element(out, "pgtyp", std::to_string(static_cast<int>(r.pgtyp)));
            Element(out, "filterstr", XmlText(r.filterstr));
            Element(out, "isregex", r.isregex ? "1" : "0");
            Element(out, "starthow", std::to_string(r.starthow));
            Element(out, "startstr", XmlText(r.startstr));
            Element(out, "endhow", std::to_string(r.endhow));
            Element(out, "endstr", XmlText(r.endstr));
            Element(out, "fieldtype", std::to_string(r.fieldtype));
            out += "\t\t</rec>\n";
        }
        out += "\t</profile>\n";
    }
    out += "</scan>\n";
    return out;
}

platform::DWORD WriteScanProfiles(const std::string& path, const std::vector<cSCANPROFILE>& profiles)
{
    return platform::ReplaceFileBytes(path, ScanModelXml(profiles));
}
