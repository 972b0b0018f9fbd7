// XML parameter documents: any file loads or is refused with a reason; the
// values under a loaded root read as text, number and flag, and a value set
// reads back.
#include "platform/base/text.h"
#include "support/settings/parambase.h"
#include "support/text/widetext.h"

#include "fuzz_util.h"

#include <pugixml.hpp>

extern "C" int LLVMFuzzerInitialize(int*, char***)
{
    fuzzutil::Scratch();
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    const std::string path = fuzzutil::WriteFile("params.xml", data, size);
    for (const char* root : {"", "LevySpooler"}) {
        cPARAMBASE2 doc(platform::WideFromUtf8(path), root);
        fuzzutil::Check(doc.Current() || !doc.LoadError().empty() || *root, "a failed load says why");
        if (!doc.Current())
            continue;
        for (pugi::xml_node child : doc.Current().children()) {
            cWIDE value(child);
            value.AsAnsi();
            value.AsInt(7);
            value.AsBool();
        }
        XmlSetText(doc.Current(), "9lives", "\xC1\xE2");
        fuzzutil::Check(cWIDE(doc.Current().child("_9lives")).AsAnsi() == "\xC1\xE2", "a value set reads back");
    }
    return 0;
}
