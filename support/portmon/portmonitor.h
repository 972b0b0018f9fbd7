// Installing and removing the print capture: on this system the port
// monitor is the CUPS backend orviktcpw (with the spooler client library
// it loads from its own folder), and its port is a queue whose device URI
// names the backend. One module serves the control program's "Port
// monitor" commands and the port monitor installer program.
//
// Install: the kit files are copied into the port monitor folder (each
// only when missing there), the backend is linked into the scheduler's
// backend folder, "PortCommand" is written with this machine's address and
// the capture queue "VPRT1" is made on
// orviktcpw://ADDRESS:PORT/ALIAS, when the backend can carry the alias to
// the listener as it is (deviceuri.h); otherwise the install says why and
// makes no queue. Uninstall: every queue on the capture
// port is moved off it by the port-list rule (portlist.h), then the
// backend's link is removed; the registry values stay.
//
// An install checks all it can before it changes anything (the folder,
// the backend file, this machine's address, a document definition to
// capture for, an alias the backend can carry); when a change then fails, the changes before it are undone
// (the backend's link and "PortCommand" are put back as they were), so a
// failed install leaves nothing half done. Only the kit files copied into
// the port monitor folder stay, as "Expert mode" copies them too. The
// uninstall stops at its first failure. Every failure comes back as the
// operator's text, and success is said only when every step succeeded.
#pragma once

#include <string>
#include <vector>

// The queue the install makes.
extern const char* const kCaptureQueue; // "VPRT1"

class cPORTMONITOR {
public:
    // program_folder: where the programs of the build lie (the kit files
    // are copied from it). server_bin: the scheduler's programs folder;
    // empty: $CUPS_SERVERBIN, else /usr/lib/cups.
    explicit cPORTMONITOR(std::string program_folder, std::string server_bin = {});
    // The port monitor as the installer program sees it from the folder it
    // runs in, which is the port monitor folder itself.
    static cPORTMONITOR InKitFolder(const std::string& kit_folder, std::string server_bin = {});

    // The folder named "spoolkit" beside the program folder (its parent,
    // "/", "spoolkit"); empty when the program folder has no "/".
    static std::string PortMonitorFolder(const std::string& program_folder);
    // The files the port monitor folder receives from the program folder.
    static const std::vector<std::string>& KitFiles();

    const std::string& Folder() const { return folder_; }
    const std::string& ServerBin() const { return server_bin_; }
    // The backend's link in the scheduler's backend folder.
    std::string BackendLink() const;

    // Makes the folder with its parents and copies each kit file that it
    // lacks from the program folder; an existing file is never replaced.
    // Copy failures are not reported here: the step that needs the file
    // reports it missing.
    void PreparePortMonitorFolder() const;

    // This machine's IPv4 address (its host name resolved, the first
    // address). False with the operator's text when the host name cannot
    // be had or does not resolve.
    static bool LocalIpAddress(std::string& address, std::string& message);

    // The device URI of the capture queue for a listener port and a
    // document definition's alias (1253): its text percent-encoded as
    // UTF-8.
    static std::string CaptureUri(const std::string& address, int port, const std::string& alias);

    // The steps of the install; messages get what the operator is told, in
    // order. True when every step succeeded.
    bool Install(const std::string& alias, int listen_port, std::vector<std::string>& messages) const;
    // The steps of the uninstall, the same way.
    bool Uninstall(std::vector<std::string>& messages) const;
    // Moves every queue on the capture port off it; the queues it could not
    // move are told in messages. True when none failed.
    static bool DetachCapturePort(std::vector<std::string>& messages);

private:
    std::string program_folder_;
    std::string folder_;
    std::string server_bin_;
};
