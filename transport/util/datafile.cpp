/*
 * Finds a product's data file and reads database connection settings from its "name=value" lines.
 * The file name comes from the registry or, failing that, from the program's own path. Both
 * ReadDSNData overloads clear their outputs first and read the file anew on each call, so a
 * missing file or setting shows up as an empty string and not as an error.
 */
#include "transport/util/datafile.h"

#include "transport/util/split.h"

#include "platform/proc/sysinfo.h"
#include "platform/registry/registry.h"

#include <fstream>
#include <vector>

namespace encdec {

namespace {

std::string ProductKeyPath(const std::string& product_key)
{
    return "SOFTWARE\\Tesk Marlov\\" + product_key;
}

// The data file named by the product key, or the program's own name with
// ".dat" in place of its extension.
std::string DataFileName(const std::string& product_key)
{
    std::string name = ReadRegistryDataFile(product_key);
    if (!name.empty())
        return name;
    name = platform::GetProgramPath();
    const auto slash = name.find_last_of('/');
    const auto dot = name.find_last_of('.');
    // Only a dot after the last slash starts an extension: "/opt/app.d/spool" becomes
    // "/opt/app.d/spool.dat", with the folder name left whole.
    if (dot != std::string::npos && (slash == std::string::npos || dot > slash))
        name.erase(dot);
    return name + ".dat";
}

std::vector<std::string> DataFileLines(const std::string& product_key)
{
    std::vector<std::string> lines;
    std::ifstream in(DataFileName(product_key), std::ios::binary);
    std::string line;
    // A file that cannot be opened fails the first getline and gives an empty list. The carriage
    // return is removed by hand because the file is read in binary mode.
    while (std::getline(in, line)) {
        if (!line.empty() && line.back() == '\r')
            line.pop_back();
        lines.push_back(line);
    }
    return lines;
}

} // namespace

std::string GetExePath(platform::Application* application)
{
    // The pointer is only tested for null and not used otherwise.
    if (!application)
        return "./";
    const std::string folder = platform::GetProgramFolder();
    return folder.empty() ? std::string("./") : folder + "/";
}

std::string ReadRegistryDataFile(const std::string& product_key)
{
    try {
        platform::TRegistry reg(platform::KEY_READ);
        reg.SetRootKey(platform::HKEY_LOCAL_MACHINE);
        if (!reg.OpenKeyReadOnly(ProductKeyPath(product_key)))
            return {};
        return reg.ReadString("Datafile");
    } catch (const std::exception&) {
        return {};
    }
}

void ReadDSNData(const std::string& product_key, std::string& connection)
{
    static const std::string prefix = "ADOConnection=";
    connection.clear();
    for (const auto& line : DataFileLines(product_key)) {
        // The size test skips a line with nothing after the equals sign. When several lines match,
        // the last one wins.
        if (line.size() > prefix.size() && line.compare(0, prefix.size(), prefix) == 0)
            connection = TrimControls(line.substr(prefix.size()));
    }
}

void ReadDSNData(const std::string& product_key, std::string& dsn, std::string& user, std::string& password,
                 std::string& provider, std::string& database)
{
    dsn.clear();
    user.clear();
    password.clear();
    provider.clear();
    database.clear();
    const std::pair<const char*, std::string*> names[] = {
        {"DSN=", &dsn}, {"User=", &user}, {"Passwd=", &password}, {"Provider=", &provider}, {"Database=", &database}};
    for (const auto& line : DataFileLines(product_key)) {
        const auto eq = line.find('=');
        if (eq == std::string::npos)
            continue;
        // Splits at the first equals sign and keeps it in the head, so names match whole and with
        // exact case. "Passwd=a=b" yields the value "a=b".
        const std::string head = line.substr(0, eq + 1);
        const std::string value = TrimControls(line.substr(eq + 1));
        for (const auto& [name, out] : names) {
            // An empty value does not overwrite one found on an earlier line.
            if (head == name && !value.empty())
                *out = value;
        }
    }
}

} // namespace encdec
