/*
 * Turns a raw HTTP GET request into a text answer about the scan-meta tree. ProcessHttpGet has
 * HttpGetBody find the request line, split target and parameters and choose the command by FX,
 * then HttpResponse puts the headers in front and the result is sent. The map command walks the
 * tree recursively from the configured folder, while the folder command lists one client-named
 * folder, which must pass FolderWithin first. Both read directories through ListFolder and append
 * to the same body string.
 */
#include "listener/httpget.h"

#include "listener/listenlog.h"
#include "platform/base/text.h"
#include "platform/fs/filefind.h"
#include "platform/fs/pathcheck.h"
#include "support/text/strsplit.h"
#include "support/text/strutil.h"

#include <filesystem>
#include <map>

namespace {

// Tests length and digits, not the calendar: "20240131" passes, and so does "99999999".
bool EightDigits(const std::string& name)
{
    if (name.size() != 8)
        return false;
    for (const char c : name)
        if (c < '0' || c > '9')
            return false;
    return true;
}

// A listing that cannot start is logged, unless there is nothing there.
bool ListFolder(const char* label, const std::string& folder, std::vector<platform::FileInfo>& entries)
{
    const std::string pattern = folder + "/*.*";
    const platform::DWORD error = platform::FindFiles(pattern, entries);
    if (error == platform::ERROR_FILE_NOT_FOUND || error == platform::ERROR_PATH_NOT_FOUND)
        return false;
    if (error != 0) {
        ListenLog("%s: FindFirstFile(%s) error %u", label, pattern.c_str(), error);
        return false;
    }
    return true;
}

// Works on the text alone without touching the disk, so the folder need not exist. A relative path
// is taken from the process's working directory, not from the scan-meta folder.
std::string Normalised(const std::string& folder)
{
    std::filesystem::path p(folder);
    std::error_code ec;
    if (p.is_relative())
        p = std::filesystem::current_path(ec) / p;
    std::string text = p.lexically_normal().string();
    // Normalising keeps a trailing slash, so "/a/b/../" becomes "/a/" and then "/a" here. The size
    // test keeps the root "/" from becoming empty.
    while (text.size() > 1 && text.back() == '/')
        text.pop_back();
    return text;
}

} // namespace

std::string HtmlEscape(std::string_view text)
{
    return EscapeMarkup(text, "&#39;");
}

bool FolderWithin(const std::string& folder, const std::string& root)
{
    // The system ends a path at a NUL byte: what follows one would be
    // judged here but never reached there.
    if (folder.empty() || root.empty() || folder.find('\0') != std::string::npos)
        return false;
    const std::string f = Normalised(folder);
    const std::string r = Normalised(root);
    if (!platform::IsPlainPathWithin(f, r))
        return false;
    // Judged by its text alone, a link below the root would lead anywhere.
    return platform::CheckPathBeneath(r, f) == platform::ERROR_SUCCESS;
}

void GetMapInfo(const std::string& folder, std::string& body, bool date_filter, int depth)
{
    std::vector<platform::FileInfo> entries;
    int folders = 0;
    int files = 0;
    if (ListFolder("GetMapInfo", folder, entries)) {
        for (const platform::FileInfo& e : entries) {
            // A link is an entry, never a way out of the tree (nor round
            // in it for ever).
            if (!e.IsFolder() || e.SymbolicLink) {
                // Plain files and links are counted before the date filter is reached, so the
                // filter affects real folders only.
                ++files;
                continue;
            }
            // A folder skipped here appears in neither count and is not walked.
            if (date_filter && !EightDigits(e.Name))
                continue;
            ++folders;
            // The top has depth 0, so a folder at depth 32 still gets its own line, while its
            // subfolders are only counted in it.
            if (depth >= kMaxMapDepth) {
                ListenLog("GetMapInfo: %s/%s lies deeper than %d folders, not walked", folder.c_str(), e.Name.c_str(),
                          kMaxMapDepth);
                continue;
            }
            // The filter is passed on as false: it picks the dated folders directly under the top,
            // and everything below them is counted whatever its name.
            GetMapInfo(folder + "/" + e.Name, body, false, depth + 1);
        }
    }
    // Written even when the listing failed or found nothing; the line then reads 0;0.
    body += HtmlEscape(folder) + ";" + std::to_string(folders) + ";" + std::to_string(files) + "\n";
}

