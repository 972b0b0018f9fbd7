// XML forms: any file loads or is refused; the objects of a loaded form
// keep their ids and sequences apart, and their cells read as numbers.
// Every object of a loaded form but its pictures (whose files a form may
// name anywhere) is then drawn on a page in memory: whatever numbers the
// form carries, the drawing stays in range and each area it reports lies
// near the page's origin.
#include "platform/gfx/dc.h"
#include "support/environ/environ.h"
#include "support/forms/printdc.h"
#include "support/forms/xmlpage.h"

#include "fuzz_util.h"

#include <cstdlib>
#include <memory>

// Fontconfig, Pango and cairo keep what they made for every font asked
// for in caches of their own that live as long as the process: not leaks
// of ours.
extern "C" const char* __lsan_default_suppressions()
{
    return "leak:libfontconfig.so\nleak:libpango\nleak:libcairo.so\n";
}

namespace {

// Past any sheet, yet far from the ends of int.
bool NearTheOrigin(const cDRAWRECT& r)
{
    const long limit = 1L << 23;
    return std::labs(r.left) <= limit && std::labs(r.right) <= limit && std::labs(r.top) <= limit &&
           std::labs(r.bottom) <= limit;
}

void Draw(const cXMLPAGEDATA& form)
{
    // A small sheet at a low resolution keeps each run quick.
    static platform::TRasterDC dc(platform::TPageSetup::FromTenthsMm(1050, 1480, 36, 36));
    dc.StartPage();
    cPRINTDC page(&dc);
    page.ResX = page.ResY = 36;
    page.OffsetX = page.OffsetY = 10;
    for (const cOBJECT& object : form.Objects()) {
        cDRAW area(object.Id);
        switch (object.Kind) {
        case OBJ_SOURCE:
        case OBJ_TEXT:
            page.DrawTextBox(object, object.GetValue("Text"), &area);
            break;
        case OBJ_RECTANGLE:
            page.DrawRectangle(object, &area);
            break;
        case OBJ_LINE:
            page.DrawLine(object, &area);
            break;
        case OBJ_HORZLINE:
            page.DrawHorzLine(object, &area);
            break;
        case OBJ_VERTLINE:
            page.DrawVertLine(object, &area);
            break;
        default:
            continue;
        }
        fuzzutil::Check(NearTheOrigin(area.Rect), "a drawn area lies near the page");
    }
}

} // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***)
{
    fuzzutil::Scratch();
    // What drawing logs goes to a day log in the scratch folder.
    static std::unique_ptr<cENVIRON> env = std::make_unique<cENVIRON>();
    TheEnviron = env.get();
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
    Draw(page);
    return 0;
}
