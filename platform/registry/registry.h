// The registry: hives HKEY_LOCAL_MACHINE and HKEY_CURRENT_USER, each an
// SQLite database under $ORVIK_ROOT/registry/ ("hklm.db", "hkcu-<uid>.db").
//
// Keys are paths with "\" separators; key and value names compare without
// regard to case (upper-cased UTF-16, as Windows does) and keep the case they
// were created with. Values are typed (REG_SZ, REG_EXPAND_SZ, REG_BINARY,
// REG_DWORD, REG_MULTI_SZ, REG_QWORD, or any other number) and stored as
// Windows stores them: strings as UTF-16LE with their terminating NULs.
// Enumeration lists names in the order Windows does: ordinal comparison of
// the upper-cased UTF-16 names ("1", "10", "2", "x").
//
// Two layers:
// - RegOpenKeyEx / RegQueryValueEx / RegEnumKeyEx / ... return Windows
//   error numbers (2 not found, 5 access denied, 234 more data, 259 no more
//   items). Names and string data come as code page 1253 text (std::string,
//   the "A" functions) or as UTF-16 (std::u16string, the "W" overloads).
// - TRegistry, the class library's registry object, raising
//   ERegistryException with the class library's texts.
//
// The hive databases run in WAL mode with a busy timeout: any number of
// processes read while one writes; every write is one short transaction.
// The files are created with mode 0660 in a folder of mode 0770.
//
// The hive folder follows ORVIK_ROOT each time a root key is opened, so a
// test may point it at a temporary folder (setenv) before it opens a key.
#pragma once

#include <cstdint>
#include <stdexcept>
#include <string>
#include <string_view>
#include <vector>

#include "platform/base/winerror.h"

