/*
 * Keeps the objects of a form page in one vector and fills it from an XML file or by single
 * additions. Loading parses the file completely first, then turns each child element of the root
 * into an object through AddObjectNamed, except "Transformation", which goes to the caller's grid.
 * Lookups by Id or Sequence scan the vector on each call, so there is no index to keep in step
 * when callers change an object's fields. Pointers handed out point into that vector and become
 * invalid when it grows, shrinks or is sorted. AllTextCovered reads the finished page and compares
 * its Source objects with the document's text.
 */
#include "support/forms/xmlpage.h"

#include "platform/fs/filefind.h"
#include "platform/fs/fspath.h"
#include "platform/base/text.h"
#include "support/text/strutil.h"
#include "support/text/textutil.h"

#include <pugixml.hpp>

#include <algorithm>
#include <cstring>

namespace {

// Indexed by the OBJ_ constants from 0 to 6, so the order here must match theirs.
const char* const kKindNames[] = {"Source", "Text", "Bitmap", "Rectangle", "Line", "HorzLine", "VertLine"};

// An attribute value as 1253 text; empty when it is not UTF-8: bytes that
// are not decode to replacement characters and do not encode back the same.
std::string AttributeText(const char* value)
{
    const std::string utf8 = value ? value : "";
    // The bytes C3 28, for example, decode to a replacement character, which encodes back as EF BF
    // BD and so fails the comparison.
    const std::u16string wide = platform::WideFromUtf8(utf8);
    return platform::WideToUtf8(wide) == utf8 ? platform::WideTo1253(wide) : std::string();
}

} // namespace

std::uint8_t ObjectKindFromName(const std::string& name)
{
    // In the order Source, Text, Bitmap, Rectangle, Line, VertLine, HorzLine.
    static const std::uint8_t order[] = {OBJ_SOURCE, OBJ_TEXT, OBJ_BITMAP, OBJ_RECTANGLE,
                                         OBJ_LINE,   OBJ_VERTLINE, OBJ_HORZLINE};
    for (std::uint8_t kind : order)
        if (platform::AnsiSameText(name, kKindNames[kind]))
            return kind;
    return OBJ_OTHER;
}

std::string ObjectKindName(std::uint8_t kind)
{
    // Keeps the index inside the table, which has no entry for OBJ_OTHER or above.
    if (kind < OBJ_OTHER)
        return kKindNames[kind];
    return "#" + std::to_string(kind);
}

std::string cOBJECT::GetValue(const std::string& name) const
{
    // Uses find, as operator[] would add an empty entry. A missing property and an empty one look
    // the same to the caller.
    auto it = Properties.find(name);
    return it == Properties.end() ? std::string() : it->second;
}

void InitTransformation(PageTransform& transform)
{
    transform = PageTransform{};
}

ObjectCell GetObjectCell(const cOBJECT& object)
{
    // A missing or unreadable number becomes 0. Such a cell covers no text: lines count from 1,
    // and a width of 0 spans no column.
    ObjectCell cell;
    cell.Line = StrToIntDef(object.GetValue("Line"), 0);
    cell.Col = StrToIntDef(object.GetValue("Col"), 0);
    cell.Width = StrToIntDef(object.GetValue("Width"), 0);
    return cell;
}

bool cXMLPAGEDATA::LoadXml(const std::string& path, PageTransform* transform)
{
    if (!platform::FileExists(path))
        return false;
    pugi::xml_document doc;
    // A parse error returns before the first object is added, so a damaged file never leaves half
    // a form on the page.
    if (!doc.load_file(platform::SysPath(path).c_str(), pugi::parse_default, pugi::encoding_auto))
        return false;
    // The default parse options keep no declaration, comment or doctype nodes, so the first child
    // is the root element. Its name is not checked.
    pugi::xml_node root = doc.first_child();
    if (!root)
        return true;
    for (pugi::xml_node node : root.children()) {
        if (node.type() != pugi::node_element)
            continue;
        const std::string name = node.name();
        // Compared with regard to case, unlike the object kinds; "transformation" becomes an
        // object of kind OBJ_OTHER.
        if (name == "Transformation") {
            if (!transform)
                continue;
            // Attributes that are absent leave the caller's values alone, so the transform should
            // hold its defaults before loading. With several such elements the later values win.
            for (pugi::xml_attribute a : node.attributes()) {
                const std::string attr = a.name();
                const std::string value = AttributeText(a.value());
                if (attr == "cpi")
                    transform->cpi = StrToDouble(value);
                else if (attr == "lpi")
                    transform->lpi = StrToDouble(value);
                else if (attr == "marginLeft")
                    transform->marginLeft = StrToIntDef(value, 0);
                else if (attr == "marginTop")
                    transform->marginTop = StrToIntDef(value, 0);
            }
            continue;
        }
        // The pointer stays valid through the attribute loop because no object is added until the
        // next element.
        cOBJECT* object = AddObjectNamed(name);
        for (pugi::xml_attribute a : node.attributes()) {
            std::string attr = a.name();
            std::string value = AttributeText(a.value());
            if (attr == "DocTitle" && value == "Yes") {
                attr = "Special_Meaning";
                value = "DocTitle";
            }
            // The name is stored as the parser gives it, in UTF-8, while the value is 1253 text.
            // If a name repeats, the last value stays.
            object->Properties[attr] = value;
        }
    }
    return true;
}

cOBJECT* cXMLPAGEDATA::AddObject(std::uint8_t kind)
{
    // Starting from 0 gives the first object Sequence 1, even if others have negative ones.
    std::int32_t max_sequence = 0;
    for (const auto& o : objects_)
        max_sequence = std::max(max_sequence, o.Sequence);
    // An Id can come back: once the object with the largest Id is deleted, the next new object
    // gets that number again.
    objects_.emplace_back(MaxId() + 1, max_sequence + 1);
    objects_.back().Kind = kind;
    return &objects_.back();
}

