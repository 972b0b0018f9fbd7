// Values, named parameters and the statement texts that carry them.
//
// The system writes its statements with named markers (":NAME"), as ADO
// takes them; ODBC takes positional markers ("?"). ParseNamedParameters
// turns the one into the other; a TParameters holds one value per distinct
// name and gives each marker the value of its name.
#pragma once

#include "platform/base/memstream.h"
#include "platform/base/time.h"

#include <cstdint>
#include <memory>
#include <string>
#include <string_view>
#include <unordered_map>
#include <vector>

namespace platform {

// The data types of fields and parameters, named as the class library
// names them.
enum TFieldType {
    ftUnknown,
    ftString,   // text (code page 1253)
    ftInteger,  // up to 32 bits
    ftLargeint, // 64 bits
    ftFloat,
    ftDateTime,
    ftMemo,     // long text
    ftBlob,     // bytes
};

// One value as it travels to and from the server. Text is code page 1253
// unless the kind says UTF-8; bytes travel unchanged.
struct TDbValue {
    enum Kind { Null, Integer, Float, DateTime, Text, Utf8Text, Bytes };
    Kind kind = Null;
    // For Null: the type the server is told (text, number or bytes).
    TFieldType null_type = ftString;
    std::int64_t integer = 0;
    double number = 0; // Float, and the TDateTime of DateTime
    std::string text;  // Text, Utf8Text, Bytes

    static TDbValue MakeNull(TFieldType type = ftString)
    {
        TDbValue v;
        v.null_type = type;
        return v;
    }
    static TDbValue MakeInteger(std::int64_t i)
    {
        TDbValue v;
        v.kind = Integer;
        v.integer = i;
        return v;
    }
    static TDbValue MakeFloat(double d)
    {
        TDbValue v;
        v.kind = Float;
        v.number = d;
        return v;
    }
    static TDbValue MakeDateTime(TDateTime dt)
    {
        TDbValue v;
        v.kind = DateTime;
        v.number = dt;
        return v;
    }
    static TDbValue MakeText(std::string s)
    {
        TDbValue v;
        v.kind = Text;
        v.text = std::move(s);
        return v;
    }
    static TDbValue MakeUtf8Text(std::string s)
    {
        TDbValue v;
        v.kind = Utf8Text;
        v.text = std::move(s);
        return v;
    }
    static TDbValue MakeBytes(std::string b)
    {
        TDbValue v;
        v.kind = Bytes;
        v.text = std::move(b);
        return v;
    }
};

bool operator==(const TDbValue& a, const TDbValue& b);

// A statement with named markers, rewritten for ODBC.
struct TParsedSql {
    std::string text;               // ":NAME" replaced by "?"
    std::vector<std::string> names; // the name of each "?", in order
};

// Finds the ":NAME" markers (a name is letters of code page 1253, digits
// and "_") and replaces each by "?". Left as they are: text in single or
// double quotes (date and time literals among them), names in back quotes
// or square brackets, comments ("-- ..." to the end of the line and
// "/* ... */"), T-SQL "@variables", a ":" right after a word ("10:30") and
// a ":" not followed by a name character. "::" stands for one ":".
TParsedSql ParseNamedParameters(std::string_view sql);

// One named parameter with its value. A parameter that was never given a
// value cannot be sent.
class TParameter {
public:
    explicit TParameter(std::string name) : name_(std::move(name)) {}

    const std::string& Name() const { return name_; }
    bool Assigned() const { return assigned_; }
    const TDbValue& Value() const { return value_; }
    TFieldType DataType() const { return type_; }

    // Text in code page 1253; the server receives it as Unicode.
    void SetString(const std::string& text);
    // Text already in UTF-8 (the word index of a database whose words are
    // kept in UTF-8); the server receives the characters it spells.
    void SetUtf8String(const std::string& utf8);
    void SetInteger(std::int64_t value);
    void SetFloat(double value);
    void SetDateTime(TDateTime value);
    // NULL, sent as a value of the given type.
    void SetNull(TFieldType type = ftString);
    // Bytes, sent unchanged (a blob).
    void SetBlob(std::string bytes);
    // The file's content as ftBlob (bytes) or ftString/ftMemo (1253 text).
    // Throws EDatabaseError when the file cannot be read.
    void LoadFromFile(const std::string& file_name, TFieldType type);
    // The whole stream's content, as LoadFromFile.
    void LoadFromStream(const TMemoryStream& stream, TFieldType type);

private:
    std::string name_;
    TDbValue value_;
    TFieldType type_ = ftUnknown;
    bool assigned_ = false;
};

// The parameters of one statement, one per distinct name (names compared
// without case), in the order of their first marker.
class TParameters {
public:
    int Count() const { return static_cast<int>(items_.size()); }
    TParameter& operator[](int index) { return *items_.at(static_cast<std::size_t>(index)); }
    // Throws EDatabaseError "Parameter 'NAME' not found".
    TParameter& ParamByName(std::string_view name);
    TParameter* FindParam(std::string_view name);
    // Removes every parameter.
    void Clear()
    {
        items_.clear();
        index_.clear();
    }
    // Makes the parameters of a parsed statement anew (no values).
    void Rebuild(const TParsedSql& parsed);
    // The value of each marker of the statement, in marker order. Throws
    // EDatabaseError "No value given for parameter 'NAME'".
    std::vector<TDbValue> Values(const TParsedSql& parsed);

private:
    std::vector<std::unique_ptr<TParameter>> items_;
    // Upper-cased name -> position in items_: statements of many rows carry
    // thousands of parameters, each looked up by name.
    std::unordered_map<std::string, std::size_t> index_;
};

} // namespace platform
