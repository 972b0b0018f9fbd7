// XML forms: any file loads or is refused; the objects of a loaded form
// keep their ids and sequences apart, and their cells read as numbers.
#include "support/forms/xmlpage.h"

#include "fuzz_util.h"

extern "C" int LLVMFuzzerInitialize(int*, char***)
{
    fuzzutil::Scratch();
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    const std::string path = fuzzutil::WriteFile("form.xml", data, size);
    cXMLPAGEDATA page;
    PageTransform transform;
    if (!page.LoadXml(path, &transform)) {
        fuzzutil::Check(page.Count() == 0, "a refused form adds nothing");
        return 0;
    }
    for (int i = 0; i < page.Count(); ++i) {
        const cOBJECT* object = page.GetAt(i);
        fuzzutil::Check(object && page.FindById(object->Id), "every object is found by its id");
        GetObjectCell(*object);
        fuzzutil::Check(page.GetBySequence(i) != nullptr || page.IdAtSequence(i) == -1, "sequences lead to objects");
    }
    return 0;
}