cOBJECT* cXMLPAGEDATA::AddObjectNamed(const std::string& name)
{
    return AddObject(ObjectKindFromName(name));
}

cOBJECT* cXMLPAGEDATA::GetAt(int position)
{
    if (position < 0 || position >= Count())
        return nullptr;
    return &objects_[static_cast<std::size_t>(position)];
}

const cOBJECT* cXMLPAGEDATA::GetAt(int position) const
{
    // The cast is sound because the non-const overload changes nothing; the other const overloads
    // rely on the same.
    return const_cast<cXMLPAGEDATA*>(this)->GetAt(position);
}

cOBJECT* cXMLPAGEDATA::FindById(std::int32_t id)
{
    for (auto& o : objects_)
        if (o.Id == id)
            return &o;
    return nullptr;
}

const cOBJECT* cXMLPAGEDATA::FindById(std::int32_t id) const
{
    return const_cast<cXMLPAGEDATA*>(this)->FindById(id);
}

std::int32_t cXMLPAGEDATA::IdAtSequence(int n) const
{
    if (n < 0 || n >= Count())
        return -1;
    // A later object with an equal Sequence takes the earlier one's place.
    std::map<std::int32_t, std::int32_t> by_sequence;
    // The map sorts by Sequence, whatever the list order: Sequences 3, 1, 2 on Ids 1, 2, 3 give
    // the Ids 2, 3, 1.
    for (const auto& o : objects_)
        by_sequence[o.Sequence] = o.Id;
    // Shared Sequences make the map smaller than the list, so the first range check is not enough
    // for std::next.
    if (n >= static_cast<int>(by_sequence.size()))
        return -1;
    return std::next(by_sequence.begin(), n)->second;
}

cOBJECT* cXMLPAGEDATA::GetBySequence(int n)
{
    const std::int32_t id = IdAtSequence(n);
    return id == -1 ? nullptr : FindById(id);
}

const cOBJECT* cXMLPAGEDATA::GetBySequence(int n) const
{
    return const_cast<cXMLPAGEDATA*>(this)->GetBySequence(n);
}

std::int32_t cXMLPAGEDATA::MaxId() const
{
    std::int32_t max_id = 0;
    for (const auto& o : objects_)
        max_id = std::max(max_id, o.Id);
    return max_id;
}

std::int32_t cXMLPAGEDATA::SequenceOfId(std::int32_t id) const
{
    const cOBJECT* o = FindById(id);
    return o ? o->Sequence : -1;
}

void cXMLPAGEDATA::DeleteById(std::int32_t id)
{
    auto it = std::find_if(objects_.begin(), objects_.end(), [id](const cOBJECT& o) { return o.Id == id; });
    if (it != objects_.end())
        objects_.erase(it);
}

void cXMLPAGEDATA::DeleteKind(std::uint8_t kind)
{
    // remove_if moves the kept objects forward in their present order, so list positions change
    // but not their relation to each other.
    objects_.erase(std::remove_if(objects_.begin(), objects_.end(), [kind](const cOBJECT& o) { return o.Kind == kind; }),
                   objects_.end());
}

void cXMLPAGEDATA::SetSequenceOrder(const std::vector<std::int32_t>& ids)
{
    // Zero marks an object as not yet placed; without this reset the last loop could not tell old
    // numbers from new ones.
    for (auto& o : objects_)
        o.Sequence = 0;
    std::int32_t n = 0;
    // An Id listed twice keeps its later number and leaves a gap: {5, 5} gives Id 5 Sequence 2,
    // and the next object gets 3.
    for (std::int32_t id : ids)
        if (cOBJECT* o = FindById(id))
            o->Sequence = ++n;
    for (auto& o : objects_)
        if (o.Sequence == 0)
            o.Sequence = ++n;
}

void cXMLPAGEDATA::Sort(const std::function<bool(const cOBJECT&, const cOBJECT&)>& first_goes_first)
{
    // The function must be a strict ordering that returns false for equal objects, as std::sort
    // requires.
    std::sort(objects_.begin(), objects_.end(), first_goes_first);
}

bool AllTextCovered(const cXMLPAGEDATA& page, const TDocPages& document)
{
    if (page.Count() == 0)
        return true;
    // Collected once before the loops, since the same objects apply to each page of the document.
    std::vector<ObjectCell> cells;
    for (const auto& o : page.Objects())
        if (o.Kind == OBJ_SOURCE)
            cells.push_back(GetObjectCell(o));
    for (const auto& lines : document) {
        for (std::size_t j = 0; j < lines.size(); ++j) {
            const char* line = lines[j];
            // A null line counts as empty and needs no cover.
            const std::size_t length = line ? std::strlen(line) : 0;
            for (std::size_t k = 0; k < length; ++k) {
                // Only the space is blank; a tab has to be covered like any other character.
                if (line[k] == ' ')
                    continue;
                const bool covered = std::any_of(cells.begin(), cells.end(), [&](const ObjectCell& c) {
                    // Columns count from 1 and k from 0: Col 5 with Width 2 covers k = 4 and 5.
                    // The end, col + Width, is not included.
                    const long col = static_cast<long>(c.Col) - 1;
                    return static_cast<long>(c.Line) - 1 == static_cast<long>(j) && col <= static_cast<long>(k) &&
                           static_cast<long>(k) < col + c.Width;
                });
                if (!covered)
                    return false;
            }
        }
    }
    return true;
}
