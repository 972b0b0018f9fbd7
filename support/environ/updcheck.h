// The support library's side of the maker's updater: asking the update
// service for the latest version of a program, telling the operator, and
// removing a program's registration from the updater's registration file.
#pragma once

#include <string>

// The maker's web host ("host" or "host:port") that serves the update
// service and the download page: the string value "WebHost" under
// HKEY_LOCAL_MACHINE "Software\Tesk Marlov\Orvik", else kDefaultWebHost.
extern const char* const kDefaultWebHost;
std::string MakerWebHost();
// The address the maker's pages are asked at: the web host with its scheme,
// "https://" unless the setting spells another ("http://127.0.0.1:8080"
// for a local stand-in). HTTPS is asked with the server's certificate
// checked.
std::string MakerWebBase();

// Asks the update service for the latest version of the program; true with
// the version when one came. The service's own message (ERRORSTR[0]) is
// shown to the operator as it comes.
bool QueryMaxVersion(const std::string& program, std::string& version,
                     std::string* error = nullptr);

// Asks, and tells the operator whether the running version is the latest.
void ShowLatestVersion(const std::string& program, const std::string& running_version);

// Removes the program's RegClass from "Tesk Marlov/zupdate.xml" in the common
// application data folder; true when it is not (or no longer) registered.
bool deregister_zupdate(const std::string& program, std::string& error);
