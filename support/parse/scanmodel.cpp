#include "support/parse/scanmodel.h"

#include "platform/base/text.h"
#include "platform/fs/filefind.h"
#include "support/decode/filebytes.h"
#include "support/parse/parsetext.h"
#include "support/text/widetext.h"

#include <pugixml.hpp>

#include <algorithm>
#include <climits>
#include <set>

namespace {

double Number(pugi::xml_node rec, const char* name)
{
    return LeadingDecimal(cWIDE(rec.child(name)).AsAnsi());
}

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

bool ReadDocument(const pugi::xml_document& doc, std::vector<cSCANPROFILE>& profiles)
{
    const pugi::xml_node root = doc.document_element();
    if (!root)
        return false;
    for (pugi::xml_node p = root.child("profile"); p; p = p.next_sibling("profile")) {
        cSCANPROFILE profile;
        profile.name = platform::Utf8ToCp1253(p.attribute("name").value());
        std::set<std::int32_t> ids;
        long long largest = 0;
        bool any = false;
        for (pugi::xml_node rec = p.child("rec"); rec; rec = rec.next_sibling("rec")) {
            cSCANRECORD r = ReadRecord(rec);
            if (r.id == 0 || ids.count(r.id)) {
                long long next = (any ? largest : 0) + 1;
                // Past the largest int the first free positive id serves.
                if (next > INT_MAX)
                    for (next = 1; ids.count(static_cast<std::int32_t>(next)); ++next) {
                    }
                r.id = static_cast<std::int32_t>(next);
            }
            ids.insert(r.id);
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
    profiles.clear();
    pugi::xml_document doc;
    if (!doc.load_buffer(data, size, pugi::parse_default, pugi::encoding_auto))
        return false;
    return ReadDocument(doc, profiles);
}

bool ReadScanProfiles(const std::string& path, std::vector<cSCANPROFILE>& profiles)
{
    profiles.clear();
    if (!platform::FileExists(path))
        return false;
    std::string bytes;
    if (!ReadFileBytes(path, bytes))
        return false;
    return ReadScanProfilesXml(bytes.data(), bytes.size(), profiles);
}
