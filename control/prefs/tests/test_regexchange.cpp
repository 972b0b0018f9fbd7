// Export and import of the settings tree: a fixture tree goes out and
// comes back the same; passwords never leave the machine; a file that
// reaches outside the settings or gives a value the wrong type changes
// nothing; what an import changed is told.
#include "control/prefs/regexchange.h"

#include "platform/base/text.h"
#include "platform/registry/regedit4.h"
#include "platform/registry/registry.h"
#include "platform/tests/scratch.h"

#include <gmock/gmock.h>

#include <map>
#include <string>
#include <vector>

using ::testing::HasSubstr;
using ::testing::Not;
using platform::G;

namespace {

const char* const kFixture =
    "REGEDIT4\r\n\r\n"
    "[HKEY_LOCAL_MACHINE\\Software\\Tesk Marlov\\Orvik]\r\n"
    "\"ListenPort\"=dword:00004e24\r\n"
    "\"SmtpHostPort\"=\"mail.example:587\"\r\n"
    "\"SmtpUser\"=\"orvik\"\r\n"
    "\"SmtpPassword\"=\"smtp-secret-1\"\r\n"
    "\"UserPwd\"=\"$argon2id$v=19$m=65536,t=2,p=1$c2FsdHNhbHQ$aGFzaGhhc2g\"\r\n"
    "\"TempAscii\"=\"/var/spool/orvik\"\r\n\r\n"
    "[HKEY_LOCAL_MACHINE\\Software\\Tesk Marlov\\Orvik\\ADO\\1]\r\n"
    "\"AdoAlias\"=\"main\"\r\n"
    "\"SmtpPassword\"=\"smtp-secret-3\"\r\n"
    "\"AdoCoStr\"=\"Driver={MariaDB Unicode};Server=127.0.0.1;Uid=u;Pwd={db;secret-2};Database=orvik\"\r\n\r\n"
    "[HKEY_LOCAL_MACHINE\\Software\\Tesk Marlov\\Orvik\\NEGLECT]\r\n"
    "\"1\"=\"Τιμή\"\r\n\r\n"
    "[HKEY_LOCAL_MACHINE\\Software\\Tesk Marlov\\Orvik\\SCAN]\r\n"
    "\"Method1\"=dword:00000007\r\n"
    "\"Folder1\"=\"/scan/in\"\r\n\r\n";

class RegExchange : public ::testing::Test {
protected:
    void SetUp() override
    {
        std::filesystem::create_directories(scratch_ / "root");
        root_ = std::make_unique<EnvVar>("ORVIK_ROOT", (scratch_ / "root").c_str());
        std::string error;
        ASSERT_EQ(platform::Regedit4Import(G(kFixture), &error), 0u) << error;
    }

    static std::string Tree()
    {
        std::string text;
        platform::Regedit4ExportKey(platform::HKEY_LOCAL_MACHINE, "Software\\Tesk Marlov\\Orvik", text);
        return text;
    }

    // From here on the hives of another machine, which has no settings.
    void MoveToAnEmptyMachine()
    {
        root_.reset();
        std::filesystem::create_directories(scratch_ / "other");
        root_ = std::make_unique<EnvVar>("ORVIK_ROOT", (scratch_ / "other").c_str());
    }

    ScratchFolder scratch_;
    std::unique_ptr<EnvVar> root_;
};

} // namespace

TEST_F(RegExchange, ExportThenImportGivesTheSameTreeAndKeepsThePasswordsOfTheMachine)
{
    const std::string before = Tree();
    const std::string file = scratch_ / "orvik.regx";
    ASSERT_EQ(ExportSettingsFile(file), "");
    const std::string exported = ReadFileText(file);
    EXPECT_EQ(exported.rfind("REGEDIT4\r\n; ", 0), 0u) << "the first lines say what is left out";
    EXPECT_THAT(exported, Not(HasSubstr("smtp-secret-1")));
    EXPECT_THAT(exported, Not(HasSubstr("smtp-secret-3"))) << "a secret's name outside the base key";
    EXPECT_THAT(exported, Not(HasSubstr("secret-2")));
    EXPECT_THAT(exported, Not(HasSubstr("$argon2")));
    EXPECT_THAT(exported, HasSubstr("Pwd=********;"));
    EXPECT_EQ(std::filesystem::status(file).permissions() & std::filesystem::perms::others_read,
              std::filesystem::perms::none);

    // Into a machine that has its own passwords: they stay.
    const cIMPORTRESULT same = ImportSettingsFile(file);
    ASSERT_TRUE(same.Ok) << same.Error;
    EXPECT_EQ(same.Changes, std::vector<std::string>{});
    EXPECT_EQ(Tree(), before);

    // Into an empty machine: the tree without its secrets.
    MoveToAnEmptyMachine();
    const cIMPORTRESULT fresh = ImportSettingsFile(file);
    ASSERT_TRUE(fresh.Ok) << fresh.Error;
    EXPECT_THAT(fresh.Changes, ::testing::Contains("added Software\\Tesk Marlov\\Orvik\\ListenPort"));
    const std::string copied = Tree();
    EXPECT_THAT(copied, HasSubstr("\"ListenPort\"=dword:00004e24"));
    EXPECT_THAT(copied, HasSubstr(G("Τιμή")));
    EXPECT_THAT(copied, HasSubstr("Uid=u;Database=orvik")) << "a masked password is left out";
    EXPECT_THAT(copied, Not(HasSubstr("********")));
    EXPECT_THAT(copied, Not(HasSubstr("SmtpPassword")));
}

