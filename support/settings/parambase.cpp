/*
 * Opens or starts an XML document with pugixml and writes values into it as child elements. The
 * constructor picks the current element, which can then be handed to the setters. The integer,
 * double and switch setters only turn their value into text and go through XmlSetText, the one
 * setter that touches the tree. Nothing here writes the document back to disk.
 */
#include "support/settings/parambase.h"

#include "platform/fs/filefind.h"
#include "platform/base/text.h"
#include "support/text/charconv.h"
#include "support/text/strutil.h"

#include <cstdio>

cPARAMBASE2::cPARAMBASE2(const std::u16string& file_name, const std::string& root_name)
{
    std::string name = WideToAnsi(file_name);
    if (!name.empty() && platform::FileExists(name)) {
        pugi::xml_parse_result r =
            doc_.load_file(platform::Cp1253ToUtf8(name).c_str(), pugi::parse_default, pugi::encoding_auto);
        if (!r) {
            load_error_ = r.description();
            return;
        }
        // Default parsing in pugixml drops the declaration and comments, so the first child is the
        // root element.
        current_ = root_name.empty() ? doc_.first_child() : doc_.child(root_name.c_str());
        return;
    }
    const std::string root = root_name.empty() ? "root" : root_name;
    current_ = doc_.append_child(root.c_str());
    // Prepended, since the declaration must stand before the root element already added.
    pugi::xml_node decl = doc_.prepend_child(pugi::node_declaration);
    decl.append_attribute("version") = "1.0";
    decl.append_attribute("encoding") = "UTF-8";
}

void XmlSetText(pugi::xml_node element, const std::string& name, const std::string& value)
{
    if (name.empty())
        return;
    std::string tag = name;
    // An XML name cannot begin with a digit, so "2nd" is stored as "_2nd".
    if (tag[0] >= '0' && tag[0] <= '9')
        tag = "_" + tag;
    std::string utf8;
    if (!CodePageToUtf8(value, platform::CP_GREEK, utf8))
        utf8.clear();
    try {
        bool found = false;
        // Children that repeat the tag all get the value, so none keeps an outdated text.
        for (pugi::xml_node child = element.child(tag.c_str()); child;
             child = child.next_sibling(tag.c_str())) {
            child.text().set(utf8.c_str());
            found = true;
        }
        if (!found)
            element.append_child(tag.c_str()).append_child(pugi::node_pcdata).set_value(utf8.c_str());
    } catch (...) {
        // A setter never reports failure.
    }
}

void XmlSetInt(pugi::xml_node element, const std::string& name, int value)
{
    XmlSetText(element, name, std::to_string(value));
}

void XmlSetDouble(pugi::xml_node element, const std::string& name, double value)
{
    XmlSetText(element, name, FixedText(value));
}

void XmlSetBool(pugi::xml_node element, const std::string& name, bool value)
{
    XmlSetText(element, name, value ? "1" : "0");
}
