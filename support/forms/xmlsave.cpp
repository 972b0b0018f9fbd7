#include "support/forms/xmlsave.h"

#include "platform/base/text.h"
#include "platform/fs/filefind.h"
#include "platform/fs/fileops.h"
#include "platform/fs/privatefile.h"
#include "platform/base/winerror.h"

#include "support/text/strutil.h"

#include <algorithm>
#include <charconv>
#include <cmath>
#include <vector>

namespace {

// A value for a message: the shortest text that reads back as it.
std::string ShortestText(double value)
{
    char text[32];
    const auto written = std::to_chars(text, text + sizeof text, value);
    return std::string(text, written.ptr);
}

bool IsNameStart(unsigned char c)
{
    return (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || c == '_' || c == ':' || c >= 0x80;
}

bool IsNameChar(unsigned char c)
{
    return IsNameStart(c) || (c >= '0' && c <= '9') || c == '-' || c == '.';
}

// Whether the property name is written as it is stored and parses as an
// attribute name (bytes from 128 on are kept: names read from a file are
// stored as the file spelled them).
bool IsXmlName(const std::string& name)
{
    if (name.empty() || !IsNameStart(static_cast<unsigned char>(name[0])))
        return false;
    return std::all_of(name.begin(), name.end(), [](char c) { return IsNameChar(static_cast<unsigned char>(c)); });
}

bool HoldsForbiddenControl(const std::string& value)
{
    return std::any_of(value.begin(), value.end(), [](char ch) {
        const auto c = static_cast<unsigned char>(ch);
        return c < 32 && c != '\t' && c != '\r' && c != '\n';
    });
}

void AppendEscaped(std::string& out, const std::string& utf8)
{
    for (char c : utf8) {
        switch (c) {
        case '"': out += "&quot;"; break;
        case '&': out += "&amp;"; break;
        case '<': out += "&lt;"; break;
        case '>': out += "&gt;"; break;
        default: out += c;
        }
    }
}

std::string FileNamePart(const std::string& path, std::size_t& start)
{
    const std::size_t slash = path.find_last_of("/\\");
    start = slash == std::string::npos ? 0 : slash + 1;
    return path.substr(start);
}

} // namespace

std::optional<std::string> Fixed6(double value)
{
    if (!std::isfinite(value))
        return std::nullopt;
    std::string text = FixedText(value, 6);
    if (text.size() > kFormNumberChars)
        return std::nullopt;
    return text;
}

bool FormatXmlForm(const cXMLPAGEDATA& page, const PageTransform& transform, std::string& text, std::string& error)
{
    // Sequence order; should two objects share a Sequence, both are kept,
    // in list order.
    std::vector<const cOBJECT*> order;
    for (const auto& o : page.Objects())
        order.push_back(&o);
    std::stable_sort(order.begin(), order.end(),
                     [](const cOBJECT* a, const cOBJECT* b) { return a->Sequence < b->Sequence; });

    const std::optional<std::string> cpi = Fixed6(transform.cpi);
    const std::optional<std::string> lpi = Fixed6(transform.lpi);
    if (!cpi || !lpi) {
        error = std::string("The grid's ") + (cpi ? "lines" : "characters") + " per inch (" +
                ShortestText(cpi ? transform.lpi : transform.cpi) + ") is more than a form file can hold";
        return false;
    }
    std::string out = "<?xml version=\"1.0\" encoding=\"utf-8\" ?>\n<orvik>\n";
    out += "<Transformation cpi=\"" + *cpi + "\" lpi=\"" + *lpi +
           "\" marginLeft=\"" + std::to_string(transform.marginLeft) + "\" marginTop=\"" +
           std::to_string(transform.marginTop) + "\"/>\n";
    for (const cOBJECT* o : order) {
        if (o->Kind >= OBJ_OTHER)
            continue;
        out += "<" + ObjectKindName(o->Kind);
        for (const auto& [name, value] : o->Properties) {
            if (value.empty())
                continue;
            if (!IsXmlName(name)) {
                error = "Object " + std::to_string(o->Id) + ": \"" + name + "\" cannot be a property name";
                return false;
            }
            if (HoldsForbiddenControl(value)) {
                error = "Object " + std::to_string(o->Id) + ": the value of " + name +
                        " holds a control character that an XML file cannot hold";
                return false;
            }
            out += " " + name + "=\"";
            AppendEscaped(out, platform::Cp1253ToUtf8(value));
            out += "\"";
        }
        out += "/>\n";
    }
    out += "</orvik>\n";
    text = std::move(out);
    return true;
}

bool WriteXmlForm(const std::string& path, const cXMLPAGEDATA& page, const PageTransform& transform,
                  std::string& error)
{
    std::string text;
    if (!FormatXmlForm(page, transform, text, error))
        return false;
    if (const platform::DWORD err = platform::ReplaceFileBytes(path, text)) {
        error = "Cannot write " + path + ": " + platform::ErrorText(err);
        return false;
    }
    return true;
}

namespace {

// The n-th backup name of a form file; empty when its name has no ".".
std::string BackupName(const std::string& path, unsigned n)
{
    std::size_t start = 0;
    const std::string name = FileNamePart(path, start);
    const std::size_t dot = name.rfind('.');
    if (dot == std::string::npos)
        return {};
    return path.substr(0, start + dot) + "." + std::to_string(n) + ".xml";
}

} // namespace

std::string XmlBackupName(const std::string& path)
{
    for (unsigned n = 1;; ++n) {
        std::string candidate = BackupName(path, n);
        if (candidate.empty() || !platform::FileExists(candidate))
            return candidate;
    }
}

platform::DWORD MakeXmlBackup(const std::string& path)
{
    if (BackupName(path, 1).empty())
        return 0;
    // The copy is made with an exclusive create: a name that something
    // other than a file holds (a link planted there, a folder) is passed
    // over for the next one, never written through.
    for (unsigned n = 1;; ++n) {
        const std::string candidate = BackupName(path, n);
        if (platform::FileExists(candidate))
            continue;
        const platform::DWORD err = platform::CopyFile(path, candidate, true);
        if (err != platform::ERROR_FILE_EXISTS)
            return err;
    }
}