// Only REG_SZ texts were masked: a connection string stored as another
// string type, which the database layer reads all the same, left with its
// password.
TEST_F(RegExchange, AConnectionStringOfEveryStringTypeLeavesWithoutItsPassword)
{
    platform::HKEY key = nullptr;
    ASSERT_EQ(platform::RegCreateKeyEx(platform::HKEY_LOCAL_MACHINE, "Software\\Tesk Marlov\\Orvik\\ADO\\2",
                                       platform::KEY_ALL_ACCESS, &key),
              0u);
    const struct {
        const char* name;
        platform::DWORD type;
        std::string data;
    } values[] = {
        {"AdoCoStr", platform::REG_EXPAND_SZ, std::string("Server=%HOST%;Uid=u;Pwd=expand-secret;\0", 39)},
        {"Multi", platform::REG_MULTI_SZ, std::string("Server=a\0Uid=u;Pwd=multi-secret\0\0", 33)},
        {"AfterNul", platform::REG_SZ, std::string("Driver={x\0;Pwd={nul;secret};\0", 29)},
    };
    for (const auto& v : values)
        ASSERT_EQ(platform::RegSetValueEx(key, v.name, v.type, reinterpret_cast<const platform::BYTE*>(v.data.data()),
                                          static_cast<platform::DWORD>(v.data.size())),
                  0u)
            << v.name;
    platform::RegCloseKey(key);

    std::string error;
    const std::string exported = ExportSettingsText(&error);
    ASSERT_EQ(error, "");
    EXPECT_THAT(exported, Not(HasSubstr("secret")));
    // What stays is the value as it was, with the mask in the password's
    // place.
    std::vector<platform::Regedit4Op> ops;
    ASSERT_EQ(platform::Regedit4Parse(exported, ops, &error), 0u) << error;
    std::map<std::string, std::string> data;
    for (const auto& op : ops)
        if (op.kind == platform::Regedit4Op::Kind::SetValue)
            data[op.name] = op.data;
    EXPECT_EQ(data["AdoCoStr"], std::string("Server=%HOST%;Uid=u;Pwd=********;\0", 34));
    EXPECT_EQ(data["Multi"], std::string("Server=a\0Uid=u;Pwd=********\0\0", 29));
}

TEST_F(RegExchange, ImportSaysWhatItChangedAndTakesA64BitExport)
{
    const std::string text =
        "REGEDIT4\r\n\r\n"
        "[HKEY_LOCAL_MACHINE\\SOFTWARE\\WOW6432Node\\Tesk Marlov\\Orvik]\r\n"
        "\"ListenPort\"=dword:00004e25\r\n"
        "\"SmtpUser\"=-\r\n\r\n"
        "[-HKEY_LOCAL_MACHINE\\SOFTWARE\\WOW6432Node\\Tesk Marlov\\Orvik\\NEGLECT]\r\n\r\n"
        "[HKEY_LOCAL_MACHINE\\SOFTWARE\\Tesk Marlov\\Tesk Spooler]\r\n"
        "\"FirstTempDir\"=\"/var/spool/pmon\"\r\n";
    const cIMPORTRESULT result = ImportSettingsText(text);
    ASSERT_TRUE(result.Ok) << result.Error;
    EXPECT_EQ(result.Changes, (std::vector<std::string>{
                                  "changed SOFTWARE\\Tesk Marlov\\Orvik\\ListenPort",
                                  "deleted SOFTWARE\\Tesk Marlov\\Orvik\\SmtpUser",
                                  "deleted key SOFTWARE\\Tesk Marlov\\Orvik\\NEGLECT",
                                  "added key SOFTWARE\\Tesk Marlov\\Tesk Spooler",
                                  "added SOFTWARE\\Tesk Marlov\\Tesk Spooler\\FirstTempDir",
                              }));
    EXPECT_THAT(Tree(), HasSubstr("\"ListenPort\"=dword:00004e25"));
}

