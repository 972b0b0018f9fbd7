/*
 * Turns SQL with ":name" markers into the "?" form that the driver binds by position, and keeps
 * the values given for the names. The parser yields the new text and the names in order of
 * appearance; Rebuild makes one parameter for each distinct name, the setters fill them, and
 * Values lays them out again, one for each marker. A new statement therefore needs parsing and
 * Rebuild before its values are set, and Values must get the same parse result.
 */
#include "platform/db/dbparams.h"

#include "platform/db/dberror.h"
#include "platform/base/text.h"
#include "platform/base/winerror.h"

namespace platform {

namespace {

// Bytes from 0x80 up count as letters, so names in a national code page such as 1253 work.
bool IsNameChar(unsigned char c)
{
    return (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9') || c == '_' || c >= 0x80;
}

} // namespace

// Values of different kinds are unequal even when their numbers match: Integer 1 is not Float 1.0.
// Two NULLs are equal if their types agree, unlike in SQL. The default case compares the bytes of
// text and binary values.
bool operator==(const TDbValue& a, const TDbValue& b)
{
    if (a.kind != b.kind)
        return false;
    switch (a.kind) {
    case TDbValue::Null:
        return a.null_type == b.null_type;
    case TDbValue::Integer:
        return a.integer == b.integer;
    case TDbValue::Float:
    case TDbValue::DateTime:
        return a.number == b.number;
    default:
        return a.text == b.text;
    }
}

// "a=:id OR b=:id" becomes "a=? OR b=?" with the names id, id. Quoted text and comments are copied
// unchanged, so a colon within them is no marker.
TParsedSql ParseNamedParameters(std::string_view sql)
{
    TParsedSql out;
    out.text.reserve(sql.size());
    const std::size_t n = sql.size();
    std::size_t i = 0;
    // Copies up to and including the closing character; a doubled closing
    // character inside stands for itself.
    auto copy_quoted = [&](char close) {
        out.text += sql[i++];
        while (i < n) {
            const char c = sql[i++];
            out.text += c;
            if (c == close) {
                // In 'it''s' the second quote is followed by another, so both are copied and the
                // text goes on. A quote never closed runs to the end of the input.
                if (i < n && sql[i] == close) {
                    out.text += sql[i++];
                    continue;
                }
                return;
            }
        }
    };
    while (i < n) {
        const char c = sql[i];
        if (c == '\'' || c == '"' || c == '`') {
            copy_quoted(c);
        } else if (c == '[') {
            copy_quoted(']');
        } else if (c == '-' && i + 1 < n && sql[i + 1] == '-') {
            // The line break is left for the next round, which copies it as an ordinary character.
            const std::size_t end = sql.find('\n', i);
            const std::size_t stop = end == std::string_view::npos ? n : end;
            out.text.append(sql.substr(i, stop - i));
            i = stop;
        } else if (c == '/' && i + 1 < n && sql[i + 1] == '*') {
            const std::size_t end = sql.find("*/", i + 2);
            const std::size_t stop = end == std::string_view::npos ? n : end + 2;
            out.text.append(sql.substr(i, stop - i));
            i = stop;
        } else if (c == ':' && i + 1 < n && sql[i + 1] == ':') {
            // A doubled colon is the way to write a single one that is no marker: "::x" gives
            // ":x".
            out.text += ':';
            i += 2;
        } else if (c == ':' && i + 1 < n && IsNameChar(static_cast<unsigned char>(sql[i + 1]))
                   && (i == 0 || !IsNameChar(static_cast<unsigned char>(sql[i - 1])))) {
            // A ":" right after a word ("10:30", "@x:=1") is no marker.
            std::size_t end = i + 1;
            while (end < n && IsNameChar(static_cast<unsigned char>(sql[end])))
                ++end;
            out.names.emplace_back(sql.substr(i + 1, end - i - 1));
            out.text += '?';
            i = end;
        } else {
            out.text += c;
            ++i;
        }
    }
    return out;
}

// --- TParameter ----------------------------------------------------------------

void TParameter::SetString(const std::string& text)
{
    value_ = TDbValue::MakeText(text);
    type_ = ftString;
    assigned_ = true;
}

void TParameter::SetUtf8String(const std::string& utf8)
{
    value_ = TDbValue::MakeUtf8Text(utf8);
    type_ = ftString;
    assigned_ = true;
}

void TParameter::SetInteger(std::int64_t value)
{
    value_ = TDbValue::MakeInteger(value);
    // The type follows the size of the value, by the same limits as BindParameters: 5 is
    // ftInteger, 3000000000 is ftLargeint.
    type_ = (value >= INT32_MIN && value <= INT32_MAX) ? ftInteger : ftLargeint;
    assigned_ = true;
}

void TParameter::SetFloat(double value)
{
    value_ = TDbValue::MakeFloat(value);
    type_ = ftFloat;
    assigned_ = true;
}

void TParameter::SetDateTime(TDateTime value)
{
    value_ = TDbValue::MakeDateTime(value);
    type_ = ftDateTime;
    assigned_ = true;
}

// A NULL counts as an assigned value, so Values accepts it. The type goes along because the driver
// binds a NULL by it.
void TParameter::SetNull(TFieldType type)
{
    value_ = TDbValue::MakeNull(type);
    type_ = type;
    assigned_ = true;
}

void TParameter::SetBlob(std::string bytes)
{
    value_ = TDbValue::MakeBytes(std::move(bytes));
    type_ = ftBlob;
    assigned_ = true;
}

void TParameter::LoadFromStream(const TMemoryStream& stream, TFieldType type)
{
    std::string content = stream.AsString();
    if (type == ftBlob) {
        SetBlob(std::move(content));
    } else {
        SetString(content);
        // SetString has just set ftString, so the memo type must be put back after it. Types other
        // than blob and memo end as ftString.
        type_ = type == ftMemo ? ftMemo : ftString;
    }
}

void TParameter::LoadFromFile(const std::string& file_name, TFieldType type)
{
    TMemoryStream stream;
    if (!stream.LoadFromFile(file_name))
        throw EDatabaseError("Cannot open file \"" + file_name + "\", error " + std::to_string(GetLastError()));
    LoadFromStream(stream, type);
}

// --- TParameters -----------------------------------------------------------------

TParameter* TParameters::FindParam(std::string_view name)
{
    // Names are looked up in upper case, which makes them independent of case. The pointer is good
    // until the next Rebuild.
    const auto it = index_.find(AnsiUpperCase(name));
    return it == index_.end() ? nullptr : items_[it->second].get();
}

TParameter& TParameters::ParamByName(std::string_view name)
{
    if (TParameter* p = FindParam(name))
        return *p;
    throw EDatabaseError("Parameter '" + std::string(name) + "' not found");
}

void TParameters::Rebuild(const TParsedSql& parsed)
{
    items_.clear();
    index_.clear();
    for (const std::string& name : parsed.names) {
        // The index holds the position that the new item is about to take. When the name is known
        // already, emplace changes nothing and no item is added, so :Id and :ID share one
        // parameter, spelled as it first appeared.
        if (index_.emplace(AnsiUpperCase(name), items_.size()).second)
            items_.push_back(std::make_unique<TParameter>(name));
    }
}

std::vector<TDbValue> TParameters::Values(const TParsedSql& parsed)
{
    std::vector<TDbValue> values;
    values.reserve(parsed.names.size());
    for (const std::string& name : parsed.names) {
        TParameter* p = FindParam(name);
        // A parameter nobody set is an error here, before anything is sent, instead of passing
        // silently as NULL.
        if (!p || !p->Assigned())
            throw EDatabaseError("No value given for parameter '" + name + "'");
        // A name used twice gives its value twice, as each "?" needs its own.
        values.push_back(p->Value());
    }
    return values;
}

} // namespace platform
