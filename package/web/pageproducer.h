// TPageProducer: a page template whose tags the application fills, as the
// class library's HTML page producer does. A tag is "<#Name" followed by
// optional parameters (name=value, name="value with blanks") and ">"; each
// tag of the document is replaced by the text OnHTMLTag gives for it (an
// empty text without a handler). The document is HTMLDoc, or the file
// HTMLFile when HTMLDoc is empty. Texts are code page 1253.
#pragma once

#include "platform/base/stringlist.h"

#include <functional>
#include <string>
#include <utility>
#include <vector>

enum TTag { tgCustom, tgLink, tgImage, tgTable, tgImageMap, tgObject, tgEmbed };

using TTagParams = std::vector<std::pair<std::string, std::string>>;

class TPageProducer {
public:
    platform::TStringList HTMLDoc;
    std::string HTMLFile;

    // sender, the tag's kind (by its name: LINK, IMAGE, TABLE, IMAGEMAP,
    // OBJECT, EMBED, else custom), its name as written, its parameters, and
    // the text that replaces it (empty when called).
    std::function<void(TPageProducer* sender, TTag tag, const std::string& tag_string, const TTagParams& params,
                       std::string& replace_text)>
        OnHTMLTag;

    // The document with its tags replaced; the lines of HTMLDoc each end
    // with CR LF. A "<#" without its ">" stays as it is.
    std::string Content();
    // The same for a document given as text.
    std::string ContentFromString(const std::string& document);
};
