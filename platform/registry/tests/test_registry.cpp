// The registry hives, TRegistry, REGEDIT4 import/export and orvikreg.
//
// Every test runs on a fresh ORVIK_ROOT in a temporary folder.

#include <fcntl.h>
#include <signal.h>
#include <spawn.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <functional>
#include <sstream>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "platform/registry/regedit4.h"
#include "platform/registry/registry.h"
#include "platform/base/text.h"
#include "platform/tests/scratch.h"

// Exercises the registry through its function layer, TRegistry, the REGEDIT4 text functions and,
// in child processes, the command-line tool and a stress helper. The fixture points ORVIK_ROOT at
// a new directory before a test body runs, and children inherit this environment, so they work on
// the same hives as the test process. Spawn starts a child, Wait turns its end into one number,
// and Run joins the two and reads the output back from files. Tests mostly write through one layer
// and read back through another or from another process, so order matters: a key is opened before
// its values are used, and a tree is deleted before an import that must restore it.
extern char** environ;

using namespace platform;

namespace {

const char* const kBase = "Software\\Tesk Marlov\\Orvik";
// The same key with its root name in front, for the tool, which takes the root as part of the
// path. The two constants have to change together, and the expected tool output and the .reg texts
// spell the path out again.
const char* const kBaseFull = "HKEY_LOCAL_MACHINE\\Software\\Tesk Marlov\\Orvik";

// Only an unset variable selects the fallback, which is relative to the working directory; a
// variable set to an empty string gives "/" plus the name.
std::string Fixture(const char* name)
{
    const char* dir = std::getenv("ORVIK_TEST_DATA");
    return std::string(dir ? dir : "platform/tests/data") + "/" + name;
}

struct RunResult {
    // Stays -1 when the program could not be started or waited for; otherwise it is the number
    // Wait returns.
    int status = -1;
    std::string out;
    std::string err;
};

// Starts args[0] without waiting and returns its pid, or -1 when it could not start. The path is
// used as given, with no search through PATH. The caller has to pass the pid to Wait, or the child
// stays a zombie.
pid_t Spawn(const std::vector<std::string>& args, const std::string& out_file = "",
            const std::string& err_file = "")
{
    std::vector<char*> argv;
    // The pointers go into the strings of args, which outlive the posix_spawn call. The cast is
    // there because argv takes char* although the strings are not changed.
    for (const auto& a : args)
        argv.push_back(const_cast<char*>(a.c_str()));
    argv.push_back(nullptr);
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    // The file is opened in the child as descriptor 1; with an empty name the child keeps this
    // process's stdout. O_TRUNC matters because Run uses the same two files for every call, and a
    // shorter output would otherwise keep the tail of an earlier one.
    if (!out_file.empty())
        posix_spawn_file_actions_addopen(&actions, 1, out_file.c_str(),
                                         O_WRONLY | O_CREAT | O_TRUNC, 0600);
    if (!err_file.empty())
        posix_spawn_file_actions_addopen(&actions, 2, err_file.c_str(),
                                         O_WRONLY | O_CREAT | O_TRUNC, 0600);
    pid_t pid = -1;
    // posix_spawn returns the error number itself, and the pid is not specified after a failure,
    // so it is set back to the -1 that callers test for.
    if (posix_spawn(&pid, argv[0], &actions, nullptr, argv.data(), environ) != 0)
        pid = -1;
    posix_spawn_file_actions_destroy(&actions);
    return pid;
}

// Blocks until the child ends and reaps it. A normal exit gives its exit code and a signal gives
// 128 plus its number, so a child ended by SIGKILL (9) gives 137; -1 means waitpid itself failed.
// Stopped children are not asked for, so a status that is not an exit is a signal.
int Wait(pid_t pid)
{
    int status = 0;
    if (waitpid(pid, &status, 0) != pid)
        return -1;
    return WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
}

class RegistryTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        const std::string parent = TestOutFolder();
        std::filesystem::create_directories(parent);
        std::string templ = parent + "/registry-XXXXXX";
        // mkdtemp replaces the six X characters in place, so it needs the string's writable
        // buffer, and templ holds the real name only after the call.
        ASSERT_NE(mkdtemp(templ.data()), nullptr);
        dir_ = templ;
        // Only the name is set; the directory is not made here. The first write therefore has to
        // create the whole path to the hive, and a test that wants special permissions on the root
        // can still mkdir it itself.
        root_ = dir_ + "/root";
        setenv("ORVIK_ROOT", root_.c_str(), 1);
    }

    void TearDown() override
    {
        unsetenv("ORVIK_ROOT");
        std::error_code ec;
        // The error_code form does not throw, so a directory that cannot be removed does not turn
        // into a test failure.
        std::filesystem::remove_all(dir_, ec);
    }

    // Runs a program to its end. Output goes to files and not pipes, so a child that prints a lot
    // cannot block on a full pipe while this process sits in Wait. Both files are read into the
    // result before returning, since the next call overwrites them.
    RunResult Run(std::vector<std::string> args)
    {
        RunResult r;
        std::string out = dir_ + "/stdout", err = dir_ + "/stderr";
        pid_t pid = Spawn(args, out, err);
        if (pid < 0)
            return r;
        r.status = Wait(pid);
        r.out = ReadFileText(out);
        r.err = ReadFileText(err);
        return r;
    }

    std::string dir_;
    std::string root_;
};

// --- Names and order ---------------------------------------------------------

TEST_F(RegistryTest, ListsSubkeysInWindowsOrder)
{
    struct Case {
        std::vector<std::string> create;
        std::vector<std::string> listed;
    };
    // The first case tells text order from number order: "1" is a prefix of "10" and comes first,
    // and "10" precedes "2" because 0x31 is below 0x32. In the second, "_" is 0x5F and "B" is
    // 0x42, so KEY_2 follows KEYB. In the third the upper-cased first letters are Z (005A), Ά
    // (0386), Ό (038C), Β (0392) and Ω (03A9), which is the expected order.
    const std::vector<Case> cases = {
        {{"x", "10", "2", "1"}, {"1", "10", "2", "x"}},
        // "_" sorts after the letters once both are upper-cased.
        {{"Key_2", "keyb", "KEYA"}, {"KEYA", "keyb", "Key_2"}},
        // Accented capitals come before the plain ones in UTF-16.
        {{G("ωμέγα"), G("Όνομα"), G("άλφα"), G("Βήτα"), "zeta"},
         {"zeta", G("άλφα"), G("Όνομα"), G("Βήτα"), G("ωμέγα")}},
    };
    TRegistry reg;
    reg.SetRootKey(HKEY_LOCAL_MACHINE);
    for (std::size_t i = 0; i < cases.size(); ++i) {
        // Each case gets a key of its own, so names of an earlier case cannot show up in its
        // lists. The leading "\" is needed because the key of the previous case is still open and
        // a relative path would nest below it.
        std::string key = "\\Software\\Order" + std::to_string(i);
        ASSERT_TRUE(reg.OpenKey(key, true));
        for (const auto& name : cases[i].create) {
            // The same name is used for a subkey and for a value; the two live side by side in one
            // key, and both lists must follow the same order.
            reg.CreateKey(name);
            reg.WriteInteger(name, 1);
        }
        EXPECT_EQ(reg.GetKeyNames(), cases[i].listed) << "case " << i;
        EXPECT_EQ(reg.GetValueNames(), cases[i].listed) << "case " << i;
    }
}

