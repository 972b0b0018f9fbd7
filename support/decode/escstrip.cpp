#include "support/decode/escstrip.h"

#include "support/text/charconv.h"
#include "support/decode/codepage.h"
#include "support/decode/esccontrol.h"
#include "support/decode/escremoval.h"
#include "support/decode/filebytes.h"

#include "platform/base/text.h"
#include "platform/fs/file.h"
#include "platform/fs/filefind.h"
#include "platform/fs/fileops.h"
#include "platform/fs/folders.h"
#include "platform/proc/sysinfo.h"

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstring>
#include <memory>
#include <stdexcept>

namespace {

// The filter parks line ends under this text while it works on the control
// bytes.
constexpr std::string_view kPlaceholder = "~$~~!!@@";

// Control bytes of the data's code, with the line end and the placeholder
// text written in it.
struct ControlBytes : EscControlBytes {
    std::string line_end; // CR LF
    std::string placeholder;

    explicit ControlBytes(unsigned char type)
        : EscControlBytes(type), line_end{static_cast<char>(cr), static_cast<char>(lf)}, placeholder(kPlaceholder)
    {
        if (type == ENC_EBCDIC875 || type == ENC_TRANSLIT)
            ConvertFromWindows(placeholder, type);
    }
};

// ReplaceAll in place; leaves the string alone when old does not occur.
void ReplaceIn(std::string& s, std::string_view old, std::string_view new_text)
{
    if (old.empty())
        return;
    std::size_t p = s.find(old);
    if (p == std::string::npos)
        return;
    std::string out;
    out.reserve(new_text.size() > old.size() ? s.size() + s.size() / old.size() * (new_text.size() - old.size())
                                             : s.size());
    std::size_t last = 0;
    while (p != std::string::npos) {
        out.append(s, last, p - last);
        out.append(new_text);
        last = p + old.size();
        p = s.find(old, last);
    }
    out.append(s, last, std::string::npos);
    s.swap(out);
}

// Marking mode: one rule over the whole data. stretch(p) gives the number
// of bytes the occurrence at p takes (0: it stays, the search goes on from
// p + 1); they are overwritten by the marker and the search goes on after
// them.
template <class Stretch>
void MarkRule(std::string& d, const std::string& seq, char marker, Stretch stretch)
{
    if (seq.empty())
        return;
    std::size_t p = d.find(seq);
    while (p != std::string::npos) {
        const std::size_t len = stretch(d, p);
        if (len == 0) {
            p = d.find(seq, p + 1);
            continue;
        }
        std::memset(&d[p], marker, len);
        p = d.find(seq, p + len);
    }
}

void MarkVariableRule(std::string& d, const EscPrm& rule, char marker)
{
    const std::size_t n = rule.Seq.size();
    const char check = static_cast<char>(rule.Prm & 0xFF);
    if (rule.LenByte) {
        MarkRule(d, rule.Seq, marker, [&](const std::string& s, std::size_t p) -> std::size_t {
            // The length byte and the check byte must both be there.
            if (p + n + 1 >= s.size() || s[p + n + 1] != check)
                return 0;
            const std::size_t len = n + static_cast<unsigned char>(s[p + n]);
            return std::min(len, s.size() - p);
        });
        return;
    }
    // A terminator missing after some offset is missing after every later
    // one, so a run of unterminated sequences costs one scan.
    std::size_t missing_from = std::string::npos;
    MarkRule(d, rule.Seq, marker, [&](const std::string& s, std::size_t p) -> std::size_t {
        const std::size_t from = p + n;
        if (from >= s.size() || from >= missing_from)
            return 0;
        const void* hit = std::memchr(s.data() + from, check, s.size() - from);
        if (!hit) {
            missing_from = from;
            return 0;
        }
        return static_cast<std::size_t>(static_cast<const char*>(hit) - s.data()) - p;
    });
}

void MarkFixedRule(std::string& d, const EscPrm& rule, char marker)
{
    const std::size_t len = rule.Seq.size() + static_cast<std::size_t>(rule.Prm);
    MarkRule(d, rule.Seq, marker,
             [&](const std::string& s, std::size_t p) -> std::size_t { return std::min(len, s.size() - p); });
}

// The control bytes that do not stay are overwritten by the marker (an
// EBCDIC NUL becomes a blank).
void MarkControlBytes(std::string& d, const EscControlBytes& cb, char marker, bool drop_cr)
{
    for (char& c : d) {
        const auto b = static_cast<unsigned char>(c);
        if (!cb.Keeps(b, drop_cr))
            c = cb.BecomesBlank(b) ? static_cast<char>(cb.blank) : marker;
    }
}

// A conversion starts without rules: a definition file that yields none
// leaves the holder empty.
void ClearRules(cTRANSINFO& tables)
{
    tables.Plain.clear();
    tables.Fixed.clear();
    tables.Variable.clear();
}

bool WriteAll(platform::FileHandle& file, const std::string& data)
{
    return file.Write(data.data(), data.size()) == 0;
}

// The filter in removal mode: the rules' engine, then a placeholder text
// that stood in the data becomes a line end, as the parked line ends do.
std::string RemoveFiltered(std::string_view data, const cESCRULES& rules, bool drop_cr, bool cr_is_newline,
                           unsigned char type)
{
    const ControlBytes cb(type);
    std::string d = RemoveEscapes(data, rules, drop_cr, cr_is_newline, type);
    ReplaceIn(d, cb.placeholder, cb.line_end);
    return d;
}

} // namespace

