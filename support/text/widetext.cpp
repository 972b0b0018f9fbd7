/*
 * Turns an XML node's text into a wide string once, then derives the narrow text, number and flag
 * from it on demand.
 */
#include "support/text/widetext.h"

#include "platform/base/text.h"
#include "support/text/charconv.h"
#include "support/text/strutil.h"

cWIDE::cWIDE(pugi::xml_node node)
{
    if (node)
        text_ = Utf8ToWide(node.child_value());
}

std::string cWIDE::AsAnsi() const
{
    return WideToAnsi(text_);
}

int cWIDE::AsInt(int def) const
{
    // Trimmed first, because StrToIntDef gives the default for a number with a blank after it.
    return StrToIntDef(platform::Trim(AsAnsi()), def);
}

bool cWIDE::AsBool() const
{
    return AsInt(0) != 0;
}