TEST_F(RegistryTest, FindsNamesWithoutRegardToCaseAndKeepsTheirCase)
{
    TRegistry reg;
    reg.SetRootKey(HKEY_LOCAL_MACHINE);
    // The name ends in the final sigma ς, while the lookup below spells it in capitals with Σ.
    // They match only if both ς and σ upper-case to Σ; comparing lower-cased names would not do,
    // since Σ becomes σ and not ς.
    ASSERT_TRUE(reg.OpenKey(std::string(kBase) + "\\" + G("Ρυθμίσεις"), true));
    reg.WriteString("FOLDER1", "c:\\data");
    reg.WriteString(G("Διαδρομή"), "a");
    reg.CloseKey();

    ASSERT_TRUE(reg.OpenKeyReadOnly(std::string("software\\TESK MARLOV\\orvik\\") + G("ΡΥΘΜΊΣΕΙΣ")));
    EXPECT_TRUE(reg.ValueExists("Folder1"));
    EXPECT_EQ(reg.ReadString("Folder1"), "c:\\data");
    EXPECT_EQ(reg.ReadString(G("ΔΙΑΔΡΟΜΉ")), "a");
    reg.CloseKey();

    // A write through another spelling updates the same value, whose name
    // keeps the case it was created with.
    ASSERT_TRUE(reg.OpenKey(std::string(kBase) + "\\" + G("ρυθμίσεις"), false));
    reg.WriteString("folder1", "d:\\other");
    // The list has one FOLDER1 and no folder1 beside it, so the write updated the value in place
    // and did not add a second one.
    EXPECT_EQ(reg.GetValueNames(), (std::vector<std::string>{"FOLDER1", G("Διαδρομή")}));
    EXPECT_EQ(reg.ReadString("FOLDER1"), "d:\\other");
    reg.CloseKey();

    ASSERT_TRUE(reg.OpenKeyReadOnly(kBase));
    // The same rule for keys: opening by the lower-case spelling has not renamed the key.
    EXPECT_EQ(reg.GetKeyNames(), std::vector<std::string>{G("Ρυθμίσεις")});
}

// --- TRegistry reads and their errors ----------------------------------------

TEST_F(RegistryTest, TypeMismatchRaisesTheClassLibraryError)
{
    TRegistry reg;
    reg.SetRootKey(HKEY_LOCAL_MACHINE);
    ASSERT_TRUE(reg.OpenKey(kBase, true));
    reg.WriteString("ListenPort", "20004");
    reg.WriteString("Capture", "1");
    reg.WriteInteger("TempAscii", 7);
    // PdfSaveDate1 and PdfSaveDate2 make a date read fail in two ways: the first has the wrong
    // type, the second is REG_BINARY but 4 bytes long where a date needs 8.
    reg.WriteInteger("PdfSaveDate1", 0);
    const unsigned char four[4] = {1, 2, 3, 4};
    reg.WriteBinaryData("PdfSaveDate2", four, 4);
    reg.WriteBinaryData("Blob", four, 4);
    reg.WriteInteger("TcpTimeout", 30);

    struct Case {
        const char* what;
        std::function<void()> read;
        std::string message;
    };
    // Two bytes against the four stored in Blob: a value larger than the buffer has to raise and
    // not be cut to fit.
    unsigned char small[2];
    // The lambdas capture reg and small by reference and run in the loop below, so the key has to
    // stay open until that loop is done.
    const std::vector<Case> cases = {
        {"int from string", [&] { reg.ReadInteger("ListenPort"); },
         "Invalid data type for 'ListenPort'"},
        {"bool from string", [&] { reg.ReadBool("Capture"); }, "Invalid data type for 'Capture'"},
        {"string from DWORD", [&] { reg.ReadString("TempAscii"); },
         "Invalid data type for 'TempAscii'"},
        {"date from DWORD", [&] { reg.ReadDateTime("PdfSaveDate1"); },
         "Invalid data type for 'PdfSaveDate1'"},
        {"date from 4 bytes", [&] { reg.ReadDateTime("PdfSaveDate2"); },
         "Invalid data type for 'PdfSaveDate2'"},
        {"binary from string", [&] { reg.ReadBinaryData("ListenPort", small, 2); },
         "Invalid data type for 'ListenPort'"},
        {"binary larger than the buffer", [&] { reg.ReadBinaryData("Blob", small, 2); },
         "Invalid data type for 'Blob'"},
        {"missing int", [&] { reg.ReadInteger("Missing"); }, "Failed to get data for 'Missing'"},
        {"missing date", [&] { reg.ReadDateTime("Missing"); },
         "Failed to get data for 'Missing'"},
    };
    for (const auto& c : cases) {
        try {
            c.read();
            // Reached when the read did not raise. ADD_FAILURE records the failure and lets the
            // loop go on, so one run reports every case that is wrong.
            ADD_FAILURE() << c.what << ": no error";
        } catch (const ERegistryException& e) {
            EXPECT_EQ(std::string(e.what()), c.message) << c.what;
        }
    }
    // A reader that logs the error goes on with the next value.
    EXPECT_EQ(reg.ReadInteger("TcpTimeout"), 30);
    // Missing strings and binaries read as empty, without an error.
    EXPECT_EQ(reg.ReadString("Missing"), "");
    // A missing binary value gives a count of 0 where a missing integer raises, so a caller cannot
    // tell it from an empty value by the count alone.
    EXPECT_EQ(reg.ReadBinaryData("Missing", small, 2), 0);
    reg.CloseKey();

    // A key opened read-only refuses writes with the class library's text.
    ASSERT_TRUE(reg.OpenKeyReadOnly(kBase));
    try {
        // ListenPort exists here as a string, but the refusal comes from the access the key was
        // opened with, not from the change of type.
        reg.WriteInteger("ListenPort", 1);
        ADD_FAILURE() << "write through a read-only key";
    } catch (const ERegistryException& e) {
        EXPECT_STREQ(e.what(), "Failed to set data for 'ListenPort'");
    }
}

