// Log streams and small text helpers.
//
// A log line is built in a std::ostringstream that begins with a CLR label
// (class and method name): `os << CLR("cCLASS::Method") << "text " << n;`
// gives "cCLASS::Method: text 5", which goes to cENVIRON::LogMessage.
#pragma once

#include <cstdint>
#include <sstream>
#include <string>

// The label of a log stream; empty for a null pointer.
class CLR {
public:
    explicit CLR(const char* label) : Label(label ? label : "") {}
    std::string Label;
};

// Replaces the whole text of the stream by the label and, when the label is
// not empty, ": ".
std::ostringstream& operator<<(std::ostringstream& os, const CLR& label);
// Appends the text; a null pointer appends nothing.
std::ostringstream& operator<<(std::ostringstream& os, const char* text);
// Appends wide text converted to 1253; a null pointer appends nothing.
std::ostringstream& operator<<(std::ostringstream& os, const char16_t* text);
std::ostringstream& operator<<(std::ostringstream& os, const std::u16string& text);
std::ostringstream& operator<<(std::ostringstream& os, const std::string& text);
// Numbers use the stream's own insertion, which writes int32 as "%d" and
// uint32 as "%u" (overloads here would make other numbers ambiguous).

// "%d".
std::string IntToStdString(std::int32_t number);
// A floating-point number for a log line, as "%lf" writes it (six
// decimals, the classic locale): `os << DoubleToLogText(day)`.
std::string DoubleToLogText(double number);
// count characters from position pos (counted from 1; below 1 counts as 1),
// or up to the end.
std::u16string WideSubString(const std::u16string& text, int pos, int count);
// Without leading and trailing blanks, tabs, line feeds, carriage returns,
// form feeds and vertical tabs.
std::u16string WideTrim(const std::u16string& text);
// Copies a file given by wide names; true on success.
bool CopyWideFile(const std::u16string& source, const std::u16string& target, bool fail_if_exists);

// When filter is not empty, compiles it (with the program's character
// tables) and matches it once against the value: a non-empty match replaces
// the value. An expression that does not compile leaves the value.
void ApplyRegexFilterText(std::string* value, const std::string& filter);

// The same with a form object's property map and its "Regex_Filter".
template <class PropertyMap>
void ApplyRegexFilter(std::string* value, const PropertyMap& properties)
{
    if (!value)
        return;
    auto it = properties.find("Regex_Filter");
    if (it != properties.end())
        ApplyRegexFilterText(value, it->second);
}
