// Plain HTTP GET requests on the listener's port, so that a web page can
// ask for statistics of a tree of dated folders and for the entries of a
// folder under the scan-meta folder:
//
//   GET /scanmeta/files?FX=get_map             "<folder>;<folders>;<files>"
//                                              lines of the scan-meta tree
//   GET /scanmeta/files?FX=get_folder&folder=F "D;F/<name>" or "F;F/<name>"
//                                              per entry of F
//
// The answer is always "200 OK" with a text body that begins with "Got <n>
// chars."; errors in the path are told in the body. Names are escaped for
// HTML, and only folders at or beneath the scan-meta folder are listed.
#pragma once

#include "listener/framing.h"
#include "platform/base/memstream.h"

#include <string>
#include <string_view>

// Builds the body for a request, then formats and sends the response.
void ProcessHttpGet(cCLIENT& client, const platform::TMemoryStream& request);

// The body for the request's bytes; scanmeta is the scan-meta folder.
std::string HttpGetBody(const std::string& request, const std::string& scanmeta);
// The whole response for a body.
std::string HttpResponse(const std::string& body);

// Appends "<folder>;<subfolders>;<files>\n" for the folder, after the lines
// of its subfolders; with the date filter only subfolders named by 8 digits
// count. depth is the folder's depth below the walk's top. A symbolic link
// counts as a file and is never followed; folders deeper than kMaxMapDepth
// below the top are counted, not walked (logged).
constexpr int kMaxMapDepth = 32;
void GetMapInfo(const std::string& folder, std::string& body, bool date_filter, int depth);
// Appends "D;<folder>/<name>\n" or "F;..." per entry of the folder; a
// symbolic link is listed as "F".
void ProcessQueryGetFolder(const std::string& folder, std::string& body);

// &, <, >, " and ' as HTML entities.
std::string HtmlEscape(std::string_view text);
// True when folder, made absolute with "." and ".." resolved, is root or
// lies beneath it with no symbolic link below root on the way; false for a
// folder holding a NUL byte.
bool FolderWithin(const std::string& folder, const std::string& root);
