// orvikreg: the registry editor for operators, the demo and tests.
//
//   orvikreg import FILE          apply a REGEDIT4 file
//   orvikreg export KEY FILE      write KEY and all below it as REGEDIT4
//   orvikreg query KEY [VALUE]    list KEY's values and subkeys, or print
//                                 one value's data alone
//
// KEY is a full key name, "HKEY_LOCAL_MACHINE\Software\Tesk Marlov\Orvik"
// (HKLM and HKCU for short). Arguments and output are in the terminal's
// UTF-8; the registry holds code page 1253. Import reads UTF-8 files (with
// or without a byte order mark) and code page 1253 files; export writes
// 1253. The hives are those of $ORVIK_ROOT (default /var/lib/orvik). Exit
// status 0 on success, 1 with a message on stderr otherwise.

#include <cstdint>
#include <cstdio>
#include <string>
#include <string_view>

#include "platform/registry/regedit4.h"
#include "platform/registry/registry.h"
#include "platform/base/text.h"
#include "support/environ/programhelp.h"

using namespace platform;

namespace {

const cPROGRAMHELP kHelp{
    "orvikreg", "import FILE | export KEY FILE | query KEY [VALUE]",
    "Reads and writes the system's registry: import applies a REGEDIT4 file, export\n"
    "writes KEY and all below it as REGEDIT4, query lists KEY's values and subkeys or\n"
    "prints one value's data.\n"
    "KEY: HKEY_LOCAL_MACHINE\\path or HKEY_CURRENT_USER\\path (HKLM, HKCU).\n"
    "Files to import may be UTF-8 (with or without a byte order mark) or code page\n"
    "1253; export writes code page 1253. Arguments and output are UTF-8.\n",
    {"ORVIK_ROOT"}};

int Usage()
{
    std::fputs(ProgramHelpText(kHelp).c_str(), stderr);
    return 1;
}

int Fail(const std::string& what, DWORD err)
{
    std::fprintf(stderr, "orvikreg: %s: %s (%u)\n", Cp1253ToUtf8(what).c_str(), ErrorText(err),
                 static_cast<unsigned>(err));
    return 1;
}

int Fail(const std::string& what)
{
    std::fprintf(stderr, "orvikreg: %s\n", Cp1253ToUtf8(what).c_str());
    return 1;
}

void Print(const std::string& text1253)
{
    std::fputs(Cp1253ToUtf8(text1253).c_str(), stdout);
}

const char* TypeName(DWORD type)
{
    switch (type) {
    case REG_NONE:
        return "REG_NONE";
    case REG_SZ:
        return "REG_SZ";
    case REG_EXPAND_SZ:
        return "REG_EXPAND_SZ";
    case REG_BINARY:
        return "REG_BINARY";
    case REG_DWORD:
        return "REG_DWORD";
    case REG_MULTI_SZ:
        return "REG_MULTI_SZ";
    case REG_QWORD:
        return "REG_QWORD";
    default:
        return "REG_UNKNOWN";
    }
}

std::uint64_t LittleEndian(std::string_view data)
{
    std::uint64_t v = 0;
    for (std::size_t i = data.size(); i-- > 0;)
        v = (v << 8) | static_cast<unsigned char>(data[i]);
    return v;
}

std::string HexBytes(std::string_view data, const char* separator)
{
    std::string out;
    char buf[4];
    for (std::size_t i = 0; i < data.size(); ++i) {
        if (i)
            out += separator;
        std::snprintf(buf, sizeof buf, "%02x", static_cast<unsigned char>(data[i]));
        out += buf;
    }
    return out;
}

// A value's data as text: strings as they are (multi-strings one per line,
// or joined by separator), numbers in decimal, anything else as hex bytes.
std::string DataText(DWORD type, std::string data, const char* separator)
{
    switch (type) {
    case REG_SZ:
    case REG_EXPAND_SZ:
        return data.substr(0, data.find('\0'));
    case REG_MULTI_SZ: {
        std::string out;
        std::size_t start = 0;
        while (start < data.size()) {
            std::size_t end = data.find('\0', start);
            if (end == std::string::npos)
                end = data.size();
            if (end == start)
                break;
            if (!out.empty())
                out += separator;
            out += data.substr(start, end - start);
            start = end + 1;
        }
        return out;
    }
    case REG_DWORD:
    case REG_QWORD:
        if (data.size() == (type == REG_DWORD ? 4u : 8u))
            return std::to_string(LittleEndian(data));
        [[fallthrough]];
    default:
        return HexBytes(data, ",");
    }
}

int Import(const std::string& file)
{
    std::string error;
    DWORD err = Regedit4ImportFile(file, &error);
    if (err != ERROR_SUCCESS)
        return Fail(file + ": " + error);
    return 0;
}

int Export(const std::string& key_name, const std::string& file)
{
    HKEY root = nullptr;
    std::string path;
    if (!RegSplitKeyName(key_name, &root, &path))
        return Fail("unknown root key in " + key_name);
    DWORD err = Regedit4ExportFile(root, path, file);
    if (err != ERROR_SUCCESS)
        return Fail("cannot export " + key_name + " to " + file, err);
    return 0;
}

int Query(const std::string& key_name, const std::string* value_name)
{
    HKEY root = nullptr;
    std::string path;
    if (!RegSplitKeyName(key_name, &root, &path))
        return Fail("unknown root key in " + key_name);
    HKEY key = nullptr;
    DWORD err = RegOpenKeyEx(root, path, KEY_READ, &key);
    if (err != ERROR_SUCCESS)
        return Fail("cannot open " + key_name, err);

    int status = 0;
    DWORD type = REG_NONE;
    std::string data;
    if (value_name) {
        err = RegQueryValueData(key, *value_name, &type, &data);
        if (err != ERROR_SUCCESS)
            status = Fail("cannot read value \"" + *value_name + "\" of " + key_name, err);
        else
            Print(DataText(type, data, "\n") + "\n");
        RegCloseKey(key);
        return status;
    }

    // As the Windows reg tool lists a key.
    std::string full = RegRootKeyName(root);
    if (!path.empty())
        full += "\\" + path;
    std::string out = full + "\n";
    std::string name;
    for (DWORD i = 0; RegEnumValue(key, i, name, &type, &data) == ERROR_SUCCESS; ++i)
        out += "    " + (name.empty() ? std::string("(Default)") : name) + "    " +
               TypeName(type) + "    " + DataText(type, data, "\\0") + "\n";
    bool first = true;
    for (DWORD i = 0; RegEnumKeyEx(key, i, name) == ERROR_SUCCESS; ++i) {
        if (first)
            out += "\n";
        first = false;
        out += full + "\\" + name + "\n";
    }
    RegCloseKey(key);
    Print(out);
    return status;
}

} // namespace

int main(int argc, char** argv)
{
    if (AnswerHelpOrVersion(argc, argv, kHelp))
        return 0;
    if (argc < 2)
        return Usage();
    std::string command = argv[1];
    // The terminal speaks UTF-8; names in the registry are 1253.
    auto arg = [&](int i) { return Utf8ToCp1253(argv[i]); };
    if (command == "import" && argc == 3)
        return Import(arg(2));
    if (command == "export" && argc == 4)
        return Export(arg(2), arg(3));
    if (command == "query" && (argc == 3 || argc == 4)) {
        if (argc == 4) {
            std::string value = arg(3);
            return Query(arg(2), &value);
        }
        return Query(arg(2), nullptr);
    }
    return Usage();
}