namespace platform {

using BYTE = std::uint8_t;
using REGSAM = DWORD;

struct RegKey; // a key opened by RegOpenKeyEx / RegCreateKeyEx
using HKEY = RegKey*;

// The predefined root keys (never closed, never dereferenced).
inline HKEY const HKEY_CURRENT_USER = reinterpret_cast<HKEY>(std::uintptr_t{0x80000001});
inline HKEY const HKEY_LOCAL_MACHINE = reinterpret_cast<HKEY>(std::uintptr_t{0x80000002});

enum : DWORD {
    REG_NONE = 0,
    REG_SZ = 1,
    REG_EXPAND_SZ = 2,
    REG_BINARY = 3,
    REG_DWORD = 4,
    REG_MULTI_SZ = 7,
    REG_QWORD = 11,
};

enum : REGSAM {
    KEY_QUERY_VALUE = 0x0001,
    KEY_SET_VALUE = 0x0002,
    KEY_CREATE_SUB_KEY = 0x0004,
    KEY_ENUMERATE_SUB_KEYS = 0x0008,
    KEY_NOTIFY = 0x0010,
    KEY_CREATE_LINK = 0x0020,
    KEY_WOW64_64KEY = 0x0100, // accepted and ignored: there is one view
    KEY_WOW64_32KEY = 0x0200, // accepted and ignored
    KEY_READ = 0x20019,
    KEY_WRITE = 0x20006,
    KEY_ALL_ACCESS = 0xF003F,
};

// RegCreateKeyEx dispositions.
enum : DWORD {
    REG_CREATED_NEW_KEY = 1,
    REG_OPENED_EXISTING_KEY = 2,
};

// --- Root keys and full key names -----------------------------------------

// "HKEY_LOCAL_MACHINE" / "HKLM", "HKEY_CURRENT_USER" / "HKCU" (any case);
// nullptr for anything else.
HKEY RegRootKeyFromName(std::string_view name);
// "HKEY_LOCAL_MACHINE" or "HKEY_CURRENT_USER"; nullptr for other handles.
const char* RegRootKeyName(HKEY root);
// Splits "HKEY_LOCAL_MACHINE\Software\X" (or "HKLM\Software\X") into the
// root key and the path below it ("Software\X"); false for an unknown root.
bool RegSplitKeyName(std::string_view full, HKEY* root, std::string* path);

// The file of a root key's hive under the current ORVIK_ROOT (1253 text).
std::string RegHiveFile(HKEY root);
// True when this process may write the root key's hive: the hive file's
// permissions decide, or, before the hive exists, those of the folder it
// would be made in. What a Windows program learns by asking for write
// access to the machine's keys.
bool RegMayWrite(HKEY root);

// --- Windows-like functions (results are Windows error numbers) -----------
// A subkey path is relative to the key given; "\" separates names, empty
// names (leading, doubled or trailing "\") are skipped. A key opened
// without KEY_SET_VALUE / KEY_CREATE_SUB_KEY refuses writes with 5; so does
// a hive file this process may only read.

DWORD RegOpenKeyEx(HKEY key, std::string_view subkey, REGSAM sam, HKEY* result);
DWORD RegOpenKeyEx(HKEY key, std::u16string_view subkey, REGSAM sam, HKEY* result);
// Opens the key, creating it and its missing parents.
DWORD RegCreateKeyEx(HKEY key, std::string_view subkey, REGSAM sam, HKEY* result,
                     DWORD* disposition = nullptr);
DWORD RegCreateKeyEx(HKEY key, std::u16string_view subkey, REGSAM sam, HKEY* result,
                     DWORD* disposition = nullptr);
DWORD RegCloseKey(HKEY key);

// Windows buffer rules: data == nullptr asks for the size only; a buffer
// smaller than the data gives 234 with *size set to the size needed. The
// 1253 form returns string types (REG_SZ, REG_EXPAND_SZ, REG_MULTI_SZ)
// converted to code page 1253, one byte per UTF-16 unit, NULs included.
DWORD RegQueryValueEx(HKEY key, std::string_view name, DWORD* type, BYTE* data, DWORD* size);
DWORD RegQueryValueEx(HKEY key, std::u16string_view name, DWORD* type, BYTE* data, DWORD* size);
// The whole value at once (1253 form, or stored bytes for the wide name).
DWORD RegQueryValueData(HKEY key, std::string_view name, DWORD* type, std::string* data);
DWORD RegQueryValueData(HKEY key, std::u16string_view name, DWORD* type, std::string* data);

// The 1253 form takes string types as 1253 bytes (include the NUL that
// ends them) and stores them as UTF-16LE.
DWORD RegSetValueEx(HKEY key, std::string_view name, DWORD type, const BYTE* data, DWORD size);
DWORD RegSetValueEx(HKEY key, std::u16string_view name, DWORD type, const BYTE* data,
                    DWORD size);

DWORD RegDeleteValue(HKEY key, std::string_view name);
DWORD RegDeleteValue(HKEY key, std::u16string_view name);
// Deletes a key that has no subkeys (5 when it has some, or is a root).
DWORD RegDeleteKey(HKEY key, std::string_view subkey);
DWORD RegDeleteKey(HKEY key, std::u16string_view subkey);
// Deletes the key with all its values and subkeys; an empty subkey deletes
// the key given itself (5 for a root key).
DWORD RegDeleteTree(HKEY key, std::string_view subkey);
DWORD RegDeleteTree(HKEY key, std::u16string_view subkey);

// Enumeration by index in Windows order: 259 past the last item. Index 0
// takes a fresh list; higher indexes go on in the list taken then.
DWORD RegEnumKeyEx(HKEY key, DWORD index, std::string& name);
DWORD RegEnumKeyEx(HKEY key, DWORD index, std::u16string& name);
DWORD RegEnumValue(HKEY key, DWORD index, std::string& name, DWORD* type = nullptr,
                   std::string* data = nullptr);
DWORD RegEnumValue(HKEY key, DWORD index, std::u16string& name, DWORD* type = nullptr,
                   std::string* data = nullptr);
DWORD RegQueryInfoKey(HKEY key, DWORD* subkeys, DWORD* values);

// --- Transactions ----------------------------------------------------------

// All or nothing over one hive: while the object lives, every write of this
// process to the root key's hive (through any handle or TRegistry, on this
// thread) joins one SQLite transaction, which Commit makes durable and the
// destructor rolls back unless committed. Other threads of the process wait
// for the hive until the transaction ends; other processes go on reading
// the last committed state and wait (up to the busy timeout) to write.
// Settings editors save through it so that a save that stops half-way
// leaves the stored tree as it was.
class RegTransaction {
public:
    explicit RegTransaction(HKEY root);
    ~RegTransaction();
    RegTransaction(const RegTransaction&) = delete;
    RegTransaction& operator=(const RegTransaction&) = delete;