int FindFrom(std::string_view text, std::string_view pattern, int start)
{
    if (pattern.empty())
        return 0;
    std::size_t from = start < 2 ? 0 : static_cast<std::size_t>(start - 1);
    if (from > text.size())
        return 0;
    std::size_t p = text.find(pattern, from);
    return p == std::string_view::npos ? 0 : static_cast<int>(p + 1);
}

std::string ReplaceAll(const std::string& text, std::string_view old, std::string_view new_text)
{
    std::string out = text;
    ReplaceIn(out, old, new_text);
    return out;
}

unsigned char ChooseMarkerByte(std::string_view data)
{
    bool seen[256] = {};
    for (unsigned char b : data)
        seen[b] = true;
    for (int b = 255; b >= 33; --b)
        if (!seen[b])
            return static_cast<unsigned char>(b);
    return 0;
}

std::string StripEscapes(std::string_view data, const std::vector<std::string>& plain,
                         const std::vector<EscPrm>& fixed, const std::vector<EscPrm>& variable,
                         unsigned char marker, bool drop_cr, bool cr_is_newline, unsigned char type)
{
    if (marker == 0)
        return RemoveFiltered(data, cESCRULES(plain, fixed, variable), drop_cr, cr_is_newline, type);
    const ControlBytes cb(type);

    // Marking mode, for the preview: the rules and steps one after the
    // other, each over the whole data. Line ends keep their bytes.
    const char mark = static_cast<char>(marker);
    std::string d(data);
    for (const EscPrm& rule : variable)
        MarkVariableRule(d, rule, mark);
    for (const EscPrm& rule : fixed)
        MarkFixedRule(d, rule, mark);
    for (const std::string& seq : plain)
        ReplaceIn(d, seq, std::string(seq.size(), mark));

    ReplaceIn(d, cb.line_end, cb.placeholder);
    if (cr_is_newline)
        ReplaceIn(d, std::string(1, static_cast<char>(cb.cr)), cb.placeholder);
    MarkControlBytes(d, cb, mark, drop_cr);
    ReplaceIn(d, cb.placeholder, cb.line_end);
    return d;
}

namespace {

// StripFile's work once the rules are known (null when the definition file
// yielded none).
bool StripWithRules(const cESCRULES* rules, const std::string& in_path, std::string& out_path, bool& ends_with_ff,
                    unsigned char type, bool cr_is_newline)
{
    if (in_path.empty() || !platform::FileExists(in_path)) {
        out_path.clear();
        return false;
    }
    if (out_path.empty())
        out_path = WideToAnsi(MakeTempFile("txt"));

    if (!rules) {
        // No rules: the data goes through as it came.
        if (platform::CopyFile(in_path, out_path, false) == 0)
            return true;
        platform::DeleteFile(out_path);
        out_path.clear();
        return false;
    }

    platform::FileHandle in;
    platform::FileHandle out;
    cFILEBYTES input;
    if (in.Open(in_path, platform::GENERIC_READ, platform::FILE_SHARE_READ, platform::OPEN_EXISTING) != 0)
        return false;
    if (out.Open(out_path, platform::GENERIC_WRITE, platform::FILE_SHARE_READ, platform::CREATE_ALWAYS) != 0)
        return false;
    if (!input.Read(in))
        return false;
    const std::string_view data = input.View();

    unsigned char table[256];
    const bool bytewise = ToWindowsTable(type, table);
    const ControlBytes cb(type);
    bool written = true;
    auto write = [&](const char* p, std::size_t n) { written = written && out.Write(p, n) == 0; };
    if (bytewise && data.find(cb.placeholder[0]) == std::string_view::npos) {
        // Without the placeholder's first byte in the data no placeholder
        // text can stand in it: the filter, the conversion and the
        // finishing go together.
        StripToWindows(data, *rules, cr_is_newline, type, table, ends_with_ff, write, [&] {
            // What went out so far is taken back.
            written = out.Seek(0, platform::FILE_BEGIN) == 0 && out.SetEndOfFile() == 0;
        });
        return written;
    }
    std::string text = RemoveFiltered(data, *rules, true, cr_is_newline, type);
    FormFeedTail tail(type);
    tail.Feed(text.data(), text.size());
    ends_with_ff = tail.EndsWithFormFeed();
    if (bytewise)
        for (char& c : text)
            c = static_cast<char>(table[static_cast<unsigned char>(c)]);
    else
        ConvertToWindows(text, type);
    FinishWindowsText(text, type, write);
    return written;
}

} // namespace

