/*
 * Turns registry keys into REGEDIT4 text and applies such text back to the registry. Export walks
 * a key's tree depth first and appends to one string, which reaches the caller or the file only
 * after the whole walk has succeeded. Import has two passes: Parse turns the text into a list of
 * operations, and once the whole text has been accepted they are applied in file order, each value
 * going to the key opened last before it. Parsing works on single-byte 1253 text, so a UTF-8 file
 * is converted first, line by line.
 */
#include "platform/registry/regedit4.h"

#include <fcntl.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <charconv>
#include <cstdio>
#include <memory>
#include <vector>

#include "platform/base/memstream.h"
#include "platform/base/text.h"

namespace platform {

namespace {

// Whether the bytes are well-formed UTF-8: those that are not come back
// from the round trip as U+FFFD and differ.
bool IsUtf8(std::string_view bytes)
{
    return WideToUtf8(WideFromUtf8(bytes)) == bytes;
}

// unique_ptr calls its deleter for a non-null pointer only, so an empty holder closes nothing.
struct KeyCloser {
    void operator()(RegKey* key) const { RegCloseKey(key); }
};
using KeyHolder = std::unique_ptr<RegKey, KeyCloser>;

// Owns a descriptor and closes it on every way out. A negative number means none, so the result of
// open can be wrapped before it is checked.
class FileDescriptor {
public:
    explicit FileDescriptor(int fd) : fd_(fd) {}
    ~FileDescriptor()
    {
        if (fd_ >= 0)
            ::close(fd_);
    }
    FileDescriptor(const FileDescriptor&) = delete;
    FileDescriptor& operator=(const FileDescriptor&) = delete;
    int get() const { return fd_; }
    // Gives the descriptor up, so that the caller can close it and look at the result; the
    // destructor then has nothing to close.
    int release()
    {
        int fd = fd_;
        fd_ = -1;
        return fd;
    }

private:
    int fd_;
};

// Writes the left side of a value line up to and including "=". An empty name becomes @ or "" as
// the style says, and a value that is really called "@" stays in quotes, which keeps the two
// apart.
void AppendName(std::string& out, std::string_view name, const Regedit4Style& style)
{
    if (name.empty() && style.default_as_at) {
        out += '@';
    } else {
        out += '"';
        out += style.escape_names ? Regedit4Escape(name) : std::string(name);
        out += '"';
    }
    out += '=';
}

// --- Reading ---------------------------------------------------------------

bool IsBlank(char c)
{
    return c == ' ' || c == '\t';
}

std::string_view TrimBlanksLeft(std::string_view s)
{
    while (!s.empty() && IsBlank(s.front()))
        s.remove_prefix(1);
    return s;
}

std::string_view TrimBlanksRight(std::string_view s)
{
    while (!s.empty() && IsBlank(s.back()))
        s.remove_suffix(1);
    return s;
}

// Takes hexadecimal digits only, without sign or "0x", and they must fill the whole of s: "4e24"
// gives 20004, while "4g" fails. The callers allow at most 8 digits, which always fit in 32 bits.
// After a failure value may hold the part read so far.
bool ParseHexNumber(std::string_view s, std::size_t max_digits, std::uint32_t& value)
{
    if (s.empty() || s.size() > max_digits)
        return false;
    const char* end = s.data() + s.size();
    auto [ptr, ec] = std::from_chars(s.data(), end, value, 16);
    return ec == std::errc() && ptr == end;
}

// A quoted string at the start of s (s[0] is the quote): its text with
// \\ and \" undone; pos goes past the closing quote.
bool ParseQuoted(std::string_view s, std::size_t& pos, std::string& text)
{
    text.clear();
    // pos is the caller's variable and is left just past the closing quote, so the caller can go
    // on from there or check that nothing follows.
    for (pos = 1; pos < s.size(); ++pos) {
        char c = s[pos];
        if (c == '"') {
            ++pos;
            return true;
        }
        // A backslash before any other character is ordinary text: both a\\b and a\b read as a\b.
        // Taking the second character here keeps an escaped quote from ending the string.
        if (c == '\\' && pos + 1 < s.size() && (s[pos + 1] == '\\' || s[pos + 1] == '"'))
            c = s[++pos];
        text += c;
    }
    return false;
}

// Reads two-digit bytes parted by commas, with blanks allowed around each. Empty data is valid and
// gives no bytes, "01,02," gives two, and "01,,02" is refused.
bool ParseHexBytes(std::string_view s, std::string& bytes)
{
    bytes.clear();
    s = TrimBlanksRight(TrimBlanksLeft(s));
    if (s.empty())
        return true;
    std::size_t start = 0;
    for (;;) {
        std::size_t comma = s.find(',', start);
        std::string_view item =
            TrimBlanksRight(TrimBlanksLeft(s.substr(start, comma == std::string_view::npos
                                                               ? std::string_view::npos
                                                               : comma - start)));
        if (item.empty()) {
            // Only a comma that ends the data may have nothing after it.
            return comma == std::string_view::npos && start > 0;
        }
        std::uint32_t b = 0;
        if (!ParseHexNumber(item, 2, b))
            return false;
        bytes += static_cast<char>(b);
        if (comma == std::string_view::npos)
            return true;
        start = comma + 1;
        // A comma at the very end closes the data; without this check the next round would look
        // for an item past it.
        if (start == s.size())
            return true;
    }
}

enum class OpKind { Key, DeleteKey, SetValue, DeleteValue };

// One parsed step of an import. Key operations use root and path, value operations use name, type
// and data; a value operation does not name its key, so the order of the list is part of its
// meaning.
struct ImportOp {
    ImportOp(OpKind k, std::size_t l) : kind(k), line(l) {}
    OpKind kind;
    // Counted from 1; for hex data that runs over several lines it is the line where the value
    // starts.
    std::size_t line;
    HKEY root = nullptr;
    std::string path; // keys
    std::string name; // values
    DWORD type = REG_NONE;
    std::string data; // 1253 form
};

std::string LineError(std::size_t line, const std::string& what)
{
    return "line " + std::to_string(line) + ": " + what;
}

// Checks the whole text without touching the registry. On an error ops may already hold the
// operations of earlier lines, so the caller must drop them.
DWORD Parse(std::string_view text, std::vector<ImportOp>& ops, std::string& error)
{
    std::vector<std::string_view> lines;
    for (std::size_t start = 0; start < text.size();) {
        std::size_t nl = text.find('\n', start);
        std::string_view line = text.substr(start, nl == std::string_view::npos
                                                       ? std::string_view::npos
                                                       : nl - start);
        // With the CR gone here, CR LF and plain LF files look the same to the rest of the parser.
        if (!line.empty() && line.back() == '\r')
            line.remove_suffix(1);
        lines.push_back(line);
        if (nl == std::string_view::npos)
            break;
        // When the text ends with a line feed, start now equals its size and the loop stops, so no
        // extra empty line is added.
        start = nl + 1;
    }
    // Blanks after the signature are accepted, blanks before it are not.
    if (lines.empty() || TrimBlanksRight(lines[0]) != "REGEDIT4") {
        error = "not a REGEDIT4 file";
        return ERROR_INVALID_DATA;
    }

    bool in_key = false;
    // While set, value lines are still checked in full but produce no operations.
    bool key_deleted = false;
    for (std::size_t i = 1; i < lines.size(); ++i) {
        const std::size_t line_no = i + 1;
        std::string_view line = TrimBlanksLeft(lines[i]);
        if (line.empty() || line.front() == ';')
            continue;

        if (line.front() == '[') {
            // The last "]" closes the line, so a key name may itself contain one: "[HKLM\a]b]"
            // names the key a]b.
            std::size_t close = line.rfind(']');
            if (close == std::string_view::npos || !TrimBlanksRight(line.substr(close + 1)).empty()) {
                error = LineError(line_no, "a key line must end with \"]\"");
                return ERROR_INVALID_DATA;
            }
            // Drops both brackets: in "[HKLM\x]" close is 7, and the 6 characters from index 1 are
            // "HKLM\x".
            std::string_view full = line.substr(1, close - 1);
            ImportOp op(OpKind::Key, line_no);
            if (!full.empty() && full.front() == '-') {
                op.kind = OpKind::DeleteKey;
                full.remove_prefix(1);
            }
            if (!RegSplitKeyName(full, &op.root, &op.path)) {
                error = LineError(line_no, "unknown root key in \"" + std::string(full) + "\"");
                return ERROR_INVALID_DATA;
            }
            in_key = true;
            key_deleted = op.kind == OpKind::DeleteKey;
            ops.push_back(std::move(op));
            continue;
        }

        if (line.front() != '"' && line.front() != '@') {
            error = LineError(line_no, "neither a key nor a value");
            return ERROR_INVALID_DATA;
        }
        if (!in_key) {
            error = LineError(line_no, "a value before the first key");
            return ERROR_INVALID_DATA;
        }
        ImportOp op(OpKind::SetValue, line_no);
        // Already right for "@", which is one character long; for a quoted name ParseQuoted sets
        // it.
        std::size_t pos = 1;
        if (line.front() == '"' && !ParseQuoted(line, pos, op.name)) {
            error = LineError(line_no, "unterminated value name");
            return ERROR_INVALID_DATA;
        }
        std::string_view rest = TrimBlanksLeft(line.substr(pos));
        if (rest.empty() || rest.front() != '=') {
            error = LineError(line_no, "\"=\" expected after the value name");
            return ERROR_INVALID_DATA;
        }
        rest = TrimBlanksRight(TrimBlanksLeft(rest.substr(1)));

        if (rest == "-") {
            op.kind = OpKind::DeleteValue;
        } else if (!rest.empty() && rest.front() == '"') {
            std::size_t end = 0;
            // The closing quote must be the last character, so text after it is an error rather
            // than being dropped.
            if (!ParseQuoted(rest, end, op.data) || end != rest.size()) {
                error = LineError(line_no, "bad string data");
                return ERROR_INVALID_DATA;
            }
            op.type = REG_SZ;
            // The ending NUL is part of REG_SZ data; Regedit4Value takes it off again on export.
            op.data += '\0';
        } else if (rest.substr(0, 6) == "dword:") {
            std::uint32_t v = 0;
            if (!ParseHexNumber(rest.substr(6), 8, v)) {
                error = LineError(line_no, "bad dword data");
                return ERROR_INVALID_DATA;
            }
            op.type = REG_DWORD;
            // Stored lowest byte first: dword:00004e24 becomes 24 4e 00 00.
            for (int b = 0; b < 4; ++b)
                op.data += static_cast<char>((v >> (8 * b)) & 0xFF);
        } else if (rest.substr(0, 3) == "hex") {
            std::size_t colon = rest.find(':');
            // The part between "hex" and the colon: empty for "hex:", which keeps REG_BINARY, and
            // "(b)" for "hex(b):", which gives type 11.
            std::string_view kind = rest.substr(3, colon == std::string_view::npos ? 0 : colon - 3);
            std::uint32_t type = REG_BINARY;
            if (colon == std::string_view::npos ||
                (!kind.empty() &&
                 (kind.size() < 3 || kind.front() != '(' || kind.back() != ')' ||
                  !ParseHexNumber(kind.substr(1, kind.size() - 2), 8, type)))) {
                error = LineError(line_no, "bad hex type");
                return ERROR_INVALID_DATA;
            }
            // Continuation lines: a line ending in "\" goes on in the next.
            std::string hex(rest.substr(colon + 1));
            // Each round drops the backslash and joins the next line without its blanks: "01,\"
            // and "  02" become "01,02". Advancing i here also keeps the outer loop from reading
            // the joined lines as values. A backslash on the last line of the text stays and makes
            // the data invalid.
            while (!hex.empty() && hex.back() == '\\' && i + 1 < lines.size()) {
                hex.pop_back();
                hex += TrimBlanksRight(TrimBlanksLeft(lines[++i]));
            }
            if (!ParseHexBytes(hex, op.data)) {
                error = LineError(line_no, "bad hex data");
                return ERROR_INVALID_DATA;
            }
            op.type = type;
        } else {
            error = LineError(line_no, "unknown value data");
            return ERROR_INVALID_DATA;
        }
        // Values of a deleted key have nowhere to go, as with regedit.
        if (!key_deleted)
            ops.push_back(std::move(op));
    }
    return ERROR_SUCCESS;
}

// Appends the section of one key, then those of its subkeys. top marks the key the caller asked
// for: only its failure to open is reported, a subkey that cannot be opened is left out.
DWORD ExportTree(HKEY root, std::string_view path, std::string& out, bool top)
{
    HKEY opened = nullptr;
    DWORD err = RegOpenKeyEx(root, path, KEY_READ, &opened);
    if (err != ERROR_SUCCESS)
        return top ? err : ERROR_SUCCESS; // a subkey deleted meanwhile
    KeyHolder key(opened);
    out += Regedit4KeyLines(root, path);

    std::string name;
    for (DWORD i = 0; (err = RegEnumValue(key.get(), i, name)) == ERROR_SUCCESS; ++i) {
        DWORD type = REG_NONE;
        std::string data;
        // A value deleted since its name was listed cannot be read any more and is skipped.
        if (RegQueryValueData(key.get(), name, &type, &data) == ERROR_SUCCESS)
            Regedit4Value(out, name, type, data);
    }
    if (err != ERROR_NO_MORE_ITEMS)
        return err;

    // The names are collected first so that the handle can be closed before the recursion; the
    // walk then holds one open key at a time, however deep the tree is.
    std::vector<std::string> subkeys;
    for (DWORD i = 0; (err = RegEnumKeyEx(key.get(), i, name)) == ERROR_SUCCESS; ++i)
        subkeys.push_back(name);
    if (err != ERROR_NO_MORE_ITEMS)
        return err;
    key.reset();
    for (const auto& sub : subkeys) {
        // Paths stay relative to the root key: "" and "Software" give "Software", which with
        // "Orvik" gives "Software\Orvik".
        std::string child = path.empty() ? sub : std::string(path) + "\\" + sub;
        if (DWORD e = ExportTree(root, child, out, false))
            return e;
    }
    return ERROR_SUCCESS;
}

} // namespace

// --- Writing ---------------------------------------------------------------

std::string Regedit4Escape(std::string_view text)
{
    std::string out;
    out.reserve(text.size());
    for (char c : text) {
        // In a single pass the added backslashes are not looked at again: c:\"x becomes c:\\\"x.
        if (c == '\\' || c == '"')
            out += '\\';
        out += c;
    }
    return out;
}

std::string Regedit4KeyLines(HKEY root, std::string_view path)
{
    const char* root_name = RegRootKeyName(root);
    std::string out = "\r\n[";
    out += root_name ? root_name : "";
    if (!path.empty()) {
        out += '\\';
        out += path;
    }
    out += "]\r\n";
    return out;
}

void Regedit4StringValue(std::string& out, std::string_view name, std::string_view text,
                         const Regedit4Style& style)
{
    AppendName(out, name, style);
    out += '"';
    out += Regedit4Escape(text);
    out += "\"\r\n";
}

void Regedit4DwordValue(std::string& out, std::string_view name, std::uint32_t value,
                        const Regedit4Style& style)
{
    AppendName(out, name, style);
    // "dword:" and eight digits take 14 characters, which with the NUL fit.
    char buf[16];
    std::snprintf(buf, sizeof buf, "dword:%08x", value);
    out += buf;
    out += "\r\n";
}

void Regedit4HexValue(std::string& out, std::string_view name, DWORD type,
                      std::string_view bytes, const Regedit4Style& style)
{
    AppendName(out, name, style);
    char buf[24];
    if (type == REG_BINARY)
        out += "hex:";
    else {
        std::snprintf(buf, sizeof buf, "hex(%x):", static_cast<unsigned>(type));
        out += buf;
    }
    std::size_t on_line = 0;
    for (std::size_t i = 0; i < bytes.size(); ++i) {
        // Through unsigned char, since a negative char would be widened and byte E1 printed as
        // ffffffe1.
        std::snprintf(buf, sizeof buf, "%02x", static_cast<unsigned char>(bytes[i]));
        out += buf;
        ++on_line;
        // Leaves before the comma, so the data ends with a digit. For the same reason exactly 20
        // bytes stay on one line, while a 21st opens a second.
        if (i + 1 == bytes.size())
            break;
        out += ',';
        if (on_line == kRegedit4HexBytesPerLine) {
            out += "\\\r\n  ";
            on_line = 0;
        }
    }
    out += "\r\n";
}

void Regedit4Value(std::string& out, std::string_view name, DWORD type, std::string_view data,
                   const Regedit4Style& style)
{
    if (type == REG_SZ) {
        std::string_view text = data;
        // A quoted line implies one ending NUL, so only one is removed. With two of them the
        // search below still finds a NUL, and the value goes out as hex with both kept.
        if (!text.empty() && text.back() == '\0')
            text.remove_suffix(1);
        // The length is given because the set starts with a NUL, which would otherwise end the
        // literal at once.
        if (text.find_first_of(std::string_view("\0\r\n", 3)) == std::string_view::npos)
            return Regedit4StringValue(out, name, text, style);
    } else if (type == REG_DWORD && data.size() == 4) {
        std::uint32_t v = 0;
        // Puts the little-endian bytes together from the highest down: 24 4e 00 00 gives 00004e24.
        for (int i = 3; i >= 0; --i)
            v = (v << 8) | static_cast<unsigned char>(data[i]);
        return Regedit4DwordValue(out, name, v, style);
    }
    Regedit4HexValue(out, name, type, data, style);
}

DWORD Regedit4ExportKey(HKEY root, std::string_view path, std::string& text)
{
    if (!RegRootKeyName(root))
        return ERROR_INVALID_HANDLE;
    // Built aside, so that text keeps its old content when the walk fails.
    std::string out(kRegedit4Header);
    if (DWORD err = ExportTree(root, path, out, true))
        return err;
    out += "\r\n";
    text = std::move(out);
    return ERROR_SUCCESS;
}

DWORD Regedit4ExportFile(HKEY root, std::string_view path, const std::string& file)
{
    std::string text;
    // The export is complete before the file is opened with O_TRUNC, so a missing key or a failing
    // read leaves an existing file as it was.
    if (DWORD err = Regedit4ExportKey(root, path, text))
        return err;
    // Settings may hold connection strings with passwords: the copy gets
    // the hives' own mode, not a world-readable one.
    FileDescriptor fd(
        ::open(Cp1253ToUtf8(file).c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0660));
    if (fd.get() < 0)
        return WinErrorFromErrno(errno);
    std::size_t done = 0;
    // write may take only part of the data; done moves on by what was taken, and an interrupted
    // call is simply repeated.
    while (done < text.size()) {
        ssize_t n = ::write(fd.get(), text.data() + done, text.size() - done);
        if (n < 0) {
            if (errno == EINTR)
                continue;
            return WinErrorFromErrno(errno);
        }
        done += static_cast<std::size_t>(n);
    }
    // Closed by hand because close can still report a write error. release comes first, so that
    // the destructor does not close the same number a second time.
    if (::close(fd.release()) != 0)
        return WinErrorFromErrno(errno);
    return ERROR_SUCCESS;
}

// --- Reading ---------------------------------------------------------------

DWORD Regedit4Import(std::string_view text, std::string* error)
{
    std::string message;
    std::vector<ImportOp> ops;
    DWORD err = Parse(text, ops, message);
    if (err != ERROR_SUCCESS) {
        if (error)
            *error = message;
        return err;
    }

    // The key that value operations apply to. It is open whenever one arrives: Parse refuses
    // values before the first key and drops those of a deleted key, and a key that cannot be
    // created ends the import.
    KeyHolder key;
    // The operations are not grouped here: what was applied before a failure stays, unless the
    // caller holds a RegTransaction on the hive.
    for (const ImportOp& op : ops) {
        switch (op.kind) {
        case OpKind::Key: {
            key.reset();
            HKEY opened = nullptr;
            err = RegCreateKeyEx(op.root, op.path, KEY_ALL_ACCESS, &opened);
            if (err != ERROR_SUCCESS)
                message = "cannot create key \"" + op.path + "\"";
            key.reset(opened);
            break;
        }
        case OpKind::DeleteKey:
            key.reset();
            err = RegDeleteTree(op.root, op.path);
            // A key that is already gone is what the line asks for; so the same file can be
            // imported twice. Missing values are treated alike below.
            if (err == ERROR_FILE_NOT_FOUND)
                err = ERROR_SUCCESS;
            if (err != ERROR_SUCCESS)
                message = "cannot delete key \"" + op.path + "\"";
            break;
        case OpKind::SetValue:
            err = RegSetValueEx(key.get(), op.name, op.type,
                                reinterpret_cast<const BYTE*>(op.data.data()),
                                static_cast<DWORD>(op.data.size()));
            if (err != ERROR_SUCCESS)
                message = "cannot set value \"" + op.name + "\"";
            break;
        case OpKind::DeleteValue:
            err = RegDeleteValue(key.get(), op.name);
            if (err == ERROR_FILE_NOT_FOUND)
                err = ERROR_SUCCESS;
            if (err != ERROR_SUCCESS)
                message = "cannot delete value \"" + op.name + "\"";
            break;
        }
        if (err != ERROR_SUCCESS) {
            if (error)
                *error = LineError(op.line, message + ": " + ErrorText(err));
            return err;
        }
    }
    return ERROR_SUCCESS;
}

DWORD Regedit4ImportFile(const std::string& file, std::string* error)
{
    TMemoryStream stream;
    if (!stream.LoadFromFile(file)) {
        DWORD err = GetLastError();
        if (error)
            *error = ErrorText(err);
        return err;
    }
    std::string_view text(stream.Memory(), static_cast<std::size_t>(stream.Size()));
    constexpr std::string_view kUtf8Bom = "\xEF\xBB\xBF";
    const bool bom = text.substr(0, kUtf8Bom.size()) == kUtf8Bom;
    if (bom)
        text.remove_prefix(kUtf8Bom.size());
    const bool high = std::any_of(text.begin(), text.end(), [](char c) { return (c & 0x80) != 0; });
    // Bytes below 128 mean the same in both encodings, so such text needs no conversion. Text with
    // a byte order mark and a high byte goes on below even if it is malformed, and the bad line is
    // reported there.
    if (!high || (!bom && !IsUtf8(text)))
        return Regedit4Import(text, error);
    // UTF-8: line by line, so that a character 1253 lacks is told by its line.
    std::string text1253;
    std::size_t line_no = 1;
    // With "a\nb" at takes the values 0, 2 and 4 and the loop ends; "<=" also lets an empty last
    // line through, which adds nothing.
    for (std::size_t at = 0; at <= text.size(); ++line_no) {
        std::size_t end = text.find('\n', at);
        if (end == std::string_view::npos)
            end = text.size();
        std::string line;
        if (!Utf8ToCp1253Exact(text.substr(at, end - at), line)) {
            if (error)
                *error = "line " + std::to_string(line_no) + ": " +
                         (IsUtf8(text.substr(at, end - at)) ? "a character that code page 1253 lacks"
                                                            : "not UTF-8 after the UTF-8 byte order mark");
            return ERROR_INVALID_DATA;
        }
        text1253 += line;
        // Line feeds are put back one for one, so the line numbers Parse reports match those of
        // the file.
        if (end < text.size())
            text1253 += '\n';
        at = end + 1;
    }
    return Regedit4Import(text1253, error);
}

} // namespace platform