TEST_F(RegExchange, AForeignKeyOrAWrongTypeRefusesTheWholeFile)
{
    const std::string before = Tree();
    struct Case {
        std::string what, text, error;
    } cases[] = {
        {"a foreign key after a good one",
         "REGEDIT4\r\n\r\n[HKEY_LOCAL_MACHINE\\Software\\Tesk Marlov\\Orvik]\r\n\"ListenPort\"=dword:00000001\r\n\r\n"
         "[HKEY_LOCAL_MACHINE\\Software\\Microsoft\\Windows\\Run]\r\n\"x\"=\"evil.exe\"\r\n",
         "line 6: the key \"HKEY_LOCAL_MACHINE\\Software\\Microsoft\\Windows\\Run\" is not part of the settings"},
        {"a key that only begins like the base",
         "REGEDIT4\r\n\r\n[HKEY_LOCAL_MACHINE\\Software\\Tesk Marlov\\OrvikEvil]\r\n\"a\"=\"b\"\r\n",
         "is not part of the settings"},
        {"the current user's hive",
         "REGEDIT4\r\n\r\n[HKEY_CURRENT_USER\\Software\\Tesk Marlov\\Orvik]\r\n\"a\"=\"b\"\r\n",
         "is not part of the settings"},
        {"a port as text",
         "REGEDIT4\r\n\r\n[HKEY_LOCAL_MACHINE\\Software\\Tesk Marlov\\Orvik]\r\n\"SmtpFrom\"=\"a@b\"\r\n"
         "\"ListenPort\"=\"20004\"\r\n",
         "line 5: \"ListenPort\" should be a DWORD"},
        {"a folder as a number",
         "REGEDIT4\r\n\r\n[HKEY_LOCAL_MACHINE\\Software\\Tesk Marlov\\Orvik\\SCAN]\r\n\"Folder1\"=dword:00000001\r\n",
         "\"Folder1\" should be a string"},
        {"deleting the whole settings",
         "REGEDIT4\r\n\r\n[-HKEY_LOCAL_MACHINE\\Software\\Tesk Marlov\\Orvik]\r\n",
         "may not be deleted"},
        {"not REGEDIT4", "Windows Registry Editor Version 5.00\r\n", "not a REGEDIT4 file"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        const cIMPORTRESULT result = ImportSettingsText(c.text);
        EXPECT_FALSE(result.Ok);
        EXPECT_THAT(result.Error, HasSubstr(c.error));
        EXPECT_EQ(Tree(), before);
    }
}

TEST(ConnectionPasswords, MaskedAndTakenBack)
{
    struct Case {
        std::string text, masked;
    } cases[] = {
        {"Server=a;Uid=u;Pwd=p;", "Server=a;Uid=u;Pwd=********;"},
        {"Server=a;PASSWORD={x;y}", "Server=a;PASSWORD=********"},
        {"Provider=SQLOLEDB;Integrated Security=SSPI", "Provider=SQLOLEDB;Integrated Security=SSPI"},
        {"", ""},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.text);
        EXPECT_EQ(MaskConnectionPassword(c.text), c.masked);
        EXPECT_EQ(UnmaskConnectionPassword(MaskConnectionPassword(c.text), c.text), c.text);
    }
}

namespace {

// Sets a value of any type under the settings' base key (below it with sub).
void PutValue(const std::string& sub, const std::string& name, platform::DWORD type, const std::string& data)
{
    platform::HKEY key = nullptr;
    ASSERT_EQ(platform::RegCreateKeyEx(platform::HKEY_LOCAL_MACHINE, "Software\\Tesk Marlov\\Orvik" + sub, platform::KEY_ALL_ACCESS, &key), 0u);
    EXPECT_EQ(platform::RegSetValueEx(key, name, type, reinterpret_cast<const platform::BYTE*>(data.data()),
                                      static_cast<platform::DWORD>(data.size())),
              0u);
    platform::RegCloseKey(key);
}

// Every byte of every value of a REGEDIT4 text, whatever its type (hex
// values read back), one after another.
std::string ValueBytes(const std::string& text)
{
    std::vector<platform::Regedit4Op> ops;
    std::string error;
    EXPECT_EQ(platform::Regedit4Parse(text, ops, &error), 0u) << error;
    std::string all;
    for (const platform::Regedit4Op& op : ops)
        all += op.name + "=" + op.data + "\n";
    return all;
}

using namespace std::string_literals;

} // namespace