TEST_F(RegistryTest, TypedValuesKeepTheirData)
{
    TRegistry reg;
    reg.SetRootKey(HKEY_LOCAL_MACHINE);
    ASSERT_TRUE(reg.OpenKey(kBase, true));
    reg.WriteString("TempAscii", G("C:\\Προσωρινά"));
    reg.WriteExpandString("Path", "%TEMP%\\x");
    // Stored as a DWORD with all 32 bits set; it has to come back as -1 and not as a large
    // unsigned number.
    reg.WriteInteger("EmailDbIdx", -1);
    reg.WriteBool("Printing", true);
    // The fraction .75 is exact in binary and the value is kept as the 8 raw bytes of the double,
    // so the test can compare with EXPECT_EQ and needs no tolerance.
    reg.WriteDateTime("PdfSaveDate1", 46336.75);
    reg.WriteWideString("Printer", u"\u0395\u03ba\u03c4\u03c5\u03c0\u03c9\u03c4\u03ae\u0161");
    reg.CloseKey();

    ASSERT_TRUE(reg.OpenKeyReadOnly(kBase));
    EXPECT_EQ(reg.ReadString("TempAscii"), G("C:\\Προσωρινά"));
    EXPECT_EQ(reg.ReadWideString("TempAscii"), WideFromUtf8("C:\\Προσωρινά"));
    EXPECT_EQ(reg.ReadString("Path"), "%TEMP%\\x");
    EXPECT_EQ(reg.GetDataType("Path"), rdExpandString);
    EXPECT_EQ(reg.ReadInteger("EmailDbIdx"), -1);
    EXPECT_TRUE(reg.ReadBool("Printing"));
    EXPECT_EQ(reg.ReadDateTime("PdfSaveDate1"), 46336.75);
    EXPECT_EQ(reg.GetDataType("PdfSaveDate1"), rdBinary);
    EXPECT_EQ(reg.GetDataSize("PdfSaveDate1"), 8);
    EXPECT_EQ(reg.GetDataSize("Missing"), -1);
    // A character 1253 lacks survives the wide path and reads as "?" in 1253.
    EXPECT_EQ(reg.ReadWideString("Printer"), u"\u0395\u03ba\u03c4\u03c5\u03c0\u03c9\u03c4\u03ae\u0161");
    EXPECT_EQ(reg.ReadString("Printer"), G("Εκτυπωτή") + "?");

    // Stored as Windows stores it: UTF-16LE with the ending NUL.
    DWORD type = 0, size = 0;
    // The UTF-16 name selects the overload that reports the stored bytes; the narrow one would
    // give the size after conversion to 1253. The null data pointer asks for the size only.
    ASSERT_EQ(RegQueryValueEx(reg.CurrentKey(), std::u16string_view(u"TempAscii"), &type, nullptr,
                              &size),
              ERROR_SUCCESS);
    EXPECT_EQ(type, static_cast<DWORD>(REG_SZ));
    // The text has 12 UTF-16 units, 3 for "C:\" and 9 for the Greek word; with the NUL that makes
    // 13 units, or 26 bytes.
    EXPECT_EQ(size, 2u * (WideFromUtf8("C:\\Προσωρινά").size() + 1));
}

TEST_F(RegistryTest, RelativeAndAbsoluteKeyPaths)
{
    TRegistry reg;
    reg.SetRootKey(HKEY_LOCAL_MACHINE);
    ASSERT_TRUE(reg.OpenKey(kBase, true));
    EXPECT_EQ(reg.CurrentPath(), kBase);
    // Relative to the open key.
    ASSERT_TRUE(reg.OpenKey("ADO\\1", true));
    // CurrentPath is the full path below the root key, built from the open key's path and the
    // relative part, and it carries no leading "\" even after an absolute open.
    EXPECT_EQ(reg.CurrentPath(), std::string(kBase) + "\\ADO\\1");
    reg.WriteString("AdoAlias", "main");
    // "\" starts again from the root key.
    ASSERT_TRUE(reg.OpenKey(std::string("\\") + kBase + "\\UpdService", true));
    EXPECT_EQ(reg.CurrentPath(), std::string(kBase) + "\\UpdService");
    EXPECT_TRUE(reg.KeyExists(std::string("\\") + kBase + "\\ADO\\1"));
    EXPECT_FALSE(reg.KeyExists("ADO")); // relative to UpdService
    EXPECT_FALSE(reg.OpenKeyReadOnly("Missing"));
    EXPECT_EQ(reg.CurrentPath(), std::string(kBase) + "\\UpdService"); // still open

    // DeleteKey removes the whole tree, values included.
    EXPECT_TRUE(reg.DeleteKey(std::string("\\") + kBase + "\\ADO"));
    EXPECT_FALSE(reg.KeyExists(std::string("\\") + kBase + "\\ADO"));
    ASSERT_TRUE(reg.OpenKey(std::string("\\") + kBase + "\\ADO\\1", true));
    // The path exists again, but the value written before the deletion must not come back with it:
    // values belong to the deleted key, not to its name.
    EXPECT_FALSE(reg.ValueExists("AdoAlias"));
    // Deleting a missing key is reported by the return value and does not raise.
    EXPECT_FALSE(reg.DeleteKey(std::string("\\") + kBase + "\\Missing"));
}

// --- Windows-like functions ----------------------------------------------------

TEST_F(RegistryTest, FunctionsReturnWindowsErrorNumbers)
{
    HKEY key = nullptr;
    EXPECT_EQ(RegOpenKeyEx(HKEY_LOCAL_MACHINE, "Software\\Missing", KEY_READ, &key),
              ERROR_FILE_NOT_FOUND);
    DWORD disposition = 0;
    ASSERT_EQ(RegCreateKeyEx(HKEY_LOCAL_MACHINE, "Software\\Errors", KEY_ALL_ACCESS, &key,
                             &disposition),
              ERROR_SUCCESS);
    EXPECT_EQ(disposition, static_cast<DWORD>(REG_CREATED_NEW_KEY));
    // The NUL is part of the data: RegSetValueEx stores as many bytes as it is told and the caller
    // has to count the terminator in. The sizes read back below include it too.
    const std::string text = G("Ελληνικά") + '\0';
    ASSERT_EQ(RegSetValueEx(key, "Name", REG_SZ, reinterpret_cast<const BYTE*>(text.data()),
                            static_cast<DWORD>(text.size())),
              ERROR_SUCCESS);

    // Size first, then a buffer too small, then one that fits.
    DWORD type = 0, size = 0;
    EXPECT_EQ(RegQueryValueEx(key, "Name", &type, nullptr, &size), ERROR_SUCCESS);
    EXPECT_EQ(size, text.size());
    BYTE buf[64];
    // The size argument works both ways: the room in the buffer goes in and the size of the data
    // comes out. Here 3 goes in and the full size comes back with ERROR_MORE_DATA, so it has to be
    // set again before the next call.
    size = 3;
    EXPECT_EQ(RegQueryValueEx(key, "Name", &type, buf, &size), ERROR_MORE_DATA);
    EXPECT_EQ(size, text.size());
    size = sizeof buf;
    ASSERT_EQ(RegQueryValueEx(key, "Name", &type, buf, &size), ERROR_SUCCESS);
    EXPECT_EQ(std::string(reinterpret_cast<char*>(buf), size), text);
    EXPECT_EQ(RegQueryValueEx(key, "Other", &type, buf, &size), ERROR_FILE_NOT_FOUND);
    EXPECT_EQ(RegDeleteValue(key, "Other"), ERROR_FILE_NOT_FOUND);

    std::string name;
    EXPECT_EQ(RegEnumValue(key, 0, name, &type), ERROR_SUCCESS);
    EXPECT_EQ(name, "Name");
    // Index 0 took the list that index 1 goes on in. The key holds a single value, so index 1 is
    // already past the end.
    EXPECT_EQ(RegEnumValue(key, 1, name), ERROR_NO_MORE_ITEMS);
    EXPECT_EQ(RegEnumKeyEx(key, 0, name), ERROR_NO_MORE_ITEMS);

    // A key with subkeys cannot be deleted alone; the tree can.
    HKEY sub = nullptr;
    // One call creates a, a\b and a\b\c. That gives RegDeleteKey a parent it must refuse and a
    // leaf it may delete, and leaves a with its subkey b for RegDeleteTree.
    ASSERT_EQ(RegCreateKeyEx(key, "a\\b\\c", KEY_ALL_ACCESS, &sub), ERROR_SUCCESS);
    RegCloseKey(sub);
    EXPECT_EQ(RegDeleteKey(key, "a"), ERROR_ACCESS_DENIED);
    EXPECT_EQ(RegDeleteKey(key, "a\\b\\c"), ERROR_SUCCESS);
    EXPECT_EQ(RegDeleteTree(key, "a"), ERROR_SUCCESS);
    EXPECT_EQ(RegOpenKeyEx(key, "a", KEY_READ, &sub), ERROR_FILE_NOT_FOUND);
    // An empty subkey means the key itself, which for a root key would be the whole hive, so it is
    // refused.
    EXPECT_EQ(RegDeleteTree(HKEY_LOCAL_MACHINE, ""), ERROR_ACCESS_DENIED);

    // A read-only handle refuses writes.
    HKEY ro = nullptr;
    ASSERT_EQ(RegOpenKeyEx(HKEY_LOCAL_MACHINE, "Software\\Errors", KEY_READ, &ro), ERROR_SUCCESS);
    EXPECT_EQ(RegSetValueEx(ro, "X", REG_DWORD, buf, 4), ERROR_ACCESS_DENIED);
    // The full access asked for the new key does not help: what counts is the access of the handle
    // it would be created under.
    EXPECT_EQ(RegCreateKeyEx(ro, "New", KEY_ALL_ACCESS, &sub), ERROR_ACCESS_DENIED);
    RegCloseKey(ro);

    // A handle whose key was deleted writes nowhere: not into the key
    // created again under the same name.
    ASSERT_EQ(RegDeleteTree(HKEY_LOCAL_MACHINE, "Software\\Errors"), ERROR_SUCCESS);
    // The key was deleted by path from the root, not through this handle, and the handle still has
    // to notice. It also still has to be closed, as the next line does, before the variable is
    // used again.
    EXPECT_EQ(RegSetValueEx(key, "Late", REG_DWORD, buf, 4), ERROR_KEY_DELETED);
    RegCloseKey(key);
    ASSERT_EQ(RegCreateKeyEx(HKEY_LOCAL_MACHINE, "Software\\Errors", KEY_ALL_ACCESS, &key),
              ERROR_SUCCESS);
    // Starts at a number other than the expected one, so the 0 checked below can only come from
    // the call.
    DWORD values = 9;
    EXPECT_EQ(RegQueryInfoKey(key, nullptr, &values), ERROR_SUCCESS);
    EXPECT_EQ(values, 0u);
    RegCloseKey(key);
}