// The folder is repeated as the caller wrote it, not in normalised form. A listing that fails adds
// nothing to the body.
void ProcessQueryGetFolder(const std::string& folder, std::string& body)
{
    std::vector<platform::FileInfo> entries;
    if (!ListFolder("ProcessQueryGetFolder", folder, entries))
        return;
    for (const platform::FileInfo& e : entries)
        body += std::string(e.IsFolder() && !e.SymbolicLink ? "D" : "F") + ";" + HtmlEscape(folder) + "/" + HtmlEscape(e.Name) + "\n";
}

std::string HttpGetBody(const std::string& request, const std::string& scanmeta)
{
    std::string body = "Got " + std::to_string(request.size()) + " chars.\n";

    std::string target;
    std::size_t pos = 0;
    while (pos < request.size()) {
        std::size_t end = request.find('\n', pos);
        if (end == std::string::npos)
            end = request.size();
        const std::string line = request.substr(pos, end - pos);
        // Without a final newline this goes past the end of the request, which ends the loop.
        pos = end + 1;
        const std::size_t get = line.find("GET ");
        const std::size_t http = line.find(" HTTP");
        if (get != std::string::npos && http != std::string::npos) {
            const std::size_t from = get + 4;
            // For "GET /scanmeta/files?FX=get_map HTTP/1.1", from is 4 and http is 30, giving 26
            // characters. In "GET HTTP/1.0" both searches share one blank, http is 3, and the
            // unsigned subtraction would wrap, hence the comparison.
            target = http > from ? line.substr(from, http - from) : std::string();
            break;
        }
    }

    std::string path;
    std::map<std::string, std::string> params;
    const std::size_t question = target.find('?');
    if (question == std::string::npos) {
        path = target;
        body += "path=" + HtmlEscape(path) + "\n";
    } else {
        path = target.substr(0, question);
        const cANSISTRSPLIT pairs(target.substr(question + 1), "&");
        for (unsigned i = 0; i < pairs.Count(); ++i) {
            const cANSISTRSPLIT pair(pairs[i], "=");
            if (pair[0].empty())
                continue;
            // Decoding comes after the splitting, so an encoded & or = inside a value does not cut
            // it. Of a repeated name the first value stays, since emplace does not overwrite.
            params.emplace(pair[0], platform::UrlDecode(pair[1]));
        }
    }

    // The leading slash makes part 0 empty: "/scanmeta/files" gives "", "scanmeta" and "files".
    // Three parts are needed before index 2 may be read.
    const cANSISTRSPLIT parts(path, "/");
    if (parts.Count() <= 2)
        return "Error empty path=" + HtmlEscape(path);
    if (parts[1] != "scanmeta")
        return "Error path=" + HtmlEscape(path);
    if (parts[2] != "files")
        return "Error unknown command path=" + HtmlEscape(path);

    const auto fx = params.find("FX");
    if (fx == params.end())
        return body;
    if (fx->second == "get_map") {
        GetMapInfo(scanmeta, body, true, 0);
    } else if (fx->second == "get_folder") {
        // A missing or refused folder gets no error text: the body stays at its opening line.
        const auto folder = params.find("folder");
        if (folder != params.end() && FolderWithin(folder->second, scanmeta))
            ProcessQueryGetFolder(folder->second, body);
    }
    return body;
}

std::string HttpResponse(const std::string& body)
{
    // The length is that of the body in bytes, after escaping, so it must be taken from the
    // finished body.
    return "HTTP/1.0 200 OK\nConnection: close\nAccess-Control-Allow-Origin: *\n"
           "Content-type: text/html; charset=UTF-8\nContent-Length: " +
           std::to_string(body.size()) + "\n\n" + body;
}

void ProcessHttpGet(cCLIENT& client, const platform::TMemoryStream& request)
{
    const std::string response = HttpResponse(HttpGetBody(request.AsString(), client.Settings->ScanMetaDir));
    if (const platform::DWORD error = SendBytes(client, response.data(), response.size()); error != 0)
        ListenLog("Failed to return socket answer, error %u", error);
}