// A connection string is a secret by what it holds, not by how it is
// stored: the readers take REG_EXPAND_SZ as they take REG_SZ, and any type
// can come in with an import. Its password leaves the machine in no form,
// nor any piece of a password in quotes.
TEST_F(RegExchange, APasswordLeavesInNoTypeOfValue)
{
    const struct {
        const char* sub;
        const char* name;
        platform::DWORD type;
        std::string data;
    } values[] = {
        {"\\ADO\\2", "AdoCoStr", platform::REG_EXPAND_SZ,
         "Driver={MariaDB Unicode};Server=db;Uid=u;Pwd=expand-secret;Database=%DB%\0"s},
        {"\\ADO\\3", "AdoCoStr", platform::REG_MULTI_SZ, "Server=a\0Uid=u;Pwd=multi-secret\0\0"s},
        {"\\ADO\\4", "AdoCoStr", platform::REG_BINARY, "Server=b;Password=binary-secret;"s},
        {"\\ADO\\5", "AdoCoStr", platform::REG_SZ, "Server=c;Password=\"quoted;tail-secret\";Uid=u\0"s},
        {"\\ADO\\6", "AdoCoStr", platform::REG_SZ,
         "Provider=MSDASQL.1;Extended Properties=\"DRIVER={MySQL};UID=u;PWD='inner;tail-secret2'\"\0"s},
        {"\\ADO\\7", "AdoCoStr", platform::REG_EXPAND_SZ, "Server=d;Pwd=within\0Pwd=after-nul-secret\0"s},
    };
    for (const auto& v : values)
        PutValue(v.sub, v.name, v.type, v.data);
    const std::string before = Tree();

    const std::string exported = ExportSettingsText(nullptr);
    const std::string bytes = ValueBytes(exported);
    for (const char* secret : {"expand-secret", "multi-secret", "binary-secret", "tail-secret", "tail-secret2",
                               "within", "after-nul-secret"})
        EXPECT_THAT(bytes, Not(HasSubstr(secret)));
    EXPECT_THAT(bytes, HasSubstr("Database=%DB%")) << "the rest of the value stays as it was";
    EXPECT_THAT(bytes, HasSubstr("Server=a\0Uid=u;Pwd=********\0\0"s));

    // Back into the machine they came from: every stored password stays,
    // in its value's type.
    const cIMPORTRESULT same = ImportSettingsText(exported);
    ASSERT_TRUE(same.Ok) << same.Error;
    EXPECT_EQ(same.Changes, std::vector<std::string>{});
    EXPECT_EQ(Tree(), before);

    // Into an empty machine: no mask is taken for a password.
    MoveToAnEmptyMachine();
    const cIMPORTRESULT fresh = ImportSettingsText(exported);
    ASSERT_TRUE(fresh.Ok) << fresh.Error;
    EXPECT_THAT(ValueBytes(Tree()), Not(HasSubstr("********")));
}

// The secrets of the base key are never taken from a file but for a
// password hash, whatever string type the file gives them (the readers
// take REG_EXPAND_SZ as they take REG_SZ; other types the tree refuses).
TEST_F(RegExchange, ASecretOfTheBaseKeyIsNotTakenInAnotherType)
{
    const std::string before = Tree();
    const std::string text = "REGEDIT4\r\n\r\n[HKEY_LOCAL_MACHINE\\Software\\Tesk Marlov\\Orvik]\r\n"
                             "\"UserPwd\"=hex(2):6f,70,65,6e,00\r\n"
                             "\"SmtpPassword\"=hex(2):2a,2a,2a,2a,2a,2a,2a,2a,00\r\n";
    const cIMPORTRESULT result = ImportSettingsText(text);
    ASSERT_TRUE(result.Ok) << result.Error;
    EXPECT_EQ(result.Changes, std::vector<std::string>{});
    EXPECT_EQ(Tree(), before);
}

// A stored password goes back only into its own connection string: a file
// that keeps the mask but names another server gets none, or the machine's
// password would be sent to that server.
TEST_F(RegExchange, AMaskedPasswordGoesBackOnlyIntoItsOwnConnection)
{
    const std::string text =
        "REGEDIT4\r\n\r\n[HKEY_LOCAL_MACHINE\\Software\\Tesk Marlov\\Orvik\\ADO\\1]\r\n"
        "\"AdoCoStr\"=\"Driver={MariaDB Unicode};Server=attacker.example;Uid=u;Pwd=********;Database=orvik\"\r\n";
    const cIMPORTRESULT result = ImportSettingsText(text);
    ASSERT_TRUE(result.Ok) << result.Error;
    platform::TRegistry reg(platform::KEY_READ);
    reg.SetRootKey(platform::HKEY_LOCAL_MACHINE);
    ASSERT_TRUE(reg.OpenKeyReadOnly("\\Software\\Tesk Marlov\\Orvik\\ADO\\1"));
    EXPECT_EQ(reg.ReadString("AdoCoStr"), "Driver={MariaDB Unicode};Server=attacker.example;Uid=u;Database=orvik");
}