bool StripFile(cTRANSINFO& tables, const std::string& in_path, std::string& out_path,
               const std::string& esc_file, bool& ends_with_ff, unsigned char type, bool cr_is_newline)
{
    ClearRules(tables);
    if (in_path.empty() || !platform::FileExists(in_path) || !tables.LoadEscFile(esc_file))
        return StripWithRules(nullptr, in_path, out_path, ends_with_ff, type, cr_is_newline);
    const cESCRULES rules(tables.Plain, tables.Fixed, tables.Variable);
    return StripWithRules(&rules, in_path, out_path, ends_with_ff, type, cr_is_newline);
}

bool StripFile(cESCFILE& escapes, const std::string& in_path, std::string& out_path, const std::string& esc_file,
               bool& ends_with_ff, unsigned char type, bool cr_is_newline)
{
    if (in_path.empty() || !platform::FileExists(in_path))
        return StripWithRules(nullptr, in_path, out_path, ends_with_ff, type, cr_is_newline);
    const std::shared_ptr<const cESCRULES> rules = escapes.Rules(esc_file);
    return StripWithRules(rules.get(), in_path, out_path, ends_with_ff, type, cr_is_newline);
}

std::string StripFileToTemp(cTRANSINFO& tables, const std::u16string& in_path, std::u16string& out_path,
                            const std::u16string& esc_file, unsigned char& marker, unsigned char type)
{
    ClearRules(tables);

    const std::string input = WideToAnsi(in_path);
    if (input.empty() || !platform::FileExists(input))
        return {};

    const std::u16string temp = MakeTempFile("txt");
    const std::string output = WideToAnsi(temp);
    const std::string definitions =
        esc_file.empty() ? platform::GetProgramFolder() + "/generic.esc" : WideToAnsi(esc_file);

    if (!tables.LoadEscFile(definitions)) {
        if (platform::CopyFile(input, output, false) != 0) {
            platform::DeleteFile(output);
            return {};
        }
        return output;
    }

    bool written = false;
    {
        platform::FileHandle in;
        platform::FileHandle out;
        std::string data;
        if (in.Open(input, platform::GENERIC_READ, platform::FILE_SHARE_READ, platform::OPEN_EXISTING) == 0 &&
            out.Open(output, platform::GENERIC_WRITE, platform::FILE_SHARE_READ, platform::CREATE_ALWAYS) == 0 &&
            ReadOpenFile(in, data)) {
            marker = ChooseMarkerByte(data);
            data = StripEscapes(data, tables.Plain, tables.Fixed, tables.Variable, marker, false, false, type);
            written = WriteAll(out, data);
        }
    }
    if (!written) {
        platform::DeleteFile(output);
        return {};
    }
    out_path = temp;
    return output;
}

std::u16string MakeTempFile(const std::string& ext)
{
    const std::string extension = ext.substr(0, 3);

    // The temporary folder, made when it is missing; the current folder
    // when there is none or it cannot be made.
    std::string folder = platform::TempFolder();
    const bool usable = !folder.empty() && platform::ForceDirectories(folder) == 0;
    folder = usable ? folder + "/" : std::string("./");

    using namespace std::chrono;
    const auto ms = duration_cast<milliseconds>(system_clock::now().time_since_epoch()).count();

    // A name is taken once its file exists; the file is created only when
    // it does not exist yet, so every caller gets a file of its own. When
    // the folder lets nothing be created, the name is handed back as it is
    // and the caller's own open of it reports the failure.
    std::string path;
    platform::CreateNumberedFile(folder, extension, ms, 0666, 100000000, path);
    return WideFromAnsi(path);
}

void CreateEmptyFile(const std::string& path)
{
    platform::FileHandle file;
    const platform::DWORD err = file.Open(path, platform::GENERIC_WRITE, 0, platform::CREATE_ALWAYS);
    if (err != 0) {
        char message[64];
        std::snprintf(message, sizeof message, " error %u", static_cast<unsigned>(err));
        throw std::runtime_error("Create file " + path + message);
    }
}
