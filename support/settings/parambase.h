// Settings kept in small XML files: one document with a current element,
// read through cWIDE and written with the XmlSet* setters.
#pragma once

#include <pugixml.hpp>
#include <string>

class cPARAMBASE2 {
public:
    // Loads the file when it exists, else starts a new document whose root
    // element is named root_name ("root" when empty). Never fails: a null
    // Current() means the file cannot be used, and LoadError() says why.
    cPARAMBASE2(const std::u16string& file_name, const std::string& root_name);
    cPARAMBASE2(const cPARAMBASE2&) = delete;
    cPARAMBASE2& operator=(const cPARAMBASE2&) = delete;

    pugi::xml_document& Document() { return doc_; }
    pugi::xml_node Current() const { return current_; }
    const std::string& LoadError() const { return load_error_; }

private:
    pugi::xml_document doc_;
    pugi::xml_node current_;
    std::string load_error_;
};

// Values are child elements named after the value; text is 1253.
void XmlSetText(pugi::xml_node element, const std::string& name, const std::string& value);
void XmlSetInt(pugi::xml_node element, const std::string& name, int value);
void XmlSetDouble(pugi::xml_node element, const std::string& name, double value);
void XmlSetBool(pugi::xml_node element, const std::string& name, bool value);
