/*
 * Builds the address of the maker's update service, asks it for a program's latest version, and
 * edits the updater's local registration file. The address grows in steps, from host to base with
 * scheme to query URL, and no host is kept here between calls, so the setting is looked up for
 * each request. ShowLatestVersion depends on QueryMaxVersion for the version and for the text of a
 * failure. deregister_zupdate stands apart from the web calls and shows nothing itself, reporting
 * through its result and error text.
 */
#include "support/environ/updcheck.h"

#include "platform/fs/filefind.h"
#include "platform/fs/folders.h"
#include "platform/fs/fspath.h"
#include "platform/base/memstream.h"
#include "platform/registry/registry.h"
#include "platform/base/stringlist.h"
#include "platform/base/text.h"
#include "support/environ/msgbox.h"
#include "support/environ/regvalues.h"
#include "support/net/zcinternet.h"

#include <pugixml.hpp>

#include <exception>

const char* const kDefaultWebHost = "www.teskmarlov.gr";

std::string MakerWebHost()
{
    try {
        cREADREG reg;
        if (reg.OpenKeyReadOnly("\\Software\\Tesk Marlov\\Orvik")) {
            // Trimming makes a setting of blanks only count as none, so it falls through to the
            // default host.
            std::string host = platform::Trim(reg.ReadString("WebHost"));
            if (!host.empty())
                return host;
        }
    } catch (const std::exception&) {
        // A value of another type counts as none.
    }
    return kDefaultWebHost;
}

std::string MakerWebBase()
{
    const std::string host = MakerWebHost();
    const std::string lower = platform::AnsiLowerCase(host);
    if (lower.rfind("https://", 0) == 0 || lower.rfind("http://", 0) == 0)
        return host;
    return "https://" + host;
}

bool QueryMaxVersion(const std::string& program, std::string& version, std::string* error)
{
    std::string message;
    bool ok = false;
    try {
        const std::string service = MakerWebBase() + "/myweb/zupdate.php";
        std::string url = service + "?f=qrymaxver&pcid=" + "0" + "&prog[]=" + program +
                          "&version[]=1&serial[]=GENERIC";
        platform::TMemoryStream body;
        // A failed request and an empty body are treated alike; version then keeps what the caller
        // had in it.
        if (!HttpGetToStream(platform::WideFrom1253(url), body) || body.Size() == 0) {
            message = "Could not get information from the WEB!\r\nNo answer from " + service;
        } else {
            platform::TStringList lines;
            lines.SetText(body.AsString());
            bool found = false;
            for (int i = 0; i < lines.Count(); ++i) {
                std::string name = lines.Names(i);
                // An error line is shown at once and the loop goes on, because an OK[0] line may
                // still follow. The first OK[0] ends the loop, even with an empty version.
                if (name == "ERRORSTR[0]") {
                    std::string text = lines.Values("ERRORSTR[0]");
                    if (!text.empty())
                        ShowMessage(text);
                } else if (name == "OK[0]") {
                    found = true;
                    version = lines.ValueFromIndex(i);
                    if (version.empty())
                        message = "Unknown max.version";
                    else
                        ok = true;
                    break;
                }
            }
            if (!found)
                message = "Could not parse answer!";
        }
    } catch (const std::exception& e) {
        message = e.what();
        ok = false;
    }
    // After a success message is still empty, so this also clears text left from an earlier call.
    if (error)
        *error = message;
    return ok;
}

void ShowLatestVersion(const std::string& program, const std::string& running_version)
{
    std::string latest, error;
    if (!QueryMaxVersion(program, latest, &error)) {
        ShowMessage(error);
        return;
    }
    // Versions are compared as text for equality, not by order: "1.0" and "1.00" count as
    // different.
    if (latest == running_version)
        ShowMessage(platform::G("Εχετε την τελευταία διαθέσιμη έκδοση!") + "\r\n" + latest);
    else
        ShowMessage(platform::G("Η τελευταία διαθέσιμη έκδοση είναι η ") + latest +
                    "\r\n" + platform::G("Εχετε την έκδοση ") + running_version);
}

bool deregister_zupdate(const std::string& program, std::string& error)
{
    std::string folder = platform::CommonAppDataFolder();
    if (folder.empty() || folder.back() != '/')
        folder += '/';
    const std::string file = folder + "Tesk Marlov/zupdate.xml";
    const std::string sys_file = platform::SysPath(file);
    if (!platform::FileExists(file))
        return true;

    pugi::xml_document doc;
    pugi::xml_parse_result loaded = doc.load_file(sys_file.c_str());
    if (!loaded) {
        error = loaded.description();
        return false;
    }
    pugi::xml_node root = doc.document_element();
    if (!root) {
        error = "deregister_zupdate: Failed to get root element!";
        return false;
    }
    for (pugi::xml_node reg = root.child("RegClass"); reg; reg = reg.next_sibling("RegClass")) {
        // pugixml hands out UTF-8, so the name is converted to code page 1253 before it is
        // compared, without regard to case, with program.
        std::string name = platform::Utf8ToCp1253(reg.child("Program").text().get());
        if (platform::AnsiCompareText(name, program) != 0)
            continue;
        // This changes only the tree in memory; the file follows with the save. The loop must not
        // step on from here, since reg is no longer a node of the tree.
        root.remove_child(reg);
        if (!doc.save_file(sys_file.c_str(), "\t")) {
            error = "deregister_zupdate: Failed to save " + file;
            return false;
        }
        return true;
    }
    return true;
}