TEST_F(RegistryTest, HivesAreSeparateAndFollowOrvikRoot)
{
    TRegistry reg; // HKEY_CURRENT_USER by default
    ASSERT_TRUE(reg.OpenKey(kBase, true));
    reg.WriteInteger("LastVersionCheck", 5);
    reg.SetRootKey(HKEY_LOCAL_MACHINE);
    // The key exists in the current user's hive only. SetRootKey closed the open key, so the path
    // is looked up from the other root and must not be found there.
    EXPECT_FALSE(reg.KeyExists(kBase));

    std::string other = dir_ + "/other";
    setenv("ORVIK_ROOT", other.c_str(), 1);
    // From here the root key leads to the hive under the other directory, which has no such key.
    reg.SetRootKey(HKEY_CURRENT_USER);
    EXPECT_FALSE(reg.KeyExists(kBase));
    setenv("ORVIK_ROOT", root_.c_str(), 1);
    // The root key is not set again after the variable changes back: the directory is looked up
    // when the root is opened, so the same object finds the first hive and its value once more.
    ASSERT_TRUE(reg.OpenKeyReadOnly(kBase));
    EXPECT_EQ(reg.ReadInteger("LastVersionCheck"), 5);

    EXPECT_EQ(RegHiveFile(HKEY_LOCAL_MACHINE), root_ + "/registry/hklm.db");
    // The file name carries the effective user id, so the test asks for geteuid and not getuid.
    EXPECT_EQ(RegHiveFile(HKEY_CURRENT_USER),
              root_ + "/registry/hkcu-" + std::to_string(geteuid()) + ".db");
}

TEST_F(RegistryTest, HiveFilesAreForOwnerAndGroupOnly)
{
    // A root whose set-group-id bit hands new entries the system's group.
    ASSERT_EQ(mkdir(root_.c_str(), 0775), 0);
    // mkdir passes its mode through the umask and may drop the set-group-id bit, so chmod sets the
    // exact mode afterwards.
    ASSERT_EQ(chmod(root_.c_str(), 02775), 0);
    // The service's umask: the group still gets what it needs.
    mode_t old = umask(027);
    HKEY key = nullptr;
    ASSERT_EQ(RegCreateKeyEx(HKEY_LOCAL_MACHINE, "Software\\Modes", KEY_ALL_ACCESS, &key),
              ERROR_SUCCESS);
    const BYTE v[4] = {1, 0, 0, 0};
    ASSERT_EQ(RegSetValueEx(key, "V", REG_DWORD, v, 4), ERROR_SUCCESS);
    RegCloseKey(key);
    // The umask belongs to the whole process, so it is put back for the tests that follow.
    umask(old);

    // The mask 07777 keeps the set-group-id bit along with the permission bits. A file that cannot
    // be examined gives -1, which equals none of the expected modes.
    auto mode = [](const std::string& p) {
        struct stat st{};
        return stat(p.c_str(), &st) == 0 ? static_cast<int>(st.st_mode & 07777) : -1;
    };
    // Under the umask 027, creating the folder with 0770 alone would leave 0750, and a file
    // created with 0660 would end up as 0640. The full modes here show that the group's write
    // permission is set in spite of the umask; the leading 2 is inherited from the parent.
    EXPECT_EQ(mode(root_ + "/registry"), 02770);
    EXPECT_EQ(mode(root_ + "/registry/hklm.db"), 0660);
    // The connection is still open, so the WAL files are there.
    EXPECT_EQ(mode(root_ + "/registry/hklm.db-wal"), 0660);
    EXPECT_EQ(mode(root_ + "/registry/hklm.db-shm"), 0660);
}

// The settings folder is the system group's to write, and the service's
// install opens the hive as root: a link a member plants in the place of the
// hive, or of a file SQLite keeps beside it, would have root write wherever
// it points.
TEST_F(RegistryTest, ALinkPlantedInTheHivesPlaceOrBesideItIsNeverWrittenThrough)
{
    int n = 0;
    // The empty suffix is the hive itself; the others are the names SQLite gives its write-ahead
    // log, shared-memory file and rollback journal.
    for (const char* beside : {"", "-wal", "-shm", "-journal"}) {
        SCOPED_TRACE(std::string("hklm.db") + beside);
        // Each round has a root of its own, so no hive or link from an earlier round is in the
        // way.
        const std::string root = dir_ + "/planted" + std::to_string(++n);
        const std::string target = root + "-target";
        std::filesystem::create_directories(root + "/registry");
        { std::ofstream empty(target); }
        // The target already exists and is empty, so the link leads to a real file and a single
        // byte written through it shows in the size check below.
        std::filesystem::create_symlink(target, root + "/registry/hklm.db" + beside);
        setenv("ORVIK_ROOT", root.c_str(), 1);
        HKEY key = nullptr;
        // The open has to fail with this one error for each name, also when the link is only
        // beside the hive and the hive itself does not exist yet.
        EXPECT_EQ(RegCreateKeyEx(HKEY_LOCAL_MACHINE, "Software\\Planted", KEY_ALL_ACCESS, &key),
                  ERROR_CANT_RESOLVE_FILENAME);
        if (key)
            RegCloseKey(key);
        EXPECT_EQ(std::filesystem::file_size(target), 0u) << "written through the link";
    }
    setenv("ORVIK_ROOT", root_.c_str(), 1);
}

// --- REGEDIT4 ----------------------------------------------------------------