    // 0 when the transaction runs; else the Windows error (5 for a hive
    // this process may only read) and nothing joins it.
    DWORD Begun() const { return begun_; }
    // Makes the writes durable; 0 or the Windows error (then rolled back).
    // Once only: the object's writes after it are plain ones again.
    DWORD Commit();

private:
    struct State;
    State* state_ = nullptr;
    DWORD begun_ = 0;
};

// --- The class library's registry object ------------------------------------

// Raised by TRegistry on a failed read or write; what() is the text the
// settings readers log ("Invalid data type for 'ListenPort'").
class ERegistryException : public std::runtime_error {
public:
    using std::runtime_error::runtime_error;
};

enum TRegDataType { rdUnknown, rdString, rdExpandString, rdInteger, rdBinary };

struct TRegDataInfo {
    TRegDataType RegData = rdUnknown;
    int DataSize = 0;
};

class TRegistry {
public:
    TRegistry();                       // root HKEY_CURRENT_USER, KEY_ALL_ACCESS
    explicit TRegistry(REGSAM access); // root HKEY_CURRENT_USER
    ~TRegistry();
    TRegistry(const TRegistry&) = delete;
    TRegistry& operator=(const TRegistry&) = delete;

    HKEY RootKey() const { return root_; }
    void SetRootKey(HKEY root); // closes the open key when the root changes
    HKEY CurrentKey() const { return current_; }
    const std::string& CurrentPath() const { return current_path_; }
    REGSAM Access() const { return access_; }

    // A key starting with "\" is taken from the root key, any other from
    // the open key (or the root when none is open). OpenKey opens with the
    // object's access (writable unless constructed otherwise);
    // OpenKeyReadOnly with KEY_READ. Both close the key opened before.
    bool OpenKey(std::string_view key, bool can_create);
    bool OpenKeyReadOnly(std::string_view key);
    void CloseKey();
    bool KeyExists(std::string_view key);
    bool CreateKey(std::string_view key); // raises "Failed to create key %s"
    bool DeleteKey(std::string_view key); // with all its subkeys
    bool HasSubKeys();
    std::vector<std::string> GetKeyNames();
    std::vector<std::string> GetValueNames();

    bool ValueExists(std::string_view name);
    bool DeleteValue(std::string_view name);
    bool GetDataInfo(std::string_view name, TRegDataInfo& info);
    TRegDataType GetDataType(std::string_view name); // rdUnknown when missing
    int GetDataSize(std::string_view name);          // -1 when missing

    // Missing value: "" (strings) or "Failed to get data for '%s'"
    // (numbers); value of another type: "Invalid data type for '%s'".
    std::string ReadString(std::string_view name);    // REG_SZ or REG_EXPAND_SZ
    std::u16string ReadWideString(std::string_view name);
    int ReadInteger(std::string_view name);           // REG_DWORD
    bool ReadBool(std::string_view name);             // REG_DWORD, non-zero
    // Copies a REG_BINARY (or other non-string, non-DWORD) value of at most
    // size bytes; the number of bytes, 0 when the value is missing.
    int ReadBinaryData(std::string_view name, void* buffer, int size);
    double ReadDateTime(std::string_view name);       // 8-byte REG_BINARY

    // Raise "Failed to set data for '%s'" when the write fails.
    void WriteString(std::string_view name, std::string_view value);
    void WriteWideString(std::string_view name, std::u16string_view value);
    void WriteExpandString(std::string_view name, std::string_view value);
    void WriteInteger(std::string_view name, int value);
    void WriteBool(std::string_view name, bool value);
    void WriteBinaryData(std::string_view name, const void* buffer, int size);
    void WriteDateTime(std::string_view name, double value);

private:
    bool OpenWith(std::string_view key, bool can_create, REGSAM access);
    HKEY BaseKey(bool relative) const;
    bool ReadRaw(std::string_view name, DWORD& type, std::string& data);
    void PutData(std::string_view name, DWORD type, std::string_view data);
    void SetCurrentKey(HKEY key, std::string path);

    HKEY root_ = HKEY_CURRENT_USER;
    HKEY current_ = nullptr;
    std::string current_path_;
    REGSAM access_ = KEY_ALL_ACCESS;
};

} // namespace platform
