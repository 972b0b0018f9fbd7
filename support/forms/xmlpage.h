// The objects of an XML form and the page they make up.
//
// A print action's page is designed as an XML form file: one element per
// object (a field of the document's text, a fixed text, a picture, a
// rectangle or a line), each attribute one property, plus the page's
// character grid in the element "Transformation". The page keeps the
// objects in file order; each object has an Id (its identity) and a
// Sequence (the order in which it is drawn and processed).
#pragma once

#include "support/forms/docpages.h"

#include <cstdint>
#include <functional>
#include <map>
#include <string>
#include <vector>

// Object kinds and their element names.
enum : std::uint8_t {
    OBJ_SOURCE = 0,    // "Source": a field of the document's text
    OBJ_TEXT = 1,      // "Text"
    OBJ_BITMAP = 2,    // "Bitmap"
    OBJ_RECTANGLE = 3, // "Rectangle"
    OBJ_LINE = 4,      // "Line"
    OBJ_HORZLINE = 5,  // "HorzLine"
    OBJ_VERTLINE = 6,  // "VertLine"
    OBJ_OTHER = 7,     // any other element name
};

// The kind of an element name, compared without regard to case.
std::uint8_t ObjectKindFromName(const std::string& name);
// The element name of a kind; "#" and the number for other kinds.
std::string ObjectKindName(std::uint8_t kind);

class cOBJECT {
public:
    // An object of kind Source without properties.
    cOBJECT(std::int32_t id, std::int32_t sequence) : Id(id), Sequence(sequence) {}

    // The property's value (1253 text); empty when there is none.
    std::string GetValue(const std::string& name) const;
    std::int32_t GetId() const { return Id; }
    std::int32_t GetSequence() const { return Sequence; }

    std::int32_t Id;
    std::int32_t Sequence;
    std::uint8_t Kind = OBJ_SOURCE;
    // Names compared exactly, in byte order.
    std::map<std::string, std::string> Properties;
};

// An object built in code: its properties are set by name before it is
// drawn.
class cLOCALOBJ : public cOBJECT {
public:
    explicit cLOCALOBJ(std::uint8_t kind = OBJ_TEXT) : cOBJECT(0, 0) { Kind = kind; }
    void SetValue(const std::string& name, const std::string& value) { Properties[name] = value; }
};

// The page's character grid.
struct PageTransform {
    double cpi = 10.0; // characters per inch
    double lpi = 6.0;  // lines per inch
    std::int32_t marginLeft = 0;
    std::int32_t marginTop = 0;
};
void InitTransformation(PageTransform& transform);

// Where a Source object sits in the document's text (from 1).
struct ObjectCell {
    std::int32_t Line = 0;
    std::int32_t Col = 0;
    std::int32_t Width = 0;
};
ObjectCell GetObjectCell(const cOBJECT& object);

class cXMLPAGEDATA {
public:
    // Appends the objects of an XML form file (1253 name); fills transform
    // when one is given. False, with nothing added, when the file is
    // missing or is not XML. The page is not emptied first.
    bool LoadXml(const std::string& path, PageTransform* transform = nullptr);

    // A new object after the others, its Id and Sequence one above the
    // largest there; the pointer is good until the list next changes.
    cOBJECT* AddObject(std::uint8_t kind);
    cOBJECT* AddObjectNamed(const std::string& name);

    int Count() const { return static_cast<int>(objects_.size()); }
    void Clear() { objects_.clear(); }
    // The object at a list position, or null.
    cOBJECT* GetAt(int position);
    const cOBJECT* GetAt(int position) const;
    // The first object with the Id, or null.
    cOBJECT* FindById(std::int32_t id);
    const cOBJECT* FindById(std::int32_t id) const;
    // The Id of the n-th object (from 0) in Sequence order, or -1.
    std::int32_t IdAtSequence(int n) const;
    // FindById(IdAtSequence(n)), or null.
    cOBJECT* GetBySequence(int n);
    const cOBJECT* GetBySequence(int n) const;
    // The largest Id, 0 when none is above 0.
    std::int32_t MaxId() const;
    // Sequence of the first object with the Id, -1 when none.
    std::int32_t SequenceOfId(std::int32_t id) const;
    void DeleteById(std::int32_t id);
    void DeleteKind(std::uint8_t kind);
    // The listed objects get Sequence 1, 2, ... in list order, then the
    // others go on in their list positions; unknown ids are skipped.
    void SetSequenceOrder(const std::vector<std::int32_t>& ids);
    // Sorts the list (not stable); Ids and Sequences stay.
    void Sort(const std::function<bool(const cOBJECT&, const cOBJECT&)>& first_goes_first);

    const std::vector<cOBJECT>& Objects() const { return objects_; }

private:
    std::vector<cOBJECT> objects_;
};

// Whether every non-blank character of the document lies inside a Source
// object of the page (the same objects for every document page); true for
// a page without objects.
bool AllTextCovered(const cXMLPAGEDATA& page, const TDocPages& document);