TEST_F(RegistryTest, Regedit4FileImportsAndExportsByteForByte)
{
    const std::string fixture = ReadFileText(Fixture("registry_greek.reg"));
    // Without this check an empty fixture could make the comparisons with the exported text below
    // pass without proving anything.
    ASSERT_FALSE(fixture.empty());
    std::string error;
    ASSERT_EQ(Regedit4ImportFile(Fixture("registry_greek.reg"), &error), ERROR_SUCCESS) << error;

    std::string text;
    ASSERT_EQ(Regedit4ExportKey(HKEY_LOCAL_MACHINE, kBase, text), ERROR_SUCCESS);
    // Equality holds only while the fixture is written just as the exporter writes: same order of
    // keys and values, same escapes, hex line breaks and line ends. An edit to the fixture has to
    // keep to that form.
    EXPECT_EQ(text, fixture);
    std::string file = dir_ + "/out.reg";
    ASSERT_EQ(Regedit4ExportFile(HKEY_LOCAL_MACHINE, kBase, file), ERROR_SUCCESS);
    EXPECT_EQ(ReadFileText(file), fixture);

    // The values arrived with their types and data.
    TRegistry reg;
    reg.SetRootKey(HKEY_LOCAL_MACHINE);
    ASSERT_TRUE(reg.OpenKeyReadOnly(kBase));
    // The empty name stands for the key's default value.
    EXPECT_EQ(reg.ReadString(""), G("Προεπιλεγμένη τιμή"));
    EXPECT_EQ(reg.ReadInteger("ListenPort"), 20004);
    EXPECT_EQ(reg.ReadInteger("EmailDbIdx"), -1);
    // In the stored value a real backslash stands before each quote, so the import has to undo the
    // escapes of both characters, and in the right order.
    EXPECT_EQ(reg.ReadString("TempAscii"), G("C:\\Temp\\Ορβικ \\\"σημείωση\\\""));
    EXPECT_EQ(reg.ReadString("Path \"quoted\""), "c:\\Tesk Marlov\\\"Orvik\"");
    EXPECT_EQ(reg.ReadDateTime("PdfSaveDate1"), 46336.0);
    EXPECT_EQ(reg.GetDataSize("Blob"), 45);
    // A value without data exists and has size 0; a missing one would give -1.
    EXPECT_EQ(reg.GetDataSize("NoBytes"), 0);
    EXPECT_EQ(reg.ReadString(G("Επεκτεινόμενο")), G("%TEMP%\\Έγγραφα"));
    EXPECT_EQ(reg.GetDataType(G("Επεκτεινόμενο")), rdExpandString);
    DWORD type = 0;
    std::string data;
    ASSERT_EQ(RegQueryValueData(reg.CurrentKey(), std::u16string_view(u"\u039b\u03af\u03c3\u03c4\u03b1"),
                                &type, &data),
              ERROR_SUCCESS); // "Λίστα" as UTF-16
    EXPECT_EQ(type, static_cast<DWORD>(REG_MULTI_SZ));
    // Each string ends with its own NUL and one more ends the list: 5+1 and 7+1 units and the last
    // 1 make 15, or 30 bytes.
    std::u16string multi = WideFromUtf8("Πρώτο") + u'\0' + WideFromUtf8("Δεύτερο") + u'\0' + u'\0';
    EXPECT_EQ(data.size(), 2 * multi.size());
    ASSERT_EQ(RegQueryValueData(reg.CurrentKey(), G("Μεγάλο"), &type, &data), ERROR_SUCCESS);
    EXPECT_EQ(type, static_cast<DWORD>(REG_QWORD));
    // The number is stored with its lowest byte first, so these bytes mean 0x10000000005. The
    // length 8 is passed because the literal contains NULs and would otherwise end after its first
    // byte.
    EXPECT_EQ(data, std::string("\x05\0\0\0\0\x01\0\0", 8));
    ASSERT_TRUE(reg.OpenKeyReadOnly("ADO\\1"));
    EXPECT_EQ(reg.ReadString("AdoAlias"), G("Κεντρική βάση"));
}

TEST_F(RegistryTest, Regedit4ImportDeletesAndTakesLooseSpelling)
{
    // Puts the keys and values in place that the text below deletes; without them the deletions
    // would prove nothing.
    ASSERT_EQ(Regedit4ImportFile(Fixture("registry_greek.reg")), ERROR_SUCCESS);
    // LF line ends, comments, blanks, short root names, upper-case hex,
    // continuation lines, deletions of keys and values.
    const std::string text =
        "REGEDIT4\n"
        "; settings moved to another machine\n"
        "\n"
        "[-HKEY_LOCAL_MACHINE\\Software\\Tesk Marlov\\Orvik\\ADO]\n"
        "\"Ignored\"=\"values of a deleted key go nowhere\"\n"
        "[hklm\\SOFTWARE\\TESK MARLOV\\ORVIK]\n"
        "\"ListenPort\"=-\n"
        "\"NotThere\"=-\n"
        "  \"Data\" = hex:0A, 0b ,\\\n"
        "     FF,\\\n"
        "\t10\n"
        "\"Small\"=dword:1\n" +
        G("[HKCU\\Software\\Tesk Marlov\\Orvik\\Ρυθμίσεις]\n\"Τιμή\"=\"ναι\"\n");
    std::string error;
    ASSERT_EQ(Regedit4Import(text, &error), ERROR_SUCCESS) << error;

    TRegistry reg;
    reg.SetRootKey(HKEY_LOCAL_MACHINE);
    ASSERT_TRUE(reg.OpenKeyReadOnly(kBase));
    // Also shows that the value line under the deleted key did not create the key again.
    EXPECT_FALSE(reg.KeyExists("ADO"));
    EXPECT_FALSE(reg.ValueExists("ListenPort"));
    // A section for an existing key changes only the values it names and leaves the others alone.
    EXPECT_TRUE(reg.ValueExists("EmailDbIdx"));
    unsigned char data[8] = {};
    // The buffer is larger than the value and the result is the value's own size. The four bytes
    // come from three source lines, with mixed case and blanks around the commas.
    EXPECT_EQ(reg.ReadBinaryData("Data", data, sizeof data), 4);
    EXPECT_EQ(std::string(reinterpret_cast<char*>(data), 4), "\x0a\x0b\xff\x10");
    EXPECT_EQ(reg.ReadInteger("Small"), 1);
    reg.SetRootKey(HKEY_CURRENT_USER);
    ASSERT_TRUE(reg.OpenKeyReadOnly(std::string(kBase) + "\\" + G("Ρυθμίσεις")));
    EXPECT_EQ(reg.ReadString(G("Τιμή")), G("ναι"));
}

