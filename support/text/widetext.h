// The text of an XML element held as a wide string and read as text,
// number or flag.
#pragma once

#include <pugixml.hpp>
#include <string>

class cWIDE {
public:
    cWIDE() = default;
    explicit cWIDE(pugi::xml_node node);

    const std::u16string& Wide() const { return text_; }
    std::string AsAnsi() const;
    int AsInt(int def) const;
    bool AsBool() const;

private:
    std::u16string text_;
};