TEST_F(RegistryTest, Regedit4SyntaxErrorsChangeNothing)
{
    struct Case {
        std::string body;
        std::string error;
    };
    const std::vector<Case> cases = {
        {"[HKEY_LOCAL_MACHINE\\Software\\A\n", "line 4: a key line must end with \"]\""},
        {"[HKEY_USERS\\Software\\A]\n", "line 4: unknown root key"},
        {"\"V\"=dword:123456789\n", "line 4: bad dword data"},
        {"\"V\"=hex:01,zz\n", "line 4: bad hex data"},
        {"\"V\"=hex:01,,02\n", "line 4: bad hex data"},
        {"\"V\"=hex(x):01\n", "line 4: bad hex type"},
        {"\"V\"=\"open\n", "line 4: bad string data"},
        {"\"V\"=\"a\" trailing\n", "line 4: bad string data"},
        {"\"V\n", "line 4: unterminated value name"},
        {"\"V\"\n", "line 4: \"=\" expected"},
        {"\"V\"=other\n", "line 4: unknown value data"},
        {"V=1\n", "line 4: neither a key nor a value"},
    };
    for (const auto& c : cases) {
        // The first two lines would be applied if the text were not checked
        // as a whole first.
        std::string text = "REGEDIT4\r\n[HKEY_LOCAL_MACHINE\\Software\\Applied]\r\n\"V\"=dword:1\r\n" +
                           c.body;
        std::string error;
        EXPECT_EQ(Regedit4Import(text, &error), ERROR_INVALID_DATA) << c.body;
        // Compares only the beginning, so a message may go on with more detail after the expected
        // text.
        EXPECT_EQ(error.substr(0, c.error.size()), c.error) << c.body;
        HKEY key = nullptr;
        // The valid lines in front of the bad one must have left no trace, not even the empty key.
        EXPECT_EQ(RegOpenKeyEx(HKEY_LOCAL_MACHINE, "Software\\Applied", KEY_READ, &key),
                  ERROR_FILE_NOT_FOUND)
            << c.body;
    }
    std::string error;
    EXPECT_EQ(Regedit4Import("\"V\"=dword:1\r\n", &error), ERROR_INVALID_DATA);
    EXPECT_EQ(error, "not a REGEDIT4 file");
    EXPECT_EQ(Regedit4Import("REGEDIT4\r\n\"V\"=dword:1\r\n", &error), ERROR_INVALID_DATA);
    EXPECT_EQ(error, "line 2: a value before the first key");
}

// Every export breaks hex data after every twentieth byte, whatever the
// name in front of it; the operators' tool once broke it before column 80
// as regedit does, unlike the settings export.
TEST_F(RegistryTest, Regedit4HexLinesBreakAfterEveryTwentiethByte)
{
    // The counts sit on both sides of the break: 19, 20 and 21 around one full line, 40 for two
    // full lines with nothing left over, and 0 for a value with no bytes.
    for (std::size_t count : {0u, 1u, 19u, 20u, 21u, 40u, 45u, 100u}) {
        std::string bytes;
        for (std::size_t i = 0; i < count; ++i)
            bytes += static_cast<char>(0x5a);
        // Three name lengths, the longest of 40 characters, would move the break if it depended on
        // the column.
        for (std::size_t len : {0u, 4u, 40u}) {
            std::string out;
            Regedit4HexValue(out, std::string(len, 'n'), REG_BINARY, bytes);
            std::vector<std::string> lines;
            std::size_t start = 0, nl;
            while ((nl = out.find("\r\n", start)) != std::string::npos) {
                lines.push_back(out.substr(start, nl - start));
                start = nl + 2;
            }
            // Holds only when the output ends with a line end; text left after the last one would
            // keep start short of the end.
            ASSERT_EQ(start, out.size());
            // Rounds up to whole lines: 45 bytes give 64 / 20 = 3. No bytes would give 0 by that
            // formula, but the line with the name is still written.
            ASSERT_EQ(lines.size(), count == 0 ? 1u : (count + 19) / 20) << count;
            for (std::size_t i = 0; i < lines.size(); ++i) {
                const std::string& line = lines[i];
                std::size_t on_line = 0;
                // Counts the bytes on the line by their text. The name is made of "n" and the rest
                // of the prefix has no "5a", so only data can match.
                for (std::size_t p = 0; (p = line.find("5a", p)) != std::string::npos; p += 2)
                    ++on_line;
                if (i + 1 < lines.size()) {
                    EXPECT_EQ(on_line, 20u) << count << " bytes, line " << i;
                    EXPECT_EQ(line.substr(line.size() - 2), ",\\");
                } else {
                    // What the full lines before it left over: with 45 bytes the last line has i =
                    // 2 and holds 5.
                    EXPECT_EQ(on_line, count - 20 * i) << count << " bytes, last line";
                }
                if (i > 0) {
                    EXPECT_EQ(line.substr(0, 2), "  ");
                }
            }
        }
    }
}

TEST_F(RegistryTest, Regedit4StyleForTheSettingsExport)
{
    // The settings export: the default value as "", names as they are.
    Regedit4Style style;
    style.default_as_at = false;
    style.escape_names = false;
    std::string bytes;
    // All 45 bytes differ, so one that is lost or moved at a line break shows in the comparison.
    for (int i = 0; i < 45; ++i)
        bytes += static_cast<char>(i);
    std::string out;
    Regedit4HexValue(out, "", REG_BINARY, bytes, style);
    EXPECT_EQ(out,
              "\"\"=hex:00,01,02,03,04,05,06,07,08,09,0a,0b,0c,0d,0e,0f,10,11,12,13,\\\r\n"
              "  14,15,16,17,18,19,1a,1b,1c,1d,1e,1f,20,21,22,23,24,25,26,27,\\\r\n"
              "  28,29,2a,2b,2c\r\n");
    // The functions append to out, which is why the three calls below build one text and why the
    // earlier one is cleared first.
    out.clear();
    Regedit4StringValue(out, "a\"b", "C:\\x \"y\"", style);
    Regedit4DwordValue(out, "N", 255, style);
    Regedit4HexValue(out, "E", REG_BINARY, "", style);
    // Only the name is left unescaped by this style; the data still gets its backslashes and
    // quotes escaped. The number 255 is padded to eight hex digits, and empty data ends right
    // after the colon.
    EXPECT_EQ(out, "\"a\"b\"=\"C:\\\\x \\\"y\\\"\"\r\n\"N\"=dword:000000ff\r\n\"E\"=hex:\r\n");
    EXPECT_EQ(Regedit4KeyLines(HKEY_LOCAL_MACHINE, "Software\\X"),
              "\r\n[HKEY_LOCAL_MACHINE\\Software\\X]\r\n");
}

TEST_F(RegistryTest, Regedit4KeepsStringsWithLineBreaks)
{
    TRegistry reg;
    reg.SetRootKey(HKEY_LOCAL_MACHINE);
    ASSERT_TRUE(reg.OpenKey("Software\\Lines", true));
    reg.WriteString("Note", "one\r\ntwo");
    reg.CloseKey();
    std::string text;
    ASSERT_EQ(Regedit4ExportKey(HKEY_LOCAL_MACHINE, "Software\\Lines", text), ERROR_SUCCESS);
    // A quoted string must end on its own line, so a text with a line break is written as hex with
    // type 1, REG_SZ. The bytes are 1253, one for each character, with CR LF as 0d,0a and the
    // terminating NUL as 00.
    EXPECT_NE(text.find("\"Note\"=hex(1):6f,6e,65,0d,0a,74,77,6f,00\r\n"), std::string::npos);
    // Removes the key, so the value read below can only come from the imported text.
    ASSERT_EQ(RegDeleteTree(HKEY_LOCAL_MACHINE, "Software\\Lines"), ERROR_SUCCESS);
    ASSERT_EQ(Regedit4Import(text), ERROR_SUCCESS);
    ASSERT_TRUE(reg.OpenKeyReadOnly("Software\\Lines"));
    EXPECT_EQ(reg.ReadString("Note"), "one\r\ntwo");
}

// --- Many processes ------------------------------------------------------------

TEST_F(RegistryTest, ReadersInOtherProcessesSeeConsistentDataWhileOneWrites)
{
    const std::string helper = TestHelperProgram("platform_helper_registry");
    // The last round also appears as 300 and K298 to K300 in the checks at the end; they have to
    // change together.
    const std::string rounds = "300";

    // No hive yet: the processes also race to create it.
    std::vector<pid_t> readers;
    for (int i = 0; i < 4; ++i) {
        std::string err = dir_ + "/reader" + std::to_string(i) + ".err";
        // The readers start before the writer and retry while the key is not there, so they are
        // already polling when the first round is written.
        pid_t pid = Spawn({helper, "reader", rounds}, dir_ + "/reader" + std::to_string(i) + ".out",
                          err);
        ASSERT_GT(pid, 0);
        readers.push_back(pid);
    }
    pid_t writer = Spawn({helper, "writer", rounds}, "", dir_ + "/writer.err");
    ASSERT_GT(writer, 0);

    int writer_status = Wait(writer);
    // A reader loops until it sees the last round, which never comes if the writer failed. Killing
    // the readers keeps the waits below from hanging; they are still reaped there and then report
    // 137.
    if (writer_status != 0) {
        for (pid_t pid : readers)
            kill(pid, SIGKILL);
    }
    EXPECT_EQ(writer_status, 0) << ReadFileText(dir_ + "/writer.err");
    for (std::size_t i = 0; i < readers.size(); ++i) {
        int status = Wait(readers[i]);
        EXPECT_EQ(status, 0) << ReadFileText(dir_ + "/reader" + std::to_string(i) + ".err");
        // A reader prints how many passes it made; a count above 0 shows that it really read and
        // did not just exit with 0.
        EXPECT_GT(std::atol(ReadFileText(dir_ + "/reader" + std::to_string(i) + ".out").c_str()), 0);
    }

    // And this process sees the last round.
    TRegistry reg;
    reg.SetRootKey(HKEY_LOCAL_MACHINE);
    ASSERT_TRUE(reg.OpenKeyReadOnly("Software\\Stress"));
    EXPECT_EQ(reg.ReadInteger("Number"), 300);
    ASSERT_TRUE(reg.OpenKeyReadOnly("Keys"));
    // Round i creates K<i> and then deletes K<i-3>, so round 300 removed K297 and the last three
    // are left.
    EXPECT_EQ(reg.GetKeyNames(), (std::vector<std::string>{"K298", "K299", "K300"}));
}

// --- orvikreg ------------------------------------------------------------------

TEST_F(RegistryTest, OrvikregImportQueryExportRoundTrip)
{
#ifndef ORVIKREG_PATH
    // Fails and does not skip, so a build that leaves out the tool cannot pass unnoticed.
    FAIL() << "built without the orvikreg tool";
#else
    const std::string tool = ORVIKREG_PATH;
    const std::string fixture = Fixture("registry_greek.reg");

    RunResult r = Run({tool, "import", fixture});
    ASSERT_EQ(r.status, 0) << r.err;
    EXPECT_EQ(r.err, "");

    // The name is given in lower case while the value is ListenPort, so the lookup through the
    // tool ignores case as well. With a value name the tool prints the data alone.
    r = Run({tool, "query", kBaseFull, "listenport"});
    EXPECT_EQ(r.status, 0) << r.err;
    EXPECT_EQ(r.out, "20004\n");
    // Arguments and output are UTF-8.
    r = Run({tool, "query", "HKLM\\Software\\Tesk Marlov\\Orvik\\Ρυθμίσεις", ""});
    EXPECT_EQ(r.status, 0) << r.err;
    EXPECT_EQ(r.out, "προεπιλογή\n");
    r = Run({tool, "query", "HKLM\\Software\\Tesk Marlov\\Orvik\\ADO"});
    EXPECT_EQ(r.status, 0) << r.err;
    // This key has no values, so its own line is followed by a blank one and then the subkey with
    // its full path, the root name spelled out although the query used the short one.
    EXPECT_EQ(r.out, "HKEY_LOCAL_MACHINE\\Software\\Tesk Marlov\\Orvik\\ADO\n\n"
                     "HKEY_LOCAL_MACHINE\\Software\\Tesk Marlov\\Orvik\\ADO\\1\n");
    r = Run({tool, "query", "HKLM\\Software\\Tesk Marlov\\Orvik\\ADO\\1"});
    EXPECT_EQ(r.out, "HKEY_LOCAL_MACHINE\\Software\\Tesk Marlov\\Orvik\\ADO\\1\n"
                     "    AdoAlias    REG_SZ    Κεντρική βάση\n"
                     "    CacheDays    REG_DWORD    7\n");

    const std::string out = dir_ + "/exported.reg";
    r = Run({tool, "export", kBaseFull, out});
    ASSERT_EQ(r.status, 0) << r.err;
    EXPECT_EQ(ReadFileText(out), ReadFileText(fixture));

    // Failures: exit 1, a message on stderr, nothing on stdout.
    struct Case {
        std::vector<std::string> args;
        std::string message;
    };
    const std::vector<Case> failures = {
        {{tool, "query", "HKLM\\Software\\Missing"}, "cannot open HKLM\\Software\\Missing"},
        {{tool, "query", kBaseFull, "Missing"}, "cannot read value \"Missing\""},
        {{tool, "query", "HKEY_USERS\\x"}, "unknown root key"},
        {{tool, "import", dir_ + "/no-such.reg"}, "no-such.reg"},
        {{tool, "export", "HKLM\\Software\\Missing", out}, "cannot export"},
        {{tool, "frobnicate"}, "usage"},
    };
    for (const auto& c : failures) {
        r = Run(c.args);
        // Every failure has the same exit code, so the text on stderr is what tells them apart.
        EXPECT_EQ(r.status, 1) << c.args[1];
        EXPECT_EQ(r.out, "") << c.args[1];
        EXPECT_NE(r.err.find(c.message), std::string::npos) << r.err;
    }
    // The temporary stream is closed at the end of the statement, so the file is complete before
    // the tool reads it.
    std::ofstream(dir_ + "/bad.reg") << "REGEDIT4\n[HKLM\\Software\\Bad]\n\"V\"=dword:xyz\n";
    r = Run({tool, "import", dir_ + "/bad.reg"});
    EXPECT_EQ(r.status, 1);
    EXPECT_NE(r.err.find("line 3: bad dword data"), std::string::npos) << r.err;
#endif
}

// An operator writes a .reg file in the editor's UTF-8, with or without the
// byte order mark, or in 1253 as exported: each stores the same Greek.
TEST_F(RegistryTest, OrvikregImportTakesUtf8And1253Files)
{
#ifndef ORVIKREG_PATH
    FAIL() << "built without the orvikreg tool";
#else
    const std::string tool = ORVIKREG_PATH;
    // The euro sign is one byte in 1253 and three in UTF-8, so treating one encoding as the other
    // would change the text.
    const std::string greek = "Κεντρική βάση €";
    auto WriteText = [this](const std::string& name, const std::string& bytes) {
        const std::string path = dir_ + "/" + name;
        // Binary mode keeps the CR LF line ends as given, and the temporary stream has closed the
        // file before its path is returned.
        std::ofstream(path, std::ios::binary) << bytes;
        return path;
    };
    auto file_text = [](const std::string& value) {
        return "REGEDIT4\r\n\r\n[HKEY_LOCAL_MACHINE\\Software\\Tesk Marlov\\Orvik\\Κλειδί]\r\n\"Όνομα\"=\"" +
               value + "\"\r\n";
    };
    const struct {
        const char* what;
        std::string bytes;
    } files[] = {
        {"UTF-8 with the byte order mark", "\xEF\xBB\xBF" + file_text(greek)},
        {"UTF-8", file_text(greek)},
        {"1253", Utf8ToCp1253(file_text(greek))},
    };
    for (const auto& f : files) {
        // Clears what the previous round imported, so a failed import cannot be hidden by an equal
        // value already stored. In the first round there is nothing to delete.
        Run({tool, "import", WriteText("empty.reg", "REGEDIT4\r\n\r\n[-HKEY_LOCAL_MACHINE\\Software\\Tesk Marlov]\r\n")});
        const std::string file = WriteText("greek.reg", f.bytes);
        RunResult r = Run({tool, "import", file});
        ASSERT_EQ(r.status, 0) << f.what << ": " << r.err;
        r = Run({tool, "query", "HKLM\\Software\\Tesk Marlov\\Orvik\\Κλειδί", "Όνομα"});
        EXPECT_EQ(r.status, 0) << f.what << ": " << r.err;
        EXPECT_EQ(r.out, greek + "\n") << f.what;
        // Stored as the programs read it: 1253.
        HKEY key = nullptr;
        // Import and query could make the same conversion mistake in opposite directions and still
        // agree, so the value is also read by this process, without the tool.
        ASSERT_EQ(RegOpenKeyEx(HKEY_LOCAL_MACHINE, G("Software\\Tesk Marlov\\Orvik\\Κλειδί"), KEY_READ, &key), 0u)
            << f.what;
        DWORD type = 0;
        std::string data;
        EXPECT_EQ(RegQueryValueData(key, G("Όνομα"), &type, &data), 0u);
        // The data includes its terminating NUL, so it is cut there before the comparison.
        EXPECT_EQ(data.substr(0, data.find('\0')), G(greek)) << f.what;
        RegCloseKey(key);
    }

    // A character that 1253 lacks: refused whole, by its line, not stored
    // as "?".
    Run({tool, "import", WriteText("empty.reg", "REGEDIT4\r\n\r\n[-HKEY_LOCAL_MACHINE\\Software\\Tesk Marlov]\r\n")});
    RunResult r = Run({tool, "import", WriteText("cjk.reg", file_text("βάση 中"))});
    EXPECT_EQ(r.status, 1);
    EXPECT_NE(r.err.find("line 4: a character that code page 1253 lacks"), std::string::npos) << r.err;
    r = Run({tool, "query", "HKLM\\Software\\Tesk Marlov\\Orvik\\Κλειδί"});
    // The key must not exist either: the file was refused as a whole and not just the line with
    // the bad character.
    EXPECT_EQ(r.status, 1) << r.out;

    // The usage says which encodings import reads.
    r = Run({tool, "--help"});
    EXPECT_EQ(r.status, 0);
    EXPECT_NE(r.out.find("UTF-8 (with or without a byte order mark) or code page\n1253"), std::string::npos)
        << r.out;
#endif
}

} // namespace

// --- Transactions ------------------------------------------------------------

TEST_F(RegistryTest, TransactionKeepsNothingUnlessCommittedAndHidesItsWritesFromOthers)
{
#ifndef ORVIKREG_PATH
    FAIL() << "built without the orvikreg tool";
#else
    const std::string tool = ORVIKREG_PATH;
    {
        TRegistry reg;
        reg.SetRootKey(HKEY_LOCAL_MACHINE);
        ASSERT_TRUE(reg.OpenKey(kBase, true));
        reg.WriteInteger("ListenPort", 20004);
        reg.CreateKey("SCHEDULE\\CRONTAB1");
    }
    // Reads through a child because this process sees its own uncommitted writes; a separate
    // process shows what has been committed.
    auto port_seen_by_another_process = [&] {
        RunResult r = Run({tool, "query", kBaseFull, "ListenPort"});
        return r.out;
    };

    // Rolled back: values, new keys and deleted keys are as before.
    {
        // Declared before the TRegistry object, so it is destroyed after it. The block ends
        // without Commit, and that is what rolls the writes back.
        RegTransaction tx(HKEY_LOCAL_MACHINE);
        ASSERT_EQ(tx.Begun(), 0u);
        TRegistry reg;
        reg.SetRootKey(HKEY_LOCAL_MACHINE);
        ASSERT_TRUE(reg.OpenKey(kBase, true));
        reg.WriteInteger("ListenPort", 9100);
        EXPECT_EQ(reg.ReadInteger("ListenPort"), 9100); // the writer sees its own writes
        EXPECT_TRUE(reg.DeleteKey("SCHEDULE"));
        EXPECT_TRUE(reg.CreateKey("NEGLECT"));
        // The read succeeds while the transaction is still open and gives the old number: it
        // neither waits for the writer nor sees its 9100.
        EXPECT_EQ(port_seen_by_another_process(), "20004\n");
    }
    {
        TRegistry reg(KEY_READ);
        reg.SetRootKey(HKEY_LOCAL_MACHINE);
        ASSERT_TRUE(reg.OpenKeyReadOnly(kBase));
        // Three kinds of change have to be undone: an overwritten value, a deleted tree and a new
        // key.
        EXPECT_EQ(reg.ReadInteger("ListenPort"), 20004);
        EXPECT_TRUE(reg.KeyExists("SCHEDULE\\CRONTAB1"));
        EXPECT_FALSE(reg.KeyExists("NEGLECT"));
    }

    // Committed: everything at once.
    {
        RegTransaction tx(HKEY_LOCAL_MACHINE);
        ASSERT_EQ(tx.Begun(), 0u);
        TRegistry reg;
        reg.SetRootKey(HKEY_LOCAL_MACHINE);
        ASSERT_TRUE(reg.OpenKey(kBase, true));
        reg.WriteInteger("ListenPort", 9100);
        EXPECT_TRUE(reg.DeleteKey("SCHEDULE"));
        EXPECT_EQ(tx.Commit(), 0u);
    }
    EXPECT_EQ(port_seen_by_another_process(), "9100\n");
    TRegistry reg(KEY_READ);
    reg.SetRootKey(HKEY_LOCAL_MACHINE);
    // The deletion became durable together with the new port number, by the one Commit.
    EXPECT_FALSE(reg.KeyExists(std::string(kBase) + "\\SCHEDULE"));
#endif
}

TEST_F(RegistryTest, SecondTransactionOnTheSameHiveIsRefusedAndLeavesTheFirstAlone)
{
    RegTransaction first(HKEY_LOCAL_MACHINE);
    ASSERT_EQ(first.Begun(), 0u);
    {
        TRegistry reg;
        reg.SetRootKey(HKEY_LOCAL_MACHINE);
        ASSERT_TRUE(reg.OpenKey(kBase, true));
        // Written through an ordinary object that knows nothing of the transaction, yet it belongs
        // to the first one because it is on the same hive and thread.
        reg.WriteString("SmtpFrom", "a@b");
    }
    {
        // The inner block makes the refused object's destructor run before the first transaction
        // commits. Having begun nothing, it must not roll back the write above, which the last
        // check confirms.
        RegTransaction second(HKEY_LOCAL_MACHINE);
        EXPECT_EQ(second.Begun(), static_cast<DWORD>(ERROR_BUSY));
    }
    EXPECT_EQ(first.Commit(), 0u);
    TRegistry reg(KEY_READ);
    reg.SetRootKey(HKEY_LOCAL_MACHINE);
    ASSERT_TRUE(reg.OpenKeyReadOnly(kBase));
    EXPECT_EQ(reg.ReadString("SmtpFrom"), "a@b");
}
